/*
 * Appends timestamped error entries to a log file, rotates it by size and also records the
 * process's fatal end. app_log passes entries to one process-wide ErrorLog, or to standard error
 * until init_error_log has run. The log's mutex covers its paths, the file and the memory of the
 * last message. install_panic_hook routes std::terminate and fatal signals into panic_hook, which
 * tries the same log with a bounded wait and then falls back to standard error. The commands at
 * the end let the page write to, inspect, open and clear the log.
 */
#include "app/error_log.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <memory>
#include <typeinfo>

#include "app/dispatcher.h"
#include "app/paths.h"
#include "util/thread_name.h"
#include "util/utf8_text.h"

namespace trevanto::app {

namespace {

namespace fs = std::filesystem;

// Lets write_for_panic see that the failure happened inside a write of this same thread, where
// waiting for the mutex could never succeed.
thread_local bool t_holding_log_lock = false;

// Marks this thread as holding the log's lock for the panic path.
class HoldMark {
 public:
  HoldMark() { t_holding_log_lock = true; }
  ~HoldMark() { t_holding_log_lock = false; }
  HoldMark(const HoldMark&) = delete;
  HoldMark& operator=(const HoldMark&) = delete;
};

// Turns CRLF into LF, so that splitting the details at '\n' leaves no stray '\r' at line ends.
void remove_carriage_returns(std::string& text) { std::erase(text, '\r'); }

// The category sits inside brackets on the entry's first line, so line breaks within it become
// spaces. Trimming comes first, so a category of nothing but white space ends up as "app".
std::string clean_category(std::string_view category) {
  std::string out(util::trim_unicode(category));
  for (char& c : out)
    if (c == '\r' || c == '\n') c = ' ';
  if (out.empty()) out = "app";
  return out;
}

// write() may take only part of the data: after 100 of 250 bytes the loop goes on with the
// remaining 150. An interrupted call is repeated; on any other error the rest is dropped, as a
// failing log has nowhere to report to.
void write_all(int fd, const std::string& text) {
  const char* data = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(fd, data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
}

void write_stderr(const std::string& text) { write_all(STDERR_FILENO, text); }

bool stat_path(const fs::path& path, struct stat& st) { return ::stat(path.c_str(), &st) == 0; }

// Read without a lock by each app_log call; g_init_mutex only keeps two init calls from both
// creating a log.
std::atomic<ErrorLog*> g_log{nullptr};
std::mutex g_init_mutex;

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Formatting

std::string truncate_log_text(std::string_view text) {
  // Trimming comes before measuring, so outer white space does not use up the limit. The cut mark
  // is added on top of it, so a cut text can be longer than the limit by the mark.
  std::string_view trimmed = util::trim_unicode(text);
  std::size_t cut = util::utf8_prefix_bytes(trimmed, kErrorLogTextLimit);
  if (cut >= trimmed.size()) return std::string(trimmed);
  std::string out(trimmed.substr(0, cut));
  out += kErrorLogCutMark;
  return out;
}

// The time is UTC and cut down to the millisecond, not rounded: 90061.0019 s after the epoch gives
// 1970-01-02T01:01:01.001Z. Times before 1970 are shown as the epoch itself.
std::string format_log_timestamp(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  auto since_epoch = time.time_since_epoch();
  if (since_epoch.count() < 0) since_epoch = system_clock::duration::zero();
  sys_time<milliseconds> ms = floor<milliseconds>(sys_time<system_clock::duration>(since_epoch));
  sys_days day = floor<days>(ms);
  year_month_day date(day);
  hh_mm_ss<milliseconds> clock(ms - day);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                     clock.hours().count(), clock.minutes().count(), clock.seconds().count(),
                     clock.subseconds().count());
}

// Message and details are cut separately, so a long message leaves the details their full share.
// Each detail line is indented by two spaces, which sets it apart from an entry's first line:
// "a\n\nb" becomes "  a", "  " and "  b". Details that are empty after trimming add nothing.
std::string format_log_entry(std::string_view timestamp, std::string_view category, std::string_view message,
                             std::optional<std::string_view> details) {
  std::string text = truncate_log_text(message);
  remove_carriage_returns(text);
  std::string entry = fmt::format("[{}] [ERROR] [v{} | {}] [{}] {}\n", timestamp, kAppVersion, "linux",
                                  clean_category(category), text);
  if (!details) return entry;
  std::string detail_text = truncate_log_text(*details);
  remove_carriage_returns(detail_text);
  if (detail_text.empty()) return entry;
  std::size_t start = 0;
  while (start < detail_text.size()) {
    std::size_t end = detail_text.find('\n', start);
    if (end == std::string::npos) end = detail_text.size();
    entry += "  ";
    entry.append(detail_text, start, end - start);
    entry += '\n';
    start = end + 1;
  }
  return entry;
}

// Thread and location stand before the backtrace, so when format_log_entry cuts long details, the
// end of the backtrace goes first.
std::string panic_details(std::string_view thread, std::string_view location, std::string_view backtrace) {
  return fmt::format("Thread: {}\nLocation: {}\nBacktrace:\n{}", thread, location, backtrace);
}

// ---------------------------------------------------------------------------------------------------------
// ErrorLog

ErrorLog::ErrorLog(fs::path log_path, fs::path data_dir, Clocks clocks)
    : log_path_(std::move(log_path)), data_dir_(std::move(data_dir)), clocks_(std::move(clocks)) {}

// Both paths change under one lock, so a write already running finishes with the old ones.
void ErrorLog::set_paths(fs::path log_path, fs::path data_dir) {
  std::lock_guard lock(mutex_);
  log_path_ = std::move(log_path);
  data_dir_ = std::move(data_dir);
}

fs::path ErrorLog::log_path() {
  std::lock_guard lock(mutex_);
  return log_path_;
}

fs::path ErrorLog::data_dir() {
  std::lock_guard lock(mutex_);
  return data_dir_;
}

void ErrorLog::write(std::string_view category, std::string_view message,
                     std::optional<std::string_view> details) {
  std::string_view trimmed = util::trim_unicode(message);
  if (trimmed.empty()) return;
  std::lock_guard lock(mutex_);
  // Declared after the lock and so destroyed before it: the mark is gone by the time the mutex is
  // released.
  HoldMark mark;
  write_locked(category, trimmed, details);
}

// False means that the entry was not written and the caller must put it elsewhere. An empty
// message gives true, since there is nothing to write.
bool ErrorLog::write_for_panic(std::string_view category, std::string_view message, std::string_view details,
                               std::chrono::milliseconds wait) {
  if (t_holding_log_lock) return false;
  std::string_view trimmed = util::trim_unicode(message);
  if (trimmed.empty()) return true;
  std::unique_lock lock(mutex_, std::defer_lock);
  // Another thread may hold the mutex and never release it in a dying process, so the wait is
  // bounded.
  if (!lock.try_lock_for(wait)) return false;
  HoldMark mark;
  write_locked(category, trimmed, details);
  return true;
}

// The caller must hold mutex_ and pass a trimmed message, since the repeat check compares it as it
// stands.
void ErrorLog::write_locked(std::string_view category, std::string_view message,
                            std::optional<std::string_view> details) {
  auto now = clocks_.monotonic();
  // Only the last message is remembered: A, A within the window is written once, but A, B, A three
  // times. The category is not compared, and an entry with details is never dropped. A dropped
  // repeat leaves last_time_ alone, so a message repeated without pause appears again once the
  // window since its last entry has passed.
  if (!details && last_time_ && message == last_message_) {
    // The monotonic clock keeps changes of the system time out of the window; a reading earlier
    // than the last counts as no time passed.
    auto elapsed = now > *last_time_ ? now - *last_time_ : std::chrono::steady_clock::duration::zero();
    if (elapsed <= kErrorLogRepeatWindow) return;
  }
  last_message_ = std::string(message);
  last_time_ = now;

  std::error_code ec;
  if (log_path_.has_parent_path()) fs::create_directories(log_path_.parent_path(), ec);

  struct stat st;
  // Checked before the append, so the file may pass the limit by one entry, and the next write
  // moves it aside. One older file is kept. If the rename fails, entries go on into the same file.
  if (stat_path(log_path_, st) && static_cast<std::uintmax_t>(st.st_size) >= kErrorLogRotateBytes) {
    fs::path older = log_path_;
    older.replace_filename("error.log.1");
    fs::remove(older, ec);
    fs::rename(log_path_, older, ec);
  }

  std::string entry = format_log_entry(format_log_timestamp(clocks_.wall()), category, message, details);
  // Opened anew for each entry, so a file that was rotated or cleared is simply created again.
  // O_APPEND puts the data at the current end, and O_CLOEXEC keeps the descriptor out of programs
  // the process starts.
  int fd = ::open(log_path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return;
  write_all(fd, entry);
  ::close(fd);
}

ErrorLog::Info ErrorLog::info() {
  Info info;
  struct stat st;
  {
    std::lock_guard lock(mutex_);
    info.path = log_path_;
    info.exists = stat_path(log_path_, st);
  }
  // st is filled only when stat succeeded, so exists has to be tested first.
  if (info.exists && S_ISREG(st.st_mode)) info.size_bytes = static_cast<std::uintmax_t>(st.st_size);
  return info;
}

// Returns the error text when the current file cannot be removed, and then leaves all else as it
// was. A failure to remove the older file is not reported.
std::optional<std::string> ErrorLog::clear() {
  std::lock_guard lock(mutex_);
  struct stat st;
  if (stat_path(log_path_, st)) {
    std::error_code ec;
    // remove() giving false without an error means the file vanished after the stat, which counts
    // as cleared.
    if (!fs::remove(log_path_, ec) && ec) return ec.message();
  }
  fs::path older = log_path_;
  older.replace_filename("error.log.1");
  if (stat_path(older, st)) {
    std::error_code ec;
    fs::remove(older, ec);
  }
  // Forgetting the last message lets the same one be written at once into the new file instead of
  // being dropped as a repeat.
  last_message_.clear();
  last_time_.reset();
  return std::nullopt;
}

// ---------------------------------------------------------------------------------------------------------
// The process-wide log

ErrorLog* process_error_log() { return g_log.load(std::memory_order_acquire); }

// A later call redirects the existing log, so pointers from process_error_log() stay valid.
void init_error_log(const fs::path& log_path, const fs::path& data_dir) {
  std::lock_guard init(g_init_mutex);
  if (ErrorLog* log = g_log.load(std::memory_order_acquire)) {
    log->set_paths(log_path, data_dir);
    return;
  }
  // Never destroyed: entries may be written until the very end of the process.
  g_log.store(new ErrorLog(log_path, data_dir), std::memory_order_release);
}

void app_log(std::string_view category, std::string_view message, std::optional<std::string_view> details) {
  std::string_view trimmed = util::trim_unicode(message);
  if (trimmed.empty()) return;
  ErrorLog* log = process_error_log();
  if (!log) {
    // Before init only category and message are written here; the details are left out.
    write_stderr(fmt::format("[error_log:uninit][{}] {}\n", category, trimmed));
    return;
  }
  log->write(category, trimmed, details);
}

// ---------------------------------------------------------------------------------------------------------
// Panic hook: a terminate handler and fatal-signal handlers

namespace {

std::terminate_handler g_previous_terminate = nullptr;
std::atomic<bool> g_panic_written{false};
char g_main_thread_name[32] = "";
pid_t g_main_tid = 0;

// `previous` receives the action that install_panic_hook replaces, so on_fatal_signal can pass the
// signal on to it.
struct FatalSignal {
  int number;
  const char* name;
  struct sigaction previous;
};
FatalSignal g_signals[] = {
    {SIGSEGV, "SIGSEGV", {}}, {SIGBUS, "SIGBUS", {}},   {SIGFPE, "SIGFPE", {}},
    {SIGILL, "SIGILL", {}},   {SIGABRT, "SIGABRT", {}},
};

// With a main thread called "trevanto", a worker that merely inherited this name is reported as
// "unnamed", while one with a different name keeps it.
std::string current_thread_name() {
  if (auto own = util::own_thread_name()) return *own;
  char name[32] = "";
  pthread_getname_np(pthread_self(), name, sizeof name);
  bool is_main = static_cast<pid_t>(::syscall(SYS_gettid)) == g_main_tid;
  // A thread without a name of its own carries the name of the main thread it was started from.
  if (name[0] != '\0' && std::strcmp(name, g_main_thread_name) != 0) return name;
  return is_main ? "main" : "unnamed";
}

// "app(_Z3foov+0x12)" becomes "app(foo()+0x12)"; a line with no name before the plus, or one that
// fails to demangle, stays as it is. backtrace_symbols returns one allocated block, so a single
// free releases all lines; when it returns null, the bare addresses are printed.
std::string capture_backtrace() {
  void* frames[128];
  int count = ::backtrace(frames, 128);
  std::unique_ptr<char*, decltype(&std::free)> symbols(::backtrace_symbols(frames, count), &std::free);
  std::string out;
  for (int i = 0; i < count; ++i) {
    std::string line = symbols ? symbols.get()[i] : fmt::format("{}", frames[i]);
    // "binary(mangled+0x12) [0x…]": show the demangled function name.
    auto open = line.find('(');
    auto plus = line.find('+', open == std::string::npos ? 0 : open);
    if (open != std::string::npos && plus != std::string::npos && plus > open + 1) {
      std::string mangled = line.substr(open + 1, plus - open - 1);
      int status = 0;
      std::unique_ptr<char, decltype(&std::free)> demangled(
          abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status), &std::free);
      if (status == 0 && demangled) line = line.substr(0, open + 1) + demangled.get() + line.substr(plus);
    }
    out += fmt::format("{:>4}: {}\n", i, line);
  }
  return out;
}

// Writes the fatal error's entry once per process; falls back to standard error when the log cannot be
// written without waiting on a lock this thread holds.
void panic_hook(const std::string& message, const std::string& location) {
  // The first failure wins: on_terminate usually ends in abort(), whose SIGABRT comes through here
  // again and must not add a second entry.
  if (g_panic_written.exchange(true)) return;
  std::string details = panic_details(current_thread_name(), location, capture_backtrace());
  ErrorLog* log = process_error_log();
  if (log && log->write_for_panic(kPanicCategory, message, details, std::chrono::milliseconds(1000))) return;
  write_stderr(fmt::format("[{}] {}\n{}\n", kPanicCategory, message, details));
}

// The pointer is null when terminate was called without an exception in flight, for instance by
// destroying a joinable std::thread. Thrown strings are caught as well, since they carry a text
// but are no std::exception.
std::string exception_message(std::exception_ptr error) {
  if (!error) return "std::terminate ohne aktive Ausnahme";
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (const std::string& text) {
    return text;
  } catch (const char* text) {
    return text ? text : "Unbekannter Panic-Fehler";
  } catch (...) {
  }
  return "Unbekannter Panic-Fehler";
}

[[noreturn]] void on_terminate() {
  panic_hook(exception_message(std::current_exception()), "unbekannt");
  if (g_previous_terminate) g_previous_terminate();
  // A terminate handler must not return, so this ends the process if there was no previous handler
  // or it came back.
  std::abort();
}

void on_fatal_signal(int number, siginfo_t* info, void* context) {
  for (auto& signal : g_signals) {
    if (signal.number != number) continue;
    std::string location = info && number != SIGABRT ? fmt::format("Adresse {}", info->si_addr) : "unbekannt";
    panic_hook(fmt::format("Fatales Signal {} ({})", signal.name, strsignal(number)), location);
    // Hand the signal to the handler that was in place before.
    if (signal.previous.sa_flags & SA_SIGINFO) {
      if (signal.previous.sa_sigaction) {
        signal.previous.sa_sigaction(number, info, context);
        return;
      }
    } else if (signal.previous.sa_handler != SIG_DFL && signal.previous.sa_handler != SIG_IGN) {
      signal.previous.sa_handler(number);
      return;
    }
    ::sigaction(number, &signal.previous, nullptr);
    ::raise(number);
    // The signal is blocked while its handler runs, so the raised one arrives only after this
    // return and meets the restored action.
    return;
  }
}

// After a stack overflow the normal stack has no room for a handler. The static pointer keeps the
// memory alive, as the kernel holds its address. sigaltstack acts on the calling thread alone.
void install_alternate_stack() {
  static std::unique_ptr<char[]> stack;
  constexpr std::size_t size = 64 * 1024;
  stack = std::make_unique<char[]>(size);
  stack_t alt{};
  alt.ss_sp = stack.get();
  alt.ss_size = size;
  ::sigaltstack(&alt, nullptr);
}

}  // namespace

// Must take effect only once: a second run would record on_terminate and on_fatal_signal as their
// own predecessors, and they would then call themselves.
void install_panic_hook() {
  static std::once_flag once;
  std::call_once(once, [] {
    // On Linux the main thread's id equals the process id, so this holds whichever thread installs
    // the hook.
    g_main_tid = ::getpid();
    std::ifstream comm("/proc/self/comm");
    std::string name;
    std::getline(comm, name);
    std::snprintf(g_main_thread_name, sizeof g_main_thread_name, "%s", name.c_str());

    g_previous_terminate = std::set_terminate(on_terminate);
    install_alternate_stack();
    for (auto& signal : g_signals) {
      struct sigaction action {};
      action.sa_sigaction = on_fatal_signal;
      // SA_ONSTACK selects the alternate stack, and SA_RESETHAND restores the default action on
      // entry, so this handler is not entered again for the same signal.
      action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
      sigemptyset(&action.sa_mask);
      ::sigaction(signal.number, &action, &signal.previous);
    }
  });
}

// ---------------------------------------------------------------------------------------------------------
// Commands

namespace {

// For commands that need the log itself; log_frontend_error does without it because app_log can
// fall back to standard error.
ErrorLog& initialised_log() {
  ErrorLog* log = process_error_log();
  if (!log) throw Error(std::string(kErrorLogNotInitialised));
  return *log;
}

}  // namespace

void register_error_log_commands(Dispatcher& dispatcher) {
  dispatcher.add("log_frontend_error", Mode::Sync, [](Call& call) -> Answer {
    std::string source = arg_text(call, "source");
    std::string message = arg_text(call, "message");
    std::optional<std::string> details = arg_text_opt(call, "details");
    app_log(source, message, details ? std::optional<std::string_view>(*details) : std::nullopt);
    return Json(nullptr);
  });

  dispatcher.add("get_error_log_info", Mode::Sync, [](Call&) -> Answer {
    ErrorLog::Info info = initialised_log().info();
    OrderedJson answer = OrderedJson::object();
    // A Linux path may hold arbitrary bytes, while JSON text has to be UTF-8.
    answer["path"] = util::sanitize_utf8(info.path.string());
    answer["exists"] = info.exists;
    answer["sizeBytes"] = info.size_bytes;
    return answer;
  });

  dispatcher.add("open_error_log", Mode::Sync, [](Call& call) -> Answer {
    ErrorLog& log = initialised_log();
    fs::path log_path = log.log_path();
    fs::path target = log_path;
    struct stat st;
    if (!stat_path(log_path, st)) {
      // With no log file yet, the data directory is opened instead and created if needed.
      target = log.data_dir();
      std::error_code ec;
      fs::create_directories(target, ec);
    }
    if (!call.app) fail("Fehlerprotokoll konnte nicht geöffnet werden: {}", "keine Anwendung");
    if (auto error = call.app->open_with_default_app(target.string()))
      fail("Fehlerprotokoll konnte nicht geöffnet werden: {}", *error);
    return Json(nullptr);
  });

  dispatcher.add("clear_error_log", Mode::Sync, [](Call&) -> Answer {
    if (auto error = initialised_log().clear())
      fail("Fehlerprotokoll konnte nicht gelöscht werden: {}", *error);
    return Json(nullptr);
  });
}

}  // namespace trevanto::app
