// Library functions of the sandbox replaced so that every path of a script's work stays under the run's
// limits: xpcall runs its message handler after the protected call (with the hooks on), setmetatable
// refuses finalizers (Lua runs them with the hooks off) and long __index / __newindex chains (walked by the
// VM without a hook), and the string, table and utf8 functions charge the work their arguments ask for
// (bytes worked, values made, comparisons) before they do it.
#pragma once

extern "C" {
#include <lua.h>
}

namespace trevanto::macros {

// The text setmetatable raises for a metatable with a __gc field.
inline constexpr const char* kFinalizerRefused =
    "setmetatable(): Finalisierer (__gc) werden in Makros nicht unterstützt.";

// The longest chain of tables a lookup may walk through __index (or __newindex) fields, and the texts
// setmetatable raises for a metatable that would make one longer.
inline constexpr int kMaxMetatableChain = 32;
inline constexpr const char* kIndexChainRefused =
    "setmetatable(): __index-Ketten über mehr als 32 Tabellen werden in Makros nicht unterstützt.";
inline constexpr const char* kNewindexChainRefused =
    "setmetatable(): __newindex-Ketten über mehr als 32 Tabellen werden in Makros nicht unterstützt.";

// Replaces the functions in the globals of `L` (base, string, table and utf8 libraries must be open).
void install_bounded_library(lua_State* L);

// Removes a __gc field from the metatable on the stack top (metatables the script can reach and the host
// gives to new values).
void drop_finalizer(lua_State* L);

}  // namespace trevanto::macros
