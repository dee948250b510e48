#include "macros/bounded_library.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "macros/lua_patterns.h"
#include "macros/work_budget.h"

extern "C" {
#include <lauxlib.h>
#include <lualib.h>
}

// Errors unwind with longjmp: no function here holds a C++ object with a destructor when Lua may raise.

namespace trevanto::macros {

namespace {

std::uint64_t text_units(std::size_t bytes) { return bytes / kBytesPerWorkUnit + 1; }

// ---- xpcall: the handler runs once the protected call has returned ----

// Lua calls a message handler at the point of the error, which for an error raised by a hook (the final
// limits, the call depth) is inside the hook where no hook fires: a looping handler would never end. Here
// the handler runs after the unwinding, as an ordinary counted call; a final limit skips it.
int bounded_xpcall(lua_State* L) {
  int n = lua_gettop(L);
  luaL_checktype(L, 2, LUA_TFUNCTION);
  luaL_checkstack(L, n + 2, "too many arguments");
  lua_pushvalue(L, 1);
  for (int i = 3; i <= n; ++i) lua_pushvalue(L, i);
  int status = lua_pcall(L, n - 2, LUA_MULTRET, 0);
  if (status == LUA_OK) {
    lua_pushboolean(L, 1);
    lua_insert(L, n + 1);
    return lua_gettop(L) - n;
  }
  if (limit_reached(L)) return lua_error(L);
  if (status != LUA_ERRMEM) {  // as in Lua, a memory error reaches no handler
    lua_pushvalue(L, 2);
    lua_insert(L, -2);
    status = lua_pcall(L, 1, 1, 0);
    if (status != LUA_OK && limit_reached(L)) return lua_error(L);
  }
  lua_pushboolean(L, 0);
  lua_insert(L, -2);
  return 2;
}

// ---- setmetatable without finalizers ----

bool has_finalizer(lua_State* L, int index) {
  index = lua_absindex(L, index);
  lua_pushliteral(L, "__gc");
  bool found = lua_rawget(L, index) != LUA_TNIL;
  lua_pop(L, 1);
  return found;
}

// ---- table.insert and table.remove with their loops charged ----

// A table, or a value whose metatable gives what the function needs (as Lua's table library accepts).
void check_table(lua_State* L, int arg) {
  if (lua_type(L, arg) == LUA_TTABLE) return;
  int n = 1;
  if (lua_getmetatable(L, arg)) {
    bool ok = true;
    for (const char* field : {"__index", "__newindex", "__len"}) {
      lua_pushstring(L, field);
      ++n;
      ok = ok && lua_rawget(L, -n) != LUA_TNIL;
    }
    lua_pop(L, n);
    if (ok) return;
  }
  luaL_checktype(L, arg, LUA_TTABLE);
}

lua_Integer length_of(lua_State* L) {
  check_table(L, 1);
  return luaL_len(L, 1);
}

int bounded_insert(lua_State* L) {
  lua_Integer e = length_of(L);
  e = static_cast<lua_Integer>(static_cast<lua_Unsigned>(e) + 1u);  // the first empty slot
  lua_Integer pos;
  switch (lua_gettop(L)) {
    case 2:
      pos = e;
      break;
    case 3: {
      pos = luaL_checkinteger(L, 2);
      luaL_argcheck(L, static_cast<lua_Unsigned>(pos) - 1u < static_cast<lua_Unsigned>(e), 2,
                    "position out of bounds");
      charge_work(L, static_cast<std::uint64_t>(e - pos));
      for (lua_Integer i = e; i > pos; i--) {
        lua_geti(L, 1, i - 1);
        lua_seti(L, 1, i);
      }
      break;
    }
    default:
      return luaL_error(L, "wrong number of arguments to 'insert'");
  }
  lua_seti(L, 1, pos);
  return 0;
}

int bounded_remove(lua_State* L) {
  lua_Integer size = length_of(L);
  lua_Integer pos = luaL_optinteger(L, 2, size);
  if (pos != size)
    luaL_argcheck(L, static_cast<lua_Unsigned>(pos) - 1u <= static_cast<lua_Unsigned>(size), 2,
                  "position out of bounds");
  if (pos < size) charge_work(L, static_cast<std::uint64_t>(size - pos));
  lua_geti(L, 1, pos);
  for (; pos < size; pos++) {
    lua_geti(L, 1, pos + 1);
    lua_seti(L, 1, pos);
  }
  lua_pushnil(L);
  lua_seti(L, 1, pos);
  return 1;
}

// ---- functions whose work is known from their arguments: charged, then Lua's own runs ----

enum Slot : std::size_t { Setmetatable, Collectgarbage, Move, Rep, Utf8Len, Utf8Offset, Tonumber, kSlots };

struct Original {
  const char* table;  // nullptr for a global
  const char* name;
};

constexpr std::array<Original, kSlots> kOriginals = {{
    {nullptr, "setmetatable"},
    {nullptr, "collectgarbage"},
    {LUA_TABLIBNAME, "move"},
    {LUA_STRLIBNAME, "rep"},
    {LUA_UTF8LIBNAME, "len"},
    {LUA_UTF8LIBNAME, "offset"},
    {nullptr, "tonumber"},
}};

// Lua's own C functions, read once from a scratch state (they are the same in every state).
const std::array<lua_CFunction, kSlots>& originals() {
  static const std::array<lua_CFunction, kSlots> functions = [] {
    std::array<lua_CFunction, kSlots> found{};
    lua_State* L = luaL_newstate();
    if (!L) return found;
    luaL_openlibs(L);
    for (std::size_t i = 0; i < kSlots; ++i) {
      if (kOriginals[i].table) {
        lua_getglobal(L, kOriginals[i].table);
        lua_getfield(L, -1, kOriginals[i].name);
      } else {
        lua_getglobal(L, kOriginals[i].name);
      }
      found[i] = lua_tocfunction(L, -1);
      lua_settop(L, 0);
    }
    lua_close(L);
    return found;
  }();
  return functions;
}

// The original runs in the frame of its replacement, so its argument errors name the function as before.
template <Slot slot>
int run_original(lua_State* L) {
  lua_CFunction original = originals()[slot];
  if (!original) return luaL_error(L, "%s is not available", kOriginals[slot].name);
  return original(L);
}

// Functions that scan their first argument's text without building anything (what they build is counted
// by the allocator).
template <Slot slot>
int charged_by_text(lua_State* L) {
  if (lua_type(L, 1) == LUA_TSTRING) charge_work(L, text_units(lua_rawlen(L, 1)));
  return run_original<slot>(L);
}

int bounded_setmetatable(lua_State* L) {
  if (lua_type(L, 2) == LUA_TTABLE && has_finalizer(L, 2)) return luaL_error(L, "%s", kFinalizerRefused);
  return run_original<Setmetatable>(L);
}

int bounded_move(lua_State* L) {
  lua_Integer f = luaL_checkinteger(L, 2);
  lua_Integer e = luaL_checkinteger(L, 3);
  // Lua refuses ranges that overflow; the rest of the range is one round each.
  if (e >= f && (f > 0 || e < LUA_MAXINTEGER + f)) charge_work(L, static_cast<std::uint64_t>(e - f) + 1u);
  return run_original<Move>(L);
}

// A full collection or a step walks the heap: four operations per KB of it (about the time of one
// operation per ten objects marked).
int bounded_collectgarbage(lua_State* L) {
  const char* option = luaL_optstring(L, 1, "collect");
  if (std::strcmp(option, "collect") == 0 || std::strcmp(option, "step") == 0) {
    auto kilobytes = static_cast<std::uint64_t>(lua_gc(L, LUA_GCCOUNT, 0));
    charge_work(L, (kilobytes + 1) * 4 * kWorkUnitsPerOperation);
  }
  return run_original<Collectgarbage>(L);
}

// One round per copy: with empty pieces Lua's loop runs n times and builds nothing (what it builds is
// counted by the allocator).
int bounded_rep(lua_State* L) {
  luaL_checklstring(L, 1, nullptr);
  lua_Integer n = luaL_checkinteger(L, 2);
  if (n > 0) charge_work(L, static_cast<std::uint64_t>(n));
  return run_original<Rep>(L);
}

void replace(lua_State* L, const char* table, const char* name, lua_CFunction function) {
  lua_getglobal(L, table);
  lua_pushcfunction(L, function);
  lua_setfield(L, -2, name);
  lua_pop(L, 1);
}

}  // namespace

void drop_finalizer(lua_State* L) {
  if (!lua_istable(L, -1) || !has_finalizer(L, -1)) return;
  lua_pushliteral(L, "__gc");
  lua_pushnil(L);
  lua_rawset(L, -3);
}

void install_bounded_library(lua_State* L) {
  lua_pushcfunction(L, bounded_xpcall);
  lua_setglobal(L, "xpcall");
  lua_pushcfunction(L, bounded_setmetatable);
  lua_setglobal(L, "setmetatable");
  lua_pushcfunction(L, bounded_collectgarbage);
  lua_setglobal(L, "collectgarbage");
  lua_pushcfunction(L, charged_by_text<Tonumber>);
  lua_setglobal(L, "tonumber");

  replace(L, LUA_TABLIBNAME, "insert", bounded_insert);
  replace(L, LUA_TABLIBNAME, "remove", bounded_remove);
  replace(L, LUA_TABLIBNAME, "move", bounded_move);
  replace(L, LUA_STRLIBNAME, "rep", bounded_rep);
  replace(L, LUA_UTF8LIBNAME, "len", charged_by_text<Utf8Len>);
  replace(L, LUA_UTF8LIBNAME, "offset", charged_by_text<Utf8Offset>);

  lua_getglobal(L, LUA_STRLIBNAME);
  install_counted_patterns(L);
  lua_pop(L, 1);
}

}  // namespace trevanto::macros
