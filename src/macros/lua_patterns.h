// Lua's pattern functions (string.find, match, gmatch, gsub) with a step counter: every matching step and
// every byte a plain search scans is charged to the run's operation budget, so no pattern can run past it.
#pragma once

extern "C" {
#include <lua.h>
}

namespace trevanto::macros {

// Replaces find, match, gmatch and gsub in the string table on the stack top (the string metatable's
// __index, so method calls reach them too).
void install_counted_patterns(lua_State* L);

}  // namespace trevanto::macros
