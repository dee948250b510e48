#include "macros/engine.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "macros/bounded_library.h"
#include "macros/work_budget.h"
#include "util/utf8_text.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

// Lua's errors unwind with longjmp. Every C++ object of a native call lives in a function that returns
// before lua_error is called, so no unwinding ever crosses a destructor.

namespace trevanto::macros {

namespace {

constexpr int kCountStep = 1000;  // instructions between two count hooks in normal running
constexpr int kHookMask = LUA_MASKCOUNT | LUA_MASKCALL | LUA_MASKRET;
constexpr std::size_t kMemoryReserve = 64u << 20;  // what error handling may still use past the cap
// Bytes the script allocates that count as one operation: copying and building values in C
// (concatenation, string functions) costs operations in proportion to its size. What native functions
// hand to the script is the host's work and not counted.
constexpr std::uint64_t kBytesPerOperation = 1024;
constexpr int kMaxTableDepth = 100;
constexpr const char* kArrayMeta = "trevanto.array";
constexpr const char* kMapMeta = "trevanto.map";
constexpr const char* kNullMeta = "trevanto.null";
// Maps with deferred fields: their metatables by DeferredFields, and the rows not loaded yet (weak keys,
// the row key as value).
constexpr const char* kDeferredMetas = "trevanto.deferred_metas";
constexpr const char* kDeferredRows = "trevanto.deferred_rows";
constexpr const char* kDeferredField = "__trevanto_deferred";

struct Overload {
  std::vector<ParamType> params;
  NativeFunction function;
};

struct OverloadSet {
  std::string name;
  std::vector<Overload> overloads;
};

// The prelude: key-ordered iteration of maps and each(list).
constexpr std::string_view kPrelude = R"lua(
local next, sort, type, tostring = next, table.sort, type, tostring
local function before(a, b)
  local ta, tb = type(a), type(b)
  if ta ~= tb then return ta < tb end
  if ta == "string" or ta == "number" then return a < b end
  return tostring(a) < tostring(b)
end
local function ordered_pairs(t)
  local keys, n = {}, 0
  for k in next, t do n = n + 1; keys[n] = k end
  sort(keys, before)
  local i = 0
  return function()
    i = i + 1
    local k = keys[i]
    if k ~= nil then return k, t[k] end
  end, t, nil
end
local function each(list)
  local i = 0
  return function()
    i = i + 1
    return list[i]
  end
end
return ordered_pairs, each
)lua";

}  // namespace

struct Engine::State {
  lua_State* L = nullptr;
  EngineLimits limits;
  std::size_t used = 0;
  bool memory_exceeded = false;
  bool operations_exceeded = false;
  std::uint64_t operations = 0;
  std::uint64_t work_units = 0;       // library work below one operation (see work_budget.h)
  std::uint64_t allocated_bytes = 0;  // allocation below one operation
  int native_calls = 0;               // native functions running (their allocations are not counted)
  int depth = 0;                      // active frames, the main chunk included (see hook)
  int last_line = 0;                  // the line the count hook saw last
  int limit_line = 0;                 // the line at which a final limit was raised first
  PrintHook print_hook;
  DebugHook debug_hook;
  std::unordered_map<std::string, std::unique_ptr<OverloadSet>> functions;
  std::vector<std::string> registration_names;
  // The message and line of the last error raised by native code or a hook, to give an uncaught one its
  // line.
  std::string raised_message;
  int raised_line = 0;
  std::string pending_message;                                  // the message a native call is about to raise
  std::vector<std::shared_ptr<const DeferredFields>> deferred;  // the sources of deferred fields in use
};

namespace {

using State = Engine::State;

// The state rides in the extra space of the Lua state (pointer arithmetic, no call).
State* state_of(lua_State* L) { return *static_cast<State**>(lua_getextraspace(L)); }

void* allocate(void* ud, void* ptr, std::size_t old_size, std::size_t new_size) {
  auto* s = static_cast<State*>(ud);
  std::size_t old_bytes = ptr ? old_size : 0;
  if (new_size == 0) {
    std::free(ptr);
    s->used -= old_bytes;
    return nullptr;
  }
  if (new_size > old_bytes) {
    if (s->native_calls == 0) s->allocated_bytes += new_size - old_bytes;
    if (s->allocated_bytes >= kBytesPerOperation) {
      s->operations += s->allocated_bytes / kBytesPerOperation;
      s->allocated_bytes %= kBytesPerOperation;
      // The next count hook raises the limit (an allocation cannot).
      if (s->operations > s->limits.max_operations) s->operations_exceeded = true;
    }
    std::size_t grown = s->used + (new_size - old_bytes);
    if (grown > s->limits.memory_limit) {
      s->memory_exceeded = true;
      if (grown > s->limits.memory_limit + kMemoryReserve) return nullptr;
    }
  }
  void* block = std::realloc(ptr, new_size);
  if (!block) return nullptr;
  s->used = s->used - old_bytes + new_size;
  return block;
}

// The current line of the function at `level`, 0 when it has none.
int line_at(lua_State* L, int level) {
  lua_Debug ar;
  if (!lua_getstack(L, level, &ar)) return 0;
  if (!lua_getinfo(L, "l", &ar)) return 0;
  return ar.currentline > 0 ? ar.currentline : 0;
}

// The line of the innermost script function at `level` or above (C functions have none), 0 when none.
int script_line(lua_State* L, int level) {
  lua_Debug ar;
  for (; lua_getstack(L, level, &ar); ++level)
    if (lua_getinfo(L, "l", &ar) && ar.currentline > 0) return ar.currentline;
  return 0;
}

std::string memory_text(const State& s) {
  return fmt::format("Makro abgebrochen: Speicherlimit von {} MB überschritten.",
                     s.limits.memory_limit / (1024 * 1024));
}

std::string operations_text(const State& s) {
  return fmt::format("Makro abgebrochen: mehr als {} Operationen.", s.limits.max_operations);
}

std::string depth_text(const State& s) {
  return fmt::format("Mehr als {} verschachtelte Funktionsaufrufe.", s.limits.max_call_depth);
}

enum class Limit { Operations, Memory, Depth };

// Keeps the message of a limit in the state; the caller raises it with no C++ object alive.
void note_limit(State* s, Limit limit, int line) {
  s->raised_message = limit == Limit::Operations ? operations_text(*s)
                      : limit == Limit::Memory   ? memory_text(*s)
                                                 : depth_text(*s);
  s->raised_line = line;
}

[[noreturn]] void raise_noted(lua_State* L, State* s) {
  lua_pushlstring(L, s->raised_message.data(), s->raised_message.size());
  lua_error(L);
  std::abort();  // not reached
}

void hook(lua_State* L, lua_Debug* ar);

// Raises the operation or memory limit; final from here on: every instruction raises again, so pcall
// cannot swallow it. The message names the line of the script function at `level` or above.
[[noreturn]] void raise_final(lua_State* L, State* s, int level) {
  lua_sethook(L, hook, kHookMask, 1);
  int line = script_line(L, level);
  if (s->limit_line == 0) s->limit_line = line;
  note_limit(s, s->operations_exceeded ? Limit::Operations : Limit::Memory, line);
  raise_noted(L, s);
}

void hook(lua_State* L, lua_Debug* ar) {
  State* s = state_of(L);
  if (ar->event == LUA_HOOKCOUNT) {
    if (!s->operations_exceeded && !s->memory_exceeded) {
      s->operations += static_cast<std::uint64_t>(kCountStep);
      s->last_line = line_at(L, 0);
      if (s->operations > s->limits.max_operations) s->operations_exceeded = true;
      if (!s->operations_exceeded && !s->memory_exceeded) return;
    }
    raise_final(L, s, 0);
  }
  // Calls and returns keep a frame count; errors unwind frames without returns, so a count past the
  // limit is checked against the real stack and corrected.
  if (ar->event == LUA_HOOKRET) {
    if (s->depth > 0) --s->depth;
    return;
  }
  if (ar->event != LUA_HOOKCALL && ar->event != LUA_HOOKTAILCALL) return;
  // Every call is an operation too, so calls made from C (metamethods, library callbacks) count.
  if (++s->operations > s->limits.max_operations) s->operations_exceeded = true;
  if (s->operations_exceeded || s->memory_exceeded) raise_final(L, s, 1);
  if (ar->event != LUA_HOOKCALL || ++s->depth <= s->limits.max_call_depth + 1) return;
  lua_Debug probe;
  if (lua_getstack(L, s->limits.max_call_depth + 1, &probe)) {
    note_limit(s, Limit::Depth, line_at(L, 1));
    raise_noted(L, s);
  }
  int frames = s->limits.max_call_depth + 1;
  while (frames > 0 && !lua_getstack(L, frames - 1, &probe)) --frames;
  s->depth = frames;
}

// ---- script values ----

enum class Kind { Nil, Bool, Int, Float, String, EmptyTable, ArrayTable, MapTable, MixedTable, Null, Other };

bool is_null(lua_State* L, int index) {
  if (lua_type(L, index) != LUA_TUSERDATA) return false;
  if (!lua_getmetatable(L, index)) return false;
  luaL_getmetatable(L, kNullMeta);
  bool same = lua_rawequal(L, -1, -2);
  lua_pop(L, 2);
  return same;
}

// 1 for our array metatable, 2 for the map one, 0 otherwise.
int table_meta(lua_State* L, int index) {
  if (!lua_getmetatable(L, index)) return 0;
  int found = 0;
  luaL_getmetatable(L, kArrayMeta);
  if (lua_rawequal(L, -1, -2)) found = 1;
  lua_pop(L, 1);
  if (!found) {
    luaL_getmetatable(L, kMapMeta);
    if (lua_rawequal(L, -1, -2)) found = 2;
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  return found;
}

Kind table_kind(lua_State* L, int index) {
  index = lua_absindex(L, index);
  lua_Integer count = 0;
  bool all_strings = true;
  bool all_positions = true;
  lua_pushnil(L);
  while (lua_next(L, index)) {
    ++count;
    if (lua_type(L, -2) != LUA_TSTRING) all_strings = false;
    int is_integer = 0;
    lua_Integer key = lua_isinteger(L, -2) ? lua_tointegerx(L, -2, &is_integer) : 0;
    if (!is_integer || key < 1) all_positions = false;
    lua_pop(L, 1);
  }
  if (all_positions && count > 0) {
    // Keys are distinct integers >= 1: they are 1..count exactly when none exceeds count.
    for (lua_Integer i = 1; i <= count; ++i) {
      if (lua_rawgeti(L, index, i) == LUA_TNIL) all_positions = false;
      lua_pop(L, 1);
      if (!all_positions) break;
    }
  }
  int meta = table_meta(L, index);
  if (count == 0) return meta == 1 ? Kind::ArrayTable : meta == 2 ? Kind::MapTable : Kind::EmptyTable;
  if (all_positions) return Kind::ArrayTable;
  if (all_strings) return Kind::MapTable;
  return Kind::MixedTable;
}

Kind kind_of(lua_State* L, int index) {
  switch (lua_type(L, index)) {
    case LUA_TNIL:
    case LUA_TNONE:
      return Kind::Nil;
    case LUA_TBOOLEAN:
      return Kind::Bool;
    case LUA_TNUMBER:
      return lua_isinteger(L, index) ? Kind::Int : Kind::Float;
    case LUA_TSTRING:
      return Kind::String;
    case LUA_TTABLE:
      return table_kind(L, index);
    case LUA_TUSERDATA:
      return is_null(L, index) ? Kind::Null : Kind::Other;
    default:
      return Kind::Other;
  }
}

std::string kind_name(lua_State* L, int index, Kind kind) {
  switch (kind) {
    case Kind::Nil:
      return "nil";
    case Kind::Bool:
      return "bool";
    case Kind::Int:
      return "int";
    case Kind::Float:
      return "float";
    case Kind::String:
      return "string";
    case Kind::EmptyTable:
    case Kind::ArrayTable:
      return "array";
    case Kind::MapTable:
      return "map";
    case Kind::MixedTable:
      return "table";
    case Kind::Null:
      return "null";
    case Kind::Other:
      return luaL_typename(L, index);
  }
  return "?";
}

bool float_is_integral(lua_State* L, int index) {
  int ok = 0;
  lua_tointegerx(L, index, &ok);
  return ok != 0;
}

bool matches(lua_State* L, int index, Kind kind, ParamType type) {
  switch (type) {
    case ParamType::Any:
      return true;
    case ParamType::String:
      return kind == Kind::String;
    case ParamType::Int:
      return kind == Kind::Int || (kind == Kind::Float && float_is_integral(L, index));
    case ParamType::Float:
      return kind == Kind::Int || kind == Kind::Float;
    case ParamType::Bool:
      return kind == Kind::Bool;
    case ParamType::Array:
      return kind == Kind::ArrayTable || kind == Kind::EmptyTable;
    case ParamType::Map:
      return kind == Kind::MapTable || kind == Kind::EmptyTable;
  }
  return false;
}

bool fill_deferred(lua_State* L, State* s, int index, const DeferredFields& fields);

// Converts the Lua value at `index`; false with `error` set when it cannot be carried.
bool to_value(lua_State* L, int index, Value& out, const std::string& function, int depth,
              std::string& error);

bool text_value(lua_State* L, int index, Value& out, const std::string& function, std::string& error) {
  std::size_t size = 0;
  const char* text = lua_tolstring(L, index, &size);
  std::string_view view(text, size);
  if (!util::is_valid_utf8(view)) {
    error = fmt::format("{}(): Text ist kein gültiges UTF-8.", function);
    return false;
  }
  out = Value(std::string(view));
  return true;
}

bool to_value_kind(lua_State* L, int index, Kind kind, Value& out, const std::string& function, int depth,
                   std::string& error) {
  index = lua_absindex(L, index);
  switch (kind) {
    case Kind::Nil:
    case Kind::Null:
      out = Value();
      return true;
    case Kind::Bool:
      out = Value(static_cast<bool>(lua_toboolean(L, index)));
      return true;
    case Kind::Int:
      out = Value(static_cast<std::int64_t>(lua_tointeger(L, index)));
      return true;
    case Kind::Float:
      out = Value(static_cast<double>(lua_tonumber(L, index)));
      return true;
    case Kind::String:
      return text_value(L, index, out, function, error);
    case Kind::EmptyTable:
    case Kind::ArrayTable:
    case Kind::MapTable:
      break;
    case Kind::MixedTable:
      error = fmt::format("{}(): Tabelle ist weder Array noch Map.", function);
      return false;
    case Kind::Other:
      error = fmt::format("{}(): Wert vom Typ {} wird nicht unterstützt.", function, luaL_typename(L, index));
      return false;
  }
  if (depth >= kMaxTableDepth) {
    error = fmt::format("{}(): Tabelle ist zu tief verschachtelt.", function);
    return false;
  }
  if (!lua_checkstack(L, 4)) {
    error = fmt::format("{}(): Tabelle ist zu tief verschachtelt.", function);
    return false;
  }
  if (kind == Kind::MapTable) {
    if (luaL_getmetafield(L, index, kDeferredField) != LUA_TNIL) {
      const auto* fields = static_cast<const DeferredFields*>(lua_touserdata(L, -1));
      lua_pop(L, 1);
      State* s = state_of(L);
      if (fields && !fill_deferred(L, s, index, *fields)) {
        error = std::move(s->pending_message);
        s->pending_message.clear();
        return false;
      }
    }
    Map map;
    lua_pushnil(L);
    while (lua_next(L, index)) {
      Value key, item;
      if (!text_value(L, -2, key, function, error) || !to_value(L, -1, item, function, depth + 1, error)) {
        lua_pop(L, 2);
        return false;
      }
      map.insert_or_assign(std::move(key.as_string()), std::move(item));
      lua_pop(L, 1);
    }
    out = Value(std::move(map));
    return true;
  }
  Array array;
  lua_Integer n = static_cast<lua_Integer>(lua_rawlen(L, index));
  array.reserve(static_cast<std::size_t>(n));
  for (lua_Integer i = 1; i <= n; ++i) {
    lua_rawgeti(L, index, i);
    Value item;
    bool ok = to_value(L, -1, item, function, depth + 1, error);
    lua_pop(L, 1);
    if (!ok) return false;
    array.push_back(std::move(item));
  }
  out = Value(std::move(array));
  return true;
}

bool to_value(lua_State* L, int index, Value& out, const std::string& function, int depth,
              std::string& error) {
  return to_value_kind(L, index, kind_of(L, index), out, function, depth, error);
}

void push_value(lua_State* L, const Value& value, bool nested);

// ---- maps with deferred fields ----

// Loads the deferred fields of the row table at `index` unless they are there already; false with
// s->pending_message set. No Lua error is raised here.
bool fill_deferred(lua_State* L, State* s, int index, const DeferredFields& fields) {
  index = lua_absindex(L, index);
  lua_getfield(L, LUA_REGISTRYINDEX, kDeferredRows);
  lua_pushvalue(L, index);
  if (lua_rawget(L, -2) != LUA_TSTRING) {
    lua_pop(L, 2);
    return true;  // loaded before
  }
  std::size_t size = 0;
  const char* text = lua_tolstring(L, -1, &size);
  Value key{std::string(text, size)};
  lua_pop(L, 1);
  Map loaded;
  bool failed = true;
  try {
    loaded = fields.load(key);
    failed = false;
  } catch (const std::exception& e) {
    s->pending_message = e.what();
  }
  if (failed) {
    lua_pop(L, 1);
    return false;
  }
  for (const auto& [name, item] : loaded) {
    lua_pushlstring(L, name.data(), name.size());
    if (lua_rawget(L, index) == LUA_TNIL) {  // a field the script set meanwhile stays its own
      lua_pushlstring(L, name.data(), name.size());
      push_value(L, item, true);
      lua_rawset(L, index);
    }
    lua_pop(L, 1);
  }
  lua_pushvalue(L, index);
  lua_pushnil(L);
  lua_rawset(L, -3);
  lua_pop(L, 1);
  return true;
}

[[noreturn]] void raise_pending(lua_State* L, State* s) {
  s->raised_message.swap(s->pending_message);
  s->raised_line = line_at(L, 1);
  lua_pushlstring(L, s->raised_message.data(), s->raised_message.size());
  lua_error(L);
  std::abort();  // not reached
}

bool is_deferred_name(const DeferredFields& fields, std::string_view name) {
  return std::find(fields.names.begin(), fields.names.end(), name) != fields.names.end();
}

// __index(t, k): a deferred field loads the row's deferred fields; other missing keys are nil.
int deferred_index(lua_State* L) {
  const auto* fields = static_cast<const DeferredFields*>(lua_touserdata(L, lua_upvalueindex(1)));
  std::size_t size = 0;
  const char* key = lua_type(L, 2) == LUA_TSTRING ? lua_tolstring(L, 2, &size) : nullptr;
  if (!key || !is_deferred_name(*fields, std::string_view(key, size))) {
    lua_pushnil(L);
    return 1;
  }
  State* s = state_of(L);
  if (!fill_deferred(L, s, 1, *fields)) raise_pending(L, s);
  lua_pushvalue(L, 2);
  lua_rawget(L, 1);
  return 1;
}

// __pairs(t): the ordered pairs of maps, over every field.
int deferred_pairs(lua_State* L) {
  const auto* fields = static_cast<const DeferredFields*>(lua_touserdata(L, lua_upvalueindex(1)));
  State* s = state_of(L);
  if (!fill_deferred(L, s, 1, *fields)) raise_pending(L, s);
  lua_pushvalue(L, lua_upvalueindex(2));
  lua_pushvalue(L, 1);
  lua_call(L, 1, 3);
  return 3;
}

// The metatable of maps whose deferred fields come from `fields`, made once per source.
void push_deferred_meta(lua_State* L, const std::shared_ptr<const DeferredFields>& fields) {
  luaL_checkstack(L, 6, "deferred fields");
  if (lua_getfield(L, LUA_REGISTRYINDEX, kDeferredMetas) != LUA_TTABLE) {
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_setfield(L, LUA_REGISTRYINDEX, kDeferredMetas);
    lua_newtable(L);  // the rows not loaded yet, collected with them
    lua_createtable(L, 0, 1);
    lua_pushliteral(L, "k");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    lua_setfield(L, LUA_REGISTRYINDEX, kDeferredRows);
  }
  void* id = const_cast<DeferredFields*>(fields.get());
  if (lua_rawgetp(L, -1, id) == LUA_TTABLE) {
    lua_remove(L, -2);
    return;
  }
  lua_pop(L, 1);
  state_of(L)->deferred.push_back(fields);
  lua_createtable(L, 0, 4);
  lua_pushlightuserdata(L, id);
  lua_pushcclosure(L, deferred_index, 1);
  lua_setfield(L, -2, "__index");
  lua_pushlightuserdata(L, id);
  luaL_getmetatable(L, kMapMeta);
  lua_getfield(L, -1, "__pairs");
  lua_remove(L, -2);
  lua_pushcclosure(L, deferred_pairs, 2);
  lua_setfield(L, -2, "__pairs");
  lua_pushliteral(L, "map");
  lua_setfield(L, -2, "__name");
  lua_pushlightuserdata(L, id);
  lua_setfield(L, -2, kDeferredField);
  lua_pushvalue(L, -1);
  lua_rawsetp(L, -3, id);
  lua_remove(L, -2);
}

// The script can reach these metatables (getmetatable): a __gc it put there would make every new value a
// finalized one.
void set_api_metatable(lua_State* L, const char* name) {
  luaL_getmetatable(L, name);
  drop_finalizer(L);
  lua_setmetatable(L, -2);
}

void push_table(lua_State* L, const Value& value) {
  luaL_checkstack(L, 4, "value nesting");
  if (value.is_array()) {
    const Array& array = value.as_array();
    lua_createtable(L, static_cast<int>(std::min<std::size_t>(array.size(), INT32_MAX)), 0);
    lua_Integer i = 0;
    for (const Value& item : array) {
      push_value(L, item, true);
      lua_rawseti(L, -2, ++i);
    }
    set_api_metatable(L, kArrayMeta);
    return;
  }
  const Map& map = value.as_map();
  lua_createtable(L, 0, static_cast<int>(std::min<std::size_t>(map.size(), INT32_MAX)));
  for (const auto& [key, item] : map) {
    lua_pushlstring(L, key.data(), key.size());
    push_value(L, item, true);
    lua_rawset(L, -3);
  }
  if (value.deferred) {
    auto found = map.find(value.deferred->row_key);
    if (found != map.end() && found->second.is_string()) {
      push_deferred_meta(L, value.deferred);
      drop_finalizer(L);
      lua_setmetatable(L, -2);
      lua_getfield(L, LUA_REGISTRYINDEX, kDeferredRows);
      lua_pushvalue(L, -2);
      lua_pushlstring(L, found->second.as_string().data(), found->second.as_string().size());
      lua_rawset(L, -3);
      lua_pop(L, 1);
      return;
    }
  }
  set_api_metatable(L, kMapMeta);
}

void push_value(lua_State* L, const Value& value, bool nested) {
  switch (value.data.index()) {
    case 0:
      if (nested)
        lua_getfield(L, LUA_REGISTRYINDEX, "trevanto.null_value");
      else
        lua_pushnil(L);
      return;
    case 1:
      lua_pushboolean(L, value.as_bool());
      return;
    case 2:
      lua_pushinteger(L, static_cast<lua_Integer>(value.as_int()));
      return;
    case 3:
      lua_pushnumber(L, std::get<double>(value.data));
      return;
    case 4:
      lua_pushlstring(L, value.as_string().data(), value.as_string().size());
      return;
    default:
      push_table(L, value);
  }
}

// ---- native calls ----

// Runs one call of the set; answers the number of results, or -1 with s->pending_message set.
int invoke(lua_State* L, State* s, const OverloadSet& set) {
  int given = lua_gettop(L);
  std::array<Kind, 8> kinds{};
  int classified = std::min(given, static_cast<int>(kinds.size()));
  for (int i = 0; i < classified; ++i) kinds[static_cast<std::size_t>(i)] = kind_of(L, i + 1);

  // Trailing nils may be left out: f(a, nil) also reaches f(a).
  const Overload* chosen = nullptr;
  int count = given;
  for (int n = given <= classified ? given : -1; n >= 0 && !chosen; --n) {
    if (n < given && kinds[static_cast<std::size_t>(n)] != Kind::Nil) break;
    for (const Overload& overload : set.overloads) {
      if (static_cast<int>(overload.params.size()) != n) continue;
      bool fit = true;
      for (int i = 0; i < n && fit; ++i)
        fit = matches(L, i + 1, kinds[static_cast<std::size_t>(i)],
                      overload.params[static_cast<std::size_t>(i)]);
      if (fit) {
        chosen = &overload;
        count = n;
        break;
      }
    }
  }
  try {
    if (!chosen) {
      std::string types;
      for (int i = 0; i < given; ++i) {
        if (i) types += ", ";
        Kind kind = i < classified ? kinds[static_cast<std::size_t>(i)] : kind_of(L, i + 1);
        types += kind_name(L, i + 1, kind);
      }
      s->pending_message = fmt::format("Keine passende Funktion: {}({})", set.name, types);
      return -1;
    }
    std::array<Value, 4> args;
    std::string error;
    for (int i = 0; i < count; ++i) {
      auto slot = static_cast<std::size_t>(i);
      ParamType type = chosen->params[slot];
      Kind kind = kinds[slot];
      if (type == ParamType::Float && kind == Kind::Int) kind = Kind::Float;
      if (type == ParamType::Int && kind == Kind::Float) kind = Kind::Int;
      if (kind == Kind::EmptyTable) {
        if (type == ParamType::Map)
          args[slot] = Value(Map{});
        else
          args[slot] = Value(Array{});
        continue;
      }
      if (!to_value_kind(L, i + 1, kind, args[slot], set.name, 0, error)) {
        s->pending_message = std::move(error);
        return -1;
      }
    }
    Value result = chosen->function(Args(args.data(), static_cast<std::size_t>(count)));
    push_value(L, result, false);
    return 1;
  } catch (const ScriptError& e) {
    s->pending_message = e.what();
  } catch (const std::exception& e) {
    s->pending_message = fmt::format("{}(): {}", set.name, e.what());
  }
  return -1;
}

int native_call(lua_State* L) {
  State* s = state_of(L);
  auto* set = static_cast<const OverloadSet*>(lua_touserdata(L, lua_upvalueindex(1)));
  ++s->native_calls;
  int results = invoke(L, s, *set);
  --s->native_calls;
  if (results >= 0) return results;
  s->raised_message.swap(s->pending_message);
  s->raised_line = line_at(L, 1);
  lua_pushlstring(L, s->raised_message.data(), s->raised_message.size());
  return lua_error(L);
}

void call_print_hook(State* s, std::string_view text) noexcept {
  try {
    if (s->print_hook) s->print_hook(text);
  } catch (...) {
  }
}

void call_debug_hook(State* s, std::string_view text, int line) noexcept {
  try {
    if (s->debug_hook) s->debug_hook(text, line);
  } catch (...) {
  }
}

int lua_print(lua_State* L) {
  int n = lua_gettop(L);
  luaL_Buffer buffer;
  luaL_buffinit(L, &buffer);
  // The buffer may sit on the stack; convert the arguments below it.
  for (int i = 1; i <= n; ++i) {
    if (i > 1) luaL_addchar(&buffer, '\t');
    luaL_tolstring(L, i, nullptr);
    luaL_addvalue(&buffer);
  }
  luaL_pushresult(&buffer);
  std::size_t size = 0;
  const char* text = lua_tolstring(L, -1, &size);
  call_print_hook(state_of(L), std::string_view(text, size));
  return 0;
}

int lua_debug(lua_State* L) {
  if (lua_gettop(L) == 0) lua_pushnil(L);
  std::size_t size = 0;
  const char* text = luaL_tolstring(L, 1, &size);
  call_debug_hook(state_of(L), std::string_view(text, size), line_at(L, 1));
  return 0;
}

// load() for text chunks only: the mode argument is always "t".
int safe_load(lua_State* L) {
  // Compiling costs one unit per byte.
  if (lua_type(L, 1) == LUA_TSTRING) charge_work(L, lua_rawlen(L, 1) + 1);
  if (lua_gettop(L) < 3) lua_settop(L, 3);
  lua_pushliteral(L, "t");
  lua_replace(L, 3);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  return lua_gettop(L);
}

int null_tostring(lua_State* L) {
  lua_pushliteral(L, "null");
  return 1;
}

void open_sandbox(lua_State* L) {
  luaL_requiref(L, LUA_GNAME, luaopen_base, 1);
  luaL_requiref(L, LUA_STRLIBNAME, luaopen_string, 1);
  luaL_requiref(L, LUA_TABLIBNAME, luaopen_table, 1);
  luaL_requiref(L, LUA_MATHLIBNAME, luaopen_math, 1);
  luaL_requiref(L, LUA_UTF8LIBNAME, luaopen_utf8, 1);
  lua_settop(L, 0);

  // os: only the clock and date functions.
  int full_os = (luaL_requiref(L, LUA_OSLIBNAME, luaopen_os, 0), lua_gettop(L));
  lua_createtable(L, 0, 4);
  for (const char* name : {"time", "date", "clock", "difftime"}) {
    lua_getfield(L, full_os, name);
    lua_setfield(L, -2, name);
  }
  lua_setglobal(L, "os");
  lua_settop(L, 0);

  for (const char* name : {"dofile", "loadfile", "require", "print"}) {
    lua_pushnil(L);
    lua_setglobal(L, name);
  }
  lua_getglobal(L, "string");
  lua_pushnil(L);
  lua_setfield(L, -2, "dump");
  lua_pop(L, 1);

  lua_getglobal(L, "load");
  lua_pushcclosure(L, safe_load, 1);
  lua_setglobal(L, "load");

  lua_pushcfunction(L, lua_print);
  lua_setglobal(L, "print");
  lua_pushcfunction(L, lua_debug);
  lua_setglobal(L, "debug");
  install_bounded_library(L);

  // null: one userdata that stands for an empty value inside a map or an array.
  luaL_newmetatable(L, kNullMeta);
  lua_pushcfunction(L, null_tostring);
  lua_setfield(L, -2, "__tostring");
  lua_pushliteral(L, "null");
  lua_setfield(L, -2, "__name");
  lua_pop(L, 1);
  lua_newuserdatauv(L, 0, 0);
  luaL_setmetatable(L, kNullMeta);
  lua_pushvalue(L, -1);
  lua_setfield(L, LUA_REGISTRYINDEX, "trevanto.null_value");
  lua_setglobal(L, "null");

  // The prelude answers the ordered pairs of maps and each().
  if (luaL_loadbufferx(L, kPrelude.data(), kPrelude.size(), "=prelude", "t") != LUA_OK ||
      lua_pcall(L, 0, 2, 0) != LUA_OK) {
    lua_settop(L, 0);
    return;
  }
  lua_setglobal(L, "each");
  luaL_newmetatable(L, kMapMeta);
  lua_pushvalue(L, -2);
  lua_setfield(L, -2, "__pairs");
  lua_pushliteral(L, "map");
  lua_setfield(L, -2, "__name");
  lua_pop(L, 2);
  luaL_newmetatable(L, kArrayMeta);
  lua_pushliteral(L, "array");
  lua_setfield(L, -2, "__name");
  lua_pop(L, 1);
}

}  // namespace

void charge_work(lua_State* L, std::uint64_t units) {
  State* s = state_of(L);
  if (!s->operations_exceeded && !s->memory_exceeded) {
    s->work_units += units % kWorkUnitsPerOperation;
    std::uint64_t whole = units / kWorkUnitsPerOperation + s->work_units / kWorkUnitsPerOperation;
    s->work_units %= kWorkUnitsPerOperation;
    std::uint64_t max = s->limits.max_operations;
    if (s->operations <= max && whole <= max - s->operations) {
      s->operations += whole;
      return;
    }
    s->operations = max + 1;  // a charge of any size ends the run without overflowing the count
    s->operations_exceeded = true;
  }
  raise_final(L, s, 1);
}

bool limit_reached(lua_State* L) {
  const State* s = state_of(L);
  return s->operations_exceeded || s->memory_exceeded;
}

std::string_view param_type_name(ParamType type) {
  switch (type) {
    case ParamType::String:
      return "string";
    case ParamType::Int:
      return "int";
    case ParamType::Float:
      return "float";
    case ParamType::Bool:
      return "bool";
    case ParamType::Array:
      return "array";
    case ParamType::Map:
      return "map";
    case ParamType::Any:
      return "any";
  }
  return "?";
}

std::size_t default_memory_limit() {
  constexpr std::size_t kMinimum = std::size_t{1} << 30;
  long pages = ::sysconf(_SC_PHYS_PAGES);
  long page_size = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page_size <= 0) return kMinimum;
  std::size_t quarter = static_cast<std::size_t>(pages) / 4 * static_cast<std::size_t>(page_size);
  return std::max(quarter, kMinimum);
}

std::optional<unsigned> strip_position(std::string& message) {
  std::string_view prefix = kChunkName;
  if (message.size() <= prefix.size() + 1 || message.compare(0, prefix.size(), prefix) != 0 ||
      message[prefix.size()] != ':')
    return std::nullopt;
  const char* begin = message.data() + prefix.size() + 1;
  const char* end = message.data() + message.size();
  unsigned line = 0;
  auto [ptr, ec] = std::from_chars(begin, end, line);
  if (ec != std::errc() || ptr == begin || end - ptr < 2 || ptr[0] != ':' || ptr[1] != ' ')
    return std::nullopt;
  message.erase(0, static_cast<std::size_t>(ptr + 2 - message.data()));
  return line;
}

Engine::Engine(EngineLimits limits) : state_(std::make_unique<State>()) {
  state_->limits = limits;
  lua_State* L = lua_newstate(allocate, state_.get());
  if (!L) throw std::bad_alloc();
  state_->L = L;
  *static_cast<State**>(lua_getextraspace(L)) = state_.get();
  open_sandbox(L);
  lua_sethook(L, hook, kHookMask, kCountStep);
}

Engine::~Engine() {
  if (state_->L) lua_close(state_->L);
}

void Engine::set_print_hook(PrintHook hook) { state_->print_hook = std::move(hook); }
void Engine::set_debug_hook(DebugHook hook) { state_->debug_hook = std::move(hook); }

std::uint64_t Engine::operations() const { return state_->operations; }

const std::vector<std::string>& Engine::registration_names() const { return state_->registration_names; }

void Engine::register_function(std::string_view name, std::vector<ParamType> params,
                               NativeFunction function) {
  std::string key(name);
  auto& set = state_->functions[key];
  if (!set) {
    set = std::make_unique<OverloadSet>();
    set->name = key;
  }
  set->overloads.push_back({std::move(params), std::move(function)});
  state_->registration_names.push_back(key);
  lua_State* L = state_->L;
  lua_pushlightuserdata(L, set.get());
  lua_pushcclosure(L, native_call, 1);
  lua_setglobal(L, key.c_str());
}

std::optional<ScriptFailure> Engine::run(std::string_view code) {
  lua_State* L = state_->L;
  State& s = *state_;
  std::string chunk_name = "=" + std::string(kChunkName);
  int status = luaL_loadbufferx(L, code.data(), code.size(), chunk_name.c_str(), "t");
  if (status == LUA_OK) status = lua_pcall(L, 0, 0, 0);
  if (status == LUA_OK) return std::nullopt;

  ScriptFailure failure;
  if (s.operations_exceeded || s.memory_exceeded) {
    failure.message = s.operations_exceeded ? operations_text(s) : memory_text(s);
    int line = s.limit_line ? s.limit_line : s.last_line;
    if (line > 0) failure.line = static_cast<unsigned>(line);
  } else {
    int type = lua_type(L, -1);
    if (type == LUA_TSTRING || type == LUA_TNUMBER) {
      std::size_t size = 0;
      const char* text = lua_tolstring(L, -1, &size);
      failure.message.assign(text, size);
    } else {
      failure.message = fmt::format("(error object is a {} value)", luaL_typename(L, -1));
    }
    failure.line = strip_position(failure.message);
    if (!failure.line && s.raised_line > 0 && failure.message == s.raised_message)
      failure.line = static_cast<unsigned>(s.raised_line);
  }
  lua_settop(L, 0);
  failure.message = util::sanitize_utf8(failure.message);
  return failure;
}

}  // namespace trevanto::macros
