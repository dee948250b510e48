// The operation budget as seen by library code that runs in C: work it does without reaching a VM
// instruction (matching steps, loop rounds, scanned bytes, moved values, comparisons) is charged here in
// units.
#pragma once

#include <cstdint>

extern "C" {
#include <lua.h>
}

namespace trevanto::macros {

// Units of library work that make one operation.
inline constexpr std::uint64_t kWorkUnitsPerOperation = 64;
// Bytes scanned or copied that make one unit.
inline constexpr std::uint64_t kBytesPerWorkUnit = 16;
// One value taken as an argument, handed back as a result or read from a list.
inline constexpr std::uint64_t kUnitsPerValue = 8;
// One byte that a library function reads and writes one at a time (case mapping, reversing, quoting,
// decoding UTF-8): about sixteen times a copied byte.
inline constexpr std::uint64_t kUnitsPerByteWorked = 1;
// A value turned into text or a code point into UTF-8 (a string.format directive, a number in
// table.concat, utf8.char).
inline constexpr std::uint64_t kUnitsPerConversion = 96;
// One comparison of table.sort without an order function (besides the bytes of the strings compared).
inline constexpr std::uint64_t kUnitsPerComparison = 16;

// Charges `units` to the run of `L`; raises the operation limit's error (final, as from the count hook)
// when the budget is spent. Callers hold no C++ object with a destructor (the error unwinds by longjmp).
void charge_work(lua_State* L, std::uint64_t units);

// True once a final limit (operations or memory) has ended the run.
bool limit_reached(lua_State* L);

}  // namespace trevanto::macros
