// The operation budget as seen by library code that runs in C: work it does without reaching a VM
// instruction (matching steps, loop rounds, scanned bytes) is charged here in units.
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

// Charges `units` to the run of `L`; raises the operation limit's error (final, as from the count hook)
// when the budget is spent. Callers hold no C++ object with a destructor (the error unwinds by longjmp).
void charge_work(lua_State* L, std::uint64_t units);

// True once a final limit (operations or memory) has ended the run.
bool limit_reached(lua_State* L);

}  // namespace trevanto::macros
