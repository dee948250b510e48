// The Lua 5.4 host of one macro run: a fresh sandboxed state with an operation budget, a call-depth limit
// and a memory cap, print and debug hooks, and native functions registered by name with typed parameters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "macros/script_value.h"

namespace trevanto::macros {

// A quarter of the physical memory, at least 1 GiB.
std::size_t default_memory_limit();

struct EngineLimits {
  std::uint64_t max_operations = 5'000'000;  // VM instructions per run
  int max_call_depth = 32;                   // nested calls below the main chunk
  std::size_t memory_limit = default_memory_limit();
};

// Why a script ended early: the message without Lua's "chunk:line: " prefix, and the line when known.
struct ScriptFailure {
  std::string message;
  std::optional<unsigned> line;
};

using NativeFunction = std::function<Value(Args)>;
// The text of print (tab-separated tostring of every argument).
using PrintHook = std::function<void(std::string_view text)>;
// The text of debug(value) and the script line of the call (0 when unknown).
using DebugHook = std::function<void(std::string_view text, int line)>;

class Engine {
 public:
  explicit Engine(EngineLimits limits = {});
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  void set_print_hook(PrintHook hook);
  void set_debug_hook(DebugHook hook);

  // Adds a global function. One name may be registered with several parameter lists; a call reaches the
  // registration whose count and types match its arguments, or fails before any native code runs.
  void register_function(std::string_view name, std::vector<ParamType> params, NativeFunction function);

  // Compiles `code` as text and runs it; nothing on success.
  std::optional<ScriptFailure> run(std::string_view code);

  // The name of every registration, in registration order (a name once per parameter list).
  const std::vector<std::string>& registration_names() const;

  // VM instructions counted so far (in steps of the count hook).
  std::uint64_t operations() const;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

// The chunk name under which scripts run; Lua writes positions as "macro:LINE: ".
inline constexpr std::string_view kChunkName = "macro";

// Removes a leading "macro:LINE: " and answers the line (nothing when there is no such prefix).
std::optional<unsigned> strip_position(std::string& message);

}  // namespace trevanto::macros
