// Fuzz target: the macro engine's pattern functions against Lua's own. Each input is a subject, a pattern
// and a replacement (split at the first two NUL bytes, cut to sizes Lua's own matcher gets through quickly);
// find, match, gmatch and gsub (with every start, a count, and string, number, table and function
// replacements of every answer kind) must answer the same values and error texts in both.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "macros/engine.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

namespace {

using namespace trevanto;

constexpr const char* kScript = R"lua(
local s, p, r = input()
local function show(...)
  local out = {}
  for i = 1, select('#', ...) do out[#out + 1] = tostring((select(i, ...))) end
  local text, hex = table.concat(out, ','), {}
  for i = 1, #text do hex[i] = string.format('%02x', text:byte(i)) end
  emit(table.concat(hex))
end
local function each(...)
  local all = {}
  for a, b in string.gmatch(...) do all[#all + 1] = tostring(a) .. '/' .. tostring(b) end
  return table.concat(all, ';')
end
-- Answers of every kind a replacement function or table can give.
local function answer(c, d, ...)
  local kind = #tostring(c) % 6
  if kind == 0 then return nil elseif kind == 1 then return false elseif kind == 2 then return #tostring(d) + 0.5
  elseif kind == 3 and select('#', ...) > 3 then return {} elseif kind == 4 then return select('#', ...) end
  return '<' .. tostring(c) .. '|' .. tostring(d) .. '>'
end
local lookup = setmetatable({a = 'X', [1] = 'Y', b = false, [2] = 7, c = 2.5, [3] = true}, {__index = function(_, k)
  if k == 'd' then return {} end
  return answer(k)
end})
for init = -3, 3 do
  show(pcall(string.find, s, p, init))
  show(pcall(string.find, s, p, init, true))
  show(pcall(string.match, s, p, init))
  show(pcall(each, s, p, init))
  show(pcall(string.gsub, s, p, r, init))
end
show(pcall(each, s, p))
show(pcall(each, s, p, 30))
show(pcall(string.gsub, s, p, r))
show(pcall(string.gsub, s, p, {a = 'X', [1] = 'Y'}))
show(pcall(string.gsub, s, p, lookup))
show(pcall(string.gsub, s, p, lookup, 3))
show(pcall(string.gsub, s, p, function(c, d) if d then return nil end return '<' .. tostring(c) .. '>' end))
show(pcall(string.gsub, s, p, answer))
show(pcall(string.gsub, s, p, answer, 2))
show(pcall(string.gsub, s, p, 42))
show(pcall(string.gsub, s, p, -0.25, 1))
show(pcall(string.gsub, s, p, false))
show(pcall(string.gsub, s, p, r, 'x'))
)lua";

std::string subject, pattern, replacement;
std::string* output = nullptr;

int input(lua_State* L) {
  lua_pushlstring(L, subject.data(), subject.size());
  lua_pushlstring(L, pattern.data(), pattern.size());
  lua_pushlstring(L, replacement.data(), replacement.size());
  return 3;
}

int emit(lua_State* L) {
  std::size_t size = 0;
  const char* text = luaL_checklstring(L, 1, &size);
  output->append(text, size).push_back('\n');
  return 0;
}

// Lua's own string library in a plain state.
std::string run_plain() {
  std::string out;
  output = &out;
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  lua_register(L, "input", input);
  lua_register(L, "emit", emit);
  // The engine's chunk name, so that error positions read alike.
  if (luaL_loadbuffer(L, kScript, std::strlen(kScript), "=macro") != LUA_OK ||
      lua_pcall(L, 0, 0, 0) != LUA_OK)
    out += std::string("failed: ") + lua_tostring(L, -1);
  lua_close(L);
  return out;
}

// The macro engine's.
std::string run_engine() {
  std::string out;
  macros::Engine engine;
  engine.register_function("input", {}, [](macros::Args) -> macros::Value {
    return macros::Value(
        macros::Array{macros::Value(subject), macros::Value(pattern), macros::Value(replacement)});
  });
  engine.register_function("emit", {macros::ParamType::String}, [&out](macros::Args a) -> macros::Value {
    out += a[0].as_string();
    out.push_back('\n');
    return macros::Value();
  });
  std::string script = kScript;
  script.replace(script.find("local s, p, r = input()"), 23, "local s, p, r = table.unpack(input())");
  if (auto failure = engine.run(script)) out += "failed: " + failure->message;
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::size_t first = text.find('\0');
  std::size_t second = first == std::string_view::npos ? first : text.find('\0', first + 1);
  subject = std::string(text.substr(0, std::min<std::size_t>(first, 24)));
  pattern = first == std::string_view::npos ? "" : std::string(text.substr(first + 1, second - first - 1));
  if (pattern.size() > 16) pattern.resize(16);
  replacement = second == std::string_view::npos ? "%0" : std::string(text.substr(second + 1, 16));
  std::string plain = run_plain();
  std::string ours = run_engine();
  if (plain != ours) {
    std::fprintf(stderr, "Lua:\n%s\nengine:\n%s\n", plain.c_str(), ours.c_str());
    __builtin_trap();
  }
  return 0;
}
