// How long a macro that loops over one expensive library call runs before the operation budget ends it.
// Each one-liner runs in a fresh engine with the default limits, in a child process (a guard stops it
// after TREVANTO_LIMITS_GUARD seconds, 60 by default). Beside the time to the limit's error: one call's
// time and the operations it is charged, measured with no budget to speak of.
// `macro_limits_bench [name-part]` runs only the one-liners whose name contains name-part.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "macros/engine.h"

namespace {

using namespace trevanto::macros;
using Clock = std::chrono::steady_clock;

struct OneLiner {
  const char* name;
  const char* setup;
  const char* body;  // looped until the limit
};

constexpr const char* kMegabyte = "local s = ('x'):rep(990000)";
constexpr const char* kNumbers = "local t = {} for i = 1, 100000 do t[i] = 65 + i % 26 end";

const OneLiner kOneLiners[] = {
    {"table.unpack(e, 1, 990000)", "local e = {}", "table.unpack(e, 1, 990000)"},
    {"select('#', table.unpack(e, 1, 990000))", "local e = {}", "select('#', table.unpack(e, 1, 990000))"},
    {"s:byte(1, -1), 990 KB", kMegabyte, "s:byte(1, -1)"},
    {"utf8.codepoint(s, 1, -1), 990 KB", kMegabyte, "utf8.codepoint(s, 1, -1)"},
    {"string.unpack(('c1'):rep(990000), s)", "local s = ('x'):rep(990000) local f = ('c1'):rep(990000)",
     "string.unpack(f, s)"},
    {"table.concat(t), 990,000 empty strings", "local t = {} for i = 1, 990000 do t[i] = '' end",
     "table.concat(t)"},
    {"table.concat(t), 500,000 numbers", "local t = {} for i = 1, 500000 do t[i] = i end", "table.concat(t)"},
    {"table.sort(t), 300,000 numbers", "local t = {} for i = 1, 300000 do t[i] = (i * 7919) % 300007 end",
     "table.sort(t)"},
    {"table.sort(t), 100,000 strings",
     "local t = {} for i = 1, 100000 do t[i] = tostring((i * 7919) % 100003) end", "table.sort(t)"},
    {"table.sort(t), 10,000 strings with a common 1 KB start",
     "local p = ('x'):rep(1000) local t = {} for i = 1, 10000 do t[i] = p .. ((i * 7919) % 10007) end",
     "table.sort(t)"},
    {"utf8.char(table.unpack(t)), 100,000 numbers", kNumbers, "utf8.char(table.unpack(t))"},
    {"string.char(table.unpack(t)), 100,000 numbers", kNumbers, "string.char(table.unpack(t))"},
    {"string.format(('%d'):rep(1e5), table.unpack(t))",
     "local f = ('%d'):rep(100000) local t = {} for i = 1, "
     "100000 do t[i] = i end",
     "string.format(f, table.unpack(t))"},
    {"string.format('%q', s), 990 KB", kMegabyte, "string.format('%q', s)"},
    {"string.pack(('i4'):rep(1e5), table.unpack(t))",
     "local f = ('i4'):rep(100000) local t = {} for i = 1, "
     "100000 do t[i] = i end",
     "string.pack(f, table.unpack(t))"},
    {"math.max(table.unpack(t)), 100,000 numbers", kNumbers, "math.max(table.unpack(t))"},
    {"s:upper(), 990 KB", kMegabyte, "s:upper()"},
    {"s:lower(), 990 KB", kMegabyte, "s:lower()"},
    {"s:reverse(), 990 KB", kMegabyte, "s:reverse()"},
    {"s:sub(2, -2), 990 KB", kMegabyte, "s:sub(2, -2)"},
    {"s:rep(2), 990 KB", kMegabyte, "s:rep(2)"},
    {"utf8.len(s), 990 KB", kMegabyte, "utf8.len(s)"},
    {"utf8.offset(s, 990000), 990 KB", kMegabyte, "utf8.offset(s, 990000)"},
    {"utf8.offset(s, -990000), 990 KB", kMegabyte, "utf8.offset(s, -990000)"},
    {"tonumber(s), 990 KB of digits", "local s = ('9'):rep(990000)", "tonumber(s)"},
    {"tostring(s), 990 KB", kMegabyte, "tostring(s)"},
    {"__index chain of 1,990 tables, t.missing",
     "local t = {} for i = 1, 1990 do t = setmetatable({}, {__index = t}) end", "local x = t.missing"},
    {"__index chain built from its head, t.missing",
     "local t = {} local c = t for i = 1, 1990 do local n = {} setmetatable(c, {__index = n}) c = n end",
     "local x = t.missing"},
    {"__newindex chain of 1,990 tables, t.x = 1",
     "local t = {} for i = 1, 1990 do t = setmetatable({}, {__newindex = t}) end", "t.x = 1"},
    {"__index chain of 32 tables (the longest allowed), t.missing",
     "local t = {} for i = 1, 32 do t = setmetatable({}, {__index = t}) end", "local x = t.missing"},
    {"s .. s, 990 KB", kMegabyte, "local c = s .. s"},
    {"s == s2, two equal 990 KB strings", "local s, s2 = ('x'):rep(990000), ('x'):rep(990000)",
     "local e = s == s2"},
    {"g(...) with 400,000 values, g a Lua function",
     "local function g() end local function f(...) while true do g(...) end end",
     "f(table.unpack({}, 1, 400000))"},
};

double guard_seconds() {
  const char* text = std::getenv("TREVANTO_LIMITS_GUARD");
  double seconds = text ? std::atof(text) : 0;
  return seconds > 0 ? seconds : 60;
}

std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

struct Outcome {
  double seconds = 0;
  bool finished = false;
  std::string message;
};

// Runs `code` with the default limits in a child process; stops it after the guard.
Outcome run_to_the_limit(const std::string& code, double guard) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    Engine engine;
    auto start = Clock::now();
    auto failure = engine.run(code);
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::string line = std::to_string(seconds) + " " + (failure ? failure->message : "(no error)");
    if (write(fds[1], line.data(), line.size()) < 0) _exit(1);
    _exit(0);
  }
  close(fds[1]);
  Outcome outcome;
  pollfd wait_for{fds[0], POLLIN, 0};
  if (poll(&wait_for, 1, static_cast<int>(guard * 1000)) > 0) {
    char buffer[512];
    ssize_t n = read(fds[0], buffer, sizeof buffer - 1);
    if (n > 0) {
      buffer[n] = 0;
      char* rest = nullptr;
      outcome.seconds = std::strtod(buffer, &rest);
      outcome.message = rest && *rest ? rest + 1 : "";
      outcome.finished = true;
    }
  }
  if (!outcome.finished) kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  close(fds[0]);
  return outcome;
}

struct PerCall {
  double seconds = 0;
  double operations = 0;
  bool ok = false;
};

// One call of `body` after `setup`, with a budget no one-liner reaches.
PerCall measure_one_call(const OneLiner& one) {
  EngineLimits roomy;
  roomy.max_operations = 1'000'000'000'000;
  Engine engine(roomy);
  Clock::time_point marks[2];
  std::uint64_t operations[2] = {0, 0};
  int count = 0;
  engine.register_function("mark", {}, [&](Args) -> Value {
    if (count < 2) {
      operations[count] = engine.operations();
      marks[count++] = Clock::now();
    }
    return Value();
  });
  std::string code = std::string(one.setup) + "\nmark() " + one.body + " mark()";
  // The vararg case loops for ever by itself: one call there is one round of its loop, not measured.
  if (std::strstr(one.body, "f(table.unpack")) return {};
  if (engine.run(code)) return {};
  return {std::chrono::duration<double>(marks[1] - marks[0]).count(),
          static_cast<double>(operations[1] - operations[0]), count == 2};
}

}  // namespace

int main(int argc, char** argv) {
  const char* only = argc > 1 ? argv[1] : nullptr;
  double guard = guard_seconds();
  std::printf("load average before: %s\n", load_average().c_str());
  std::printf("%-55s %12s %14s %14s  %s\n", "one-liner", "one call", "its operations", "to the limit",
              "error");
  for (const OneLiner& one : kOneLiners) {
    if (only && !std::strstr(one.name, only)) continue;
    PerCall call = measure_one_call(one);
    std::string code = std::string(one.setup) + "\nwhile true do " + one.body + " end";
    Outcome outcome = run_to_the_limit(code, guard);
    char per_call[32] = "-", charged[32] = "-", total[32];
    if (call.ok) {
      std::snprintf(per_call, sizeof per_call, "%.2f ms", call.seconds * 1e3);
      std::snprintf(charged, sizeof charged, "%.0f", call.operations);
    }
    if (outcome.finished)
      std::snprintf(total, sizeof total, "%.2f s", outcome.seconds);
    else
      std::snprintf(total, sizeof total, "> %.0f s", guard);
    std::printf("%-55s %12s %14s %14s  %s\n", one.name, per_call, charged, total,
                outcome.finished ? outcome.message.c_str() : "(stopped by the guard)");
    std::fflush(stdout);
  }
  std::printf("load average after: %s\n", load_average().c_str());
  return 0;
}
