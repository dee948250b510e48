#include "macros/bounded_library.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "macros/lua_patterns.h"
#include "macros/work_budget.h"

extern "C" {
#include <lauxlib.h>
#include <lualib.h>
}

// Errors unwind with longjmp: no function here holds a C++ object with a destructor when Lua may raise.

namespace trevanto::macros {

namespace {

using Units = std::uint64_t;

Units copied_units(std::size_t bytes) { return bytes / kBytesPerWorkUnit + 1; }

// count × rate, at most the largest count (a charge that large ends any run).
Units times(Units count, Units rate) { return count > UINT64_MAX / rate ? UINT64_MAX : count * rate; }

bool has_metatable(lua_State* L, int index) {
  if (!lua_getmetatable(L, index)) return false;
  lua_pop(L, 1);
  return true;
}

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

// ---- setmetatable: no finalizers, no long __index / __newindex chains ----

bool has_finalizer(lua_State* L, int index) {
  index = lua_absindex(L, index);
  lua_pushliteral(L, "__gc");
  bool found = lua_rawget(L, index) != LUA_TNIL;
  lua_pop(L, 1);
  return found;
}

struct ChainField {
  const char* field;
  const char* heights;  // registry key of the weak table: table -> tables known to lead to it
  const char* refused;
};

constexpr std::array<ChainField, 2> kChainFields = {{
    {"__index", "trevanto.index_heights", kIndexChainRefused},
    {"__newindex", "trevanto.newindex_heights", kNewindexChainRefused},
}};

// The weak-keyed table under `key` in the registry, made on first use; pushed.
void push_heights(lua_State* L, const char* key) {
  if (lua_getfield(L, LUA_REGISTRYINDEX, key) == LUA_TTABLE) return;
  lua_pop(L, 1);
  lua_newtable(L);
  lua_createtable(L, 0, 1);
  lua_pushliteral(L, "k");
  lua_setfield(L, -2, "__mode");
  lua_setmetatable(L, -2);
  lua_pushvalue(L, -1);
  lua_setfield(L, LUA_REGISTRYINDEX, key);
}

lua_Integer height_of(lua_State* L, int heights, int table) {
  lua_pushvalue(L, table);
  lua_rawget(L, heights);
  lua_Integer height = lua_tointeger(L, -1);
  lua_pop(L, 1);
  return height;
}

// A lookup of an absent key walks the tables of a chain in the VM without any hook, so the length of
// every chain is kept under kMaxMetatableChain: giving `table` (at 1) the metatable at 2 links it to the
// chain below meta[field]. Each table of that chain learns how many tables are known to lead to it, so a
// chain built from its head is measured as well as one built from its end. Fields set in a metatable
// after setmetatable are not seen.
void check_chain(lua_State* L, const ChainField& chain) {
  lua_pushstring(L, chain.field);
  if (lua_rawget(L, 2) != LUA_TTABLE) {
    lua_pop(L, 1);
    return;
  }
  push_heights(L, chain.heights);
  int heights = lua_gettop(L);
  int below = heights - 1;  // the table of the chain being looked at
  lua_Integer height = height_of(L, heights, 1);
  for (lua_Integer links = 1;; ++links) {
    if (height + links > kMaxMetatableChain) luaL_error(L, "%s", chain.refused);
    if (height_of(L, heights, below) < height + links) {
      lua_pushvalue(L, below);
      lua_pushinteger(L, height + links);
      lua_rawset(L, heights);
    }
    // The next table: `table` itself has the new metatable from now on.
    if (lua_rawequal(L, below, 1))
      lua_pushvalue(L, 2);
    else if (!lua_getmetatable(L, below))
      break;
    lua_pushstring(L, chain.field);
    if (lua_rawget(L, -2) != LUA_TTABLE) {
      lua_pop(L, 2);
      break;
    }
    lua_replace(L, below);
    lua_pop(L, 1);
  }
  lua_pop(L, 2);
}

// ---- table.insert, table.remove and table.concat ----

// The list argument. A table is all a script can give: the host's other values have no metatable that
// would make them a list.
lua_Integer list_length(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  return luaL_len(L, 1);
}

// Copies list[from] to list[to] (through metamethods, as a script's own assignment would).
void copy_item(lua_State* L, lua_Integer from, lua_Integer to) {
  lua_geti(L, 1, from);
  lua_seti(L, 1, to);
}

Units shift_units(lua_Integer items) { return times(static_cast<Units>(items), kUnitsPerValue); }

// insert(list, value) appends; insert(list, pos, value) moves list[pos..#list] one up first.
int list_insert(lua_State* L) {
  lua_Integer length = list_length(L);
  int args = lua_gettop(L);
  if (args != 2 && args != 3) return luaL_error(L, "wrong number of arguments to 'insert'");
  if (length == LUA_MAXINTEGER) return luaL_argerror(L, 1, "list is full");
  lua_Integer after_last = length + 1;
  lua_Integer pos = after_last;
  if (args == 3) {
    pos = luaL_checkinteger(L, 2);
    if (pos < 1 || pos > after_last) return luaL_argerror(L, 2, "position out of bounds");
    charge_work(L, shift_units(after_last - pos));
    for (lua_Integer i = after_last; i > pos; --i) copy_item(L, i - 1, i);
  }
  lua_seti(L, 1, pos);  // the value, on the top
  return 0;
}

// remove(list [, pos]) answers list[pos] and moves the items after it one down, clearing the last one.
// Besides 1..#list, pos may be #list + 1, and #list itself whatever it is (0 for an empty list).
int list_remove(lua_State* L) {
  lua_Integer length = list_length(L);
  lua_Integer pos = luaL_optinteger(L, 2, length);
  if (pos != length && (pos < 1 || pos - 1 > length)) return luaL_argerror(L, 2, "position out of bounds");
  if (pos < length) charge_work(L, shift_units(length - pos));
  lua_geti(L, 1, pos);
  for (lua_Integer i = pos; i < length; ++i) copy_item(L, i + 1, i);
  lua_pushnil(L);
  lua_seti(L, 1, pos < length ? length : pos);
  return 1;
}

// concat(list [, sep [, i [, j]]]): each item is charged as it is read, so a range far past the list's
// end costs no more than the items it has.
int list_concat(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  std::size_t separator_size = 0;
  const char* separator = luaL_optlstring(L, 2, "", &separator_size);
  lua_Integer first = luaL_optinteger(L, 3, 1);
  lua_Integer last = lua_isnoneornil(L, 4) ? luaL_len(L, 1) : luaL_checkinteger(L, 4);
  luaL_Buffer text;
  luaL_buffinit(L, &text);
  for (lua_Integer i = first; i <= last; ++i) {
    int type = lua_geti(L, 1, i);
    if (type != LUA_TSTRING && type != LUA_TNUMBER)
      return luaL_error(L, "invalid value (%s) at index %I in table for 'concat'", luaL_typename(L, -1), i);
    charge_work(L, kUnitsPerValue + (type == LUA_TNUMBER ? kUnitsPerConversion : 0));
    luaL_addvalue(&text);
    if (i == last) break;  // also keeps i from passing the largest integer
    luaL_addlstring(&text, separator, separator_size);
  }
  luaL_pushresult(&text);
  return 1;
}

// ---- xpcall's neighbours: setmetatable and collectgarbage, charged or checked, then Lua's own ----

// The original function of a wrapper: its second upvalue.
int run_original(lua_State* L) { return lua_tocfunction(L, lua_upvalueindex(2))(L); }

int bounded_setmetatable(lua_State* L) {
  if (lua_type(L, 2) == LUA_TTABLE) {
    if (has_finalizer(L, 2)) return luaL_error(L, "%s", kFinalizerRefused);
    if (lua_type(L, 1) == LUA_TTABLE)
      for (const ChainField& chain : kChainFields) check_chain(L, chain);
  }
  return run_original(L);
}

// A full collection or a step walks the heap: four operations per KB of it (about the time of one
// operation per ten objects marked).
int bounded_collectgarbage(lua_State* L) {
  const char* option = luaL_optstring(L, 1, "collect");
  if (std::strcmp(option, "collect") == 0 || std::strcmp(option, "step") == 0) {
    auto kilobytes = static_cast<Units>(lua_gc(L, LUA_GCCOUNT, 0));
    charge_work(L, (kilobytes + 1) * 4 * kWorkUnitsPerOperation);
  }
  return run_original(L);
}

// ---- the measures of library work known from the arguments ----

// Each measure reads the arguments without raising and without changing the stack; arguments the
// function will refuse measure nothing and are left to its own checks.

std::size_t text_size(lua_State* L, int arg) {
  return lua_type(L, arg) == LUA_TSTRING ? lua_rawlen(L, arg) : 0;
}

lua_Integer integer_arg(lua_State* L, int arg, lua_Integer absent) {
  if (lua_isnoneornil(L, arg)) return absent;
  int ok = 0;
  lua_Integer value = lua_tointegerx(L, arg, &ok);
  return ok ? value : absent;
}

// The bytes of a string range as string.sub reads one: negative positions count from the end, then the
// range is cut to the string.
Units span(lua_Integer size, lua_Integer first, lua_Integer last) {
  if (first < 0) first = first < -size ? 1 : size + first + 1;
  if (last < 0) last = last < -size ? 0 : size + last + 1;
  if (first < 1) first = 1;
  if (last > size) last = size;
  return first > last ? 0 : static_cast<Units>(last - first) + 1;
}

Units text_span(lua_State* L, lua_Integer default_first, bool last_defaults_to_first,
                lua_Integer default_last) {
  if (lua_type(L, 1) != LUA_TSTRING) return 0;
  auto size = static_cast<lua_Integer>(lua_rawlen(L, 1));
  lua_Integer first = integer_arg(L, 2, default_first);
  return span(size, first, integer_arg(L, 3, last_defaults_to_first ? first : default_last));
}

// string.byte, utf8.codepoint: one result per byte of s[i..j] at most (j defaults to i).
Units result_per_byte(lua_State* L) { return times(text_span(L, 1, true, 0), kUnitsPerValue); }

// string.sub: the bytes copied.
Units copied_span(lua_State* L) { return copied_units(text_span(L, 1, false, -1)); }

// utf8.len: the bytes of s[i..j] decoded.
Units decoded_span(lua_State* L) { return text_span(L, 1, false, -1) * 2 * kUnitsPerByteWorked; }

// string.upper, lower, reverse, tonumber: every byte of the text worked one at a time.
Units worked_text(lua_State* L) { return text_size(L, 1) * kUnitsPerByteWorked + 1; }

// utf8.offset(s, n [, i]): the bytes between i and the end it walks towards.
Units offset_walk(lua_State* L) {
  if (lua_type(L, 1) != LUA_TSTRING) return 0;
  auto size = static_cast<lua_Integer>(lua_rawlen(L, 1));
  lua_Integer n = integer_arg(L, 2, 0);
  lua_Integer from = integer_arg(L, 3, n >= 0 ? 1 : size + 1);
  if (from < 0) from = from < -size ? 0 : size + from + 1;
  if (from > size + 1) from = size + 1;
  return (n > 0 ? static_cast<Units>(size + 1 - from) : static_cast<Units>(from)) * kUnitsPerByteWorked + 1;
}

// string.rep(s, n [, sep]): n rounds and the bytes they copy.
Units repeated_text(lua_State* L) {
  lua_Integer n = integer_arg(L, 2, 0);
  if (n <= 0) return 0;
  auto rounds = static_cast<Units>(n);
  auto piece = static_cast<double>(text_size(L, 1) + text_size(L, 3));
  double bytes = piece * static_cast<double>(rounds);
  // A result past the memory cap fails without being built; its charge only has to end the run.
  constexpr double kEnough = 1e15;
  return rounds + static_cast<Units>(std::min(bytes, kEnough)) / kBytesPerWorkUnit;
}

// string.format(fmt, ...): each directive of the format converts a value; %q quotes its strings byte by
// byte, other directives copy them.
Units formatted(lua_State* L) {
  if (lua_type(L, 1) != LUA_TSTRING) return 0;
  std::size_t size = 0;
  const char* format = lua_tolstring(L, 1, &size);
  Units directives = 0;
  bool quoting = false;
  for (std::size_t i = 0; i < size; ++i) {
    if (format[i] != '%') continue;
    ++directives;
    quoting = quoting || (i + 1 < size && format[i + 1] == 'q');
  }
  std::size_t strings = 0;
  for (int i = 2, n = lua_gettop(L); i <= n; ++i) strings += text_size(L, i);
  return copied_units(size) + directives * kUnitsPerConversion +
         (quoting ? strings * 2 * kUnitsPerByteWorked : copied_units(strings));
}

// string.pack, packsize, unpack: one value packed or unpacked per byte of the format at most.
Units packed(lua_State* L) { return static_cast<Units>(text_size(L, 1)) * kUnitsPerValue + 1; }

// utf8.char(...): each code point encoded.
Units encoded(lua_State* L) { return static_cast<Units>(lua_gettop(L)) * kUnitsPerConversion; }

// table.unpack(list [, i [, j]]): the values it pushes. A count the stack cannot take is refused by
// unpack itself before it pushes anything.
Units unpacked(lua_State* L) {
  lua_Integer first = integer_arg(L, 2, 1);
  lua_Integer last = 0;
  if (!lua_isnoneornil(L, 3))
    last = integer_arg(L, 3, 0);
  else if (lua_type(L, 1) == LUA_TTABLE && !has_metatable(L, 1))
    last = static_cast<lua_Integer>(lua_rawlen(L, 1));
  else
    return 0;  // a length from __len: the results are charged once they are made
  if (first > last) return 0;
  auto count = static_cast<lua_Unsigned>(last) - static_cast<lua_Unsigned>(first) + 1u;
  if (count >= static_cast<lua_Unsigned>(INT_MAX) || !lua_checkstack(L, static_cast<int>(count))) return 0;
  return static_cast<Units>(count) * kUnitsPerValue;
}

// table.move(a1, f, e, t [, a2]): one value moved per round. Ranges Lua refuses cost nothing.
Units moved(lua_State* L) {
  lua_Integer f = integer_arg(L, 2, 1);
  lua_Integer e = integer_arg(L, 3, 0);
  if (e < f || (f <= 0 && e >= LUA_MAXINTEGER + f)) return 0;
  return times(static_cast<Units>(e - f) + 1u, kUnitsPerValue);
}

// table.sort(list) without an order function compares about n·log2(n) times, each comparison also
// reading the strings it compares; an order function's calls are counted as calls. The comparisons are
// charged before the strings are measured.
Units sorted(lua_State* L) {
  if (lua_type(L, 1) != LUA_TTABLE || !lua_isnoneornil(L, 2)) return 0;
  lua_Integer n = luaL_len(L, 1);  // as sort itself reads it
  if (n < 2 || n >= INT_MAX) return 0;
  auto count = static_cast<double>(n);
  double comparisons = count * std::ceil(std::log2(count));
  charge_work(L, static_cast<Units>(comparisons) * kUnitsPerComparison);
  double bytes = 0;
  for (lua_Integer i = 1; i <= n; ++i) {
    if (lua_rawgeti(L, 1, i) == LUA_TSTRING) bytes += static_cast<double>(lua_rawlen(L, -1));
    lua_pop(L, 1);
  }
  return static_cast<Units>(comparisons * (bytes / count / kBytesPerWorkUnit));
}

// print(...): each value turned into text.
Units printed(lua_State* L) { return static_cast<Units>(lua_gettop(L)) * kUnitsPerConversion; }

// ---- one wrapper for every charged library function ----

using Measure = Units (*)(lua_State*);

struct Charge {
  const char* library;  // nullptr for a global
  const char* name;
  Measure measure;  // the work besides the values taken; nullptr for none
};

// Every function here is charged for the values it takes and answers (one instruction can hand a C
// function a million of them) and for the work its measure finds. Functions with a few arguments and
// little work (string.len, type, ...) are left as they are; the pattern functions charge their own
// steps and insert, remove and concat are charged as they go.
constexpr Charge kCharges[] = {
    {nullptr, "select", nullptr},
    {nullptr, "assert", nullptr},
    {nullptr, "pcall", nullptr},
    {nullptr, "xpcall", nullptr},
    {nullptr, "print", printed},
    {nullptr, "tonumber", worked_text},
    {LUA_MATHLIBNAME, "max", nullptr},
    {LUA_MATHLIBNAME, "min", nullptr},
    {LUA_TABLIBNAME, "pack", nullptr},
    {LUA_STRLIBNAME, "char", nullptr},
    {LUA_STRLIBNAME, "byte", result_per_byte},
    {LUA_STRLIBNAME, "sub", copied_span},
    {LUA_STRLIBNAME, "upper", worked_text},
    {LUA_STRLIBNAME, "lower", worked_text},
    {LUA_STRLIBNAME, "reverse", worked_text},
    {LUA_STRLIBNAME, "rep", repeated_text},
    {LUA_STRLIBNAME, "format", formatted},
    {LUA_STRLIBNAME, "pack", packed},
    {LUA_STRLIBNAME, "packsize", packed},
    {LUA_STRLIBNAME, "unpack", packed},
    {LUA_TABLIBNAME, "unpack", unpacked},
    {LUA_TABLIBNAME, "move", moved},
    {LUA_TABLIBNAME, "sort", sorted},
    {LUA_UTF8LIBNAME, "char", encoded},
    {LUA_UTF8LIBNAME, "codepoint", result_per_byte},
    {LUA_UTF8LIBNAME, "len", decoded_span},
    {LUA_UTF8LIBNAME, "offset", offset_walk},
};

// Charges the values taken and the work measured before Lua's own function runs, in this frame (its
// argument errors name the function as before), and the values it answers once it has.
int charged_call(lua_State* L) {
  const Charge& charge = kCharges[static_cast<std::size_t>(lua_tointeger(L, lua_upvalueindex(1)))];
  Units units = static_cast<Units>(lua_gettop(L)) * kUnitsPerValue;
  Units work = charge.measure ? charge.measure(L) : 0;
  charge_work(L, work > UINT64_MAX - units ? UINT64_MAX : units + work);
  int results = run_original(L);
  charge_work(L, static_cast<Units>(results) * kUnitsPerValue);
  return results;
}

// Replaces field `name` of the table on the stack top by `function` with upvalues (first, the function
// replaced).
void wrap_field(lua_State* L, const char* name, lua_CFunction function, lua_Integer index) {
  lua_pushinteger(L, index);
  lua_getfield(L, -2, name);
  lua_pushcclosure(L, function, 2);
  lua_setfield(L, -2, name);
}

void push_library(lua_State* L, const char* library) {
  if (library)
    lua_getglobal(L, library);
  else
    lua_pushglobaltable(L);
}

void set_function(lua_State* L, const char* library, const char* name, lua_CFunction function) {
  push_library(L, library);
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
  set_function(L, nullptr, "xpcall", bounded_xpcall);
  set_function(L, LUA_TABLIBNAME, "insert", list_insert);
  set_function(L, LUA_TABLIBNAME, "remove", list_remove);
  set_function(L, LUA_TABLIBNAME, "concat", list_concat);

  lua_pushglobaltable(L);
  wrap_field(L, "setmetatable", bounded_setmetatable, 0);
  wrap_field(L, "collectgarbage", bounded_collectgarbage, 0);
  lua_pop(L, 1);
  for (std::size_t i = 0; i < std::size(kCharges); ++i) {
    push_library(L, kCharges[i].library);
    wrap_field(L, kCharges[i].name, charged_call, static_cast<lua_Integer>(i));
    lua_pop(L, 1);
  }

  lua_getglobal(L, LUA_STRLIBNAME);
  install_counted_patterns(L);
  lua_pop(L, 1);
}

}  // namespace trevanto::macros
