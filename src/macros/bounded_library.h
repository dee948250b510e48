// Library functions of the sandbox replaced so that every path of a script's work stays under the run's
// limits: xpcall runs its message handler after the protected call (with the hooks on), setmetatable
// refuses finalizers (Lua runs them with the hooks off), and loops in C (table.insert/remove/move,
// string.rep), scans of long texts and full garbage collections are charged to the operation budget.
#pragma once

extern "C" {
#include <lua.h>
}

namespace trevanto::macros {

// The text setmetatable raises for a metatable with a __gc field.
inline constexpr const char* kFinalizerRefused =
    "setmetatable(): Finalisierer (__gc) werden in Makros nicht unterstützt.";

// Replaces the functions in the globals of `L` (base, string, table and utf8 libraries must be open).
void install_bounded_library(lua_State* L);

// Removes a __gc field from the metatable on the stack top (metatables the script can reach and the host
// gives to new values).
void drop_finalizer(lua_State* L);

}  // namespace trevanto::macros
