/*
 * Drives the error log in-process from three sides: the formatting functions, an ErrorLog on a
 * temporary folder, and the process-wide log with its panic hook and its open command. TestLog
 * hands the object two fake clocks, so repeat suppression can be stepped by the millisecond and
 * whole lines can be compared. Tests write through the object and read the file back with
 * read_all. In the crash tests a child process sets up the process-wide log and dies, and the
 * parent then reads the file it left.
 */
#include "app/error_log.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "app/dispatcher.h"
#include "app/headless_app.h"
#include "support/temp_dir.h"
#include "util/thread_name.h"

namespace trevanto::app {
namespace {

using namespace std::chrono_literals;

std::string read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Each search resumes one character after the last hit, which is what ends the loop. A message
// that itself contained "[ERROR]" would be counted as well.
int count_entries(const std::string& text) {
  int n = 0;
  for (std::size_t pos = 0; (pos = text.find("[ERROR]", pos)) != std::string::npos; ++pos) ++n;
  return n;
}

// A log in a temporary folder with a hand-driven monotonic clock and a fixed wall clock.
struct TestLog {
  testing::TempDir dir;
  // Must stay declared before log, as dir must: members are initialised in this order, and log is
  // built from dir and reads now through its clock.
  std::chrono::steady_clock::time_point now{};
  // The clock lambda holds this, so a TestLog has to stay where it was made; a copy's log would
  // still read the first object's now.
  ErrorLog log{dir / "error.log", dir.path(),
               ErrorLogClocks{[this] { return now; },
                              [] { return std::chrono::system_clock::time_point(1714554187042ms); }}};
  std::string text() { return read_all(dir / "error.log"); }
  void advance(std::chrono::milliseconds ms) { now += ms; }
};

TEST(ErrorLogFormat, TimeStamps) {
  using std::chrono::system_clock;
  // Microseconds are cut, not rounded: 042999 us still gives .042. Times before 1970 are shown as
  // the epoch itself. The last two rows check the leap day of 2000 and the first of March in 2100,
  // which has no leap day.
  struct Case {
    system_clock::time_point time;
    const char* text;
  } cases[] = {
      {system_clock::time_point(1714554187042ms), "2024-05-01T09:03:07.042Z"},
      {system_clock::time_point(1714554187042999us), "2024-05-01T09:03:07.042Z"},
      {system_clock::time_point(0ms), "1970-01-01T00:00:00.000Z"},
      {system_clock::time_point(-5s), "1970-01-01T00:00:00.000Z"},
      {system_clock::time_point(951782400000ms), "2000-02-29T00:00:00.000Z"},
      {system_clock::time_point(4107628799999ms), "2100-03-01T23:59:59.999Z"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_log_timestamp(c.time), c.text);
}

TEST(ErrorLogFormat, FirstLine) {
  EXPECT_EQ(format_log_entry("2024-05-01T09:03:07.042Z", "app", "Test", std::nullopt),
            "[2024-05-01T09:03:07.042Z] [ERROR] [v0.4.20-alpha | linux] [app] Test\n");
}

TEST(ErrorLogFormat, Categories) {
  // CR and LF each turn into one blank, so "a\r\nb" gets two. Trimming follows, and a category
  // with nothing left becomes "app".
  struct Case {
    const char* category;
    const char* shown;
  } cases[] = {{"", "app"}, {"   ", "app"}, {"a\r\nb", "a  b"}, {" db.open ", "db.open"}, {"\n", "app"}};
  for (const auto& c : cases)
    EXPECT_EQ(format_log_entry("T", c.category, "m", std::nullopt),
              fmt::format("[T] [ERROR] [v0.4.20-alpha | linux] [{}] m\n", c.shown))
        << c.category;
}

TEST(ErrorLogFormat, MessageAndDetailLines) {
  // Details are trimmed as a whole, then each line gets two blanks in front, an empty line
  // included: "  a\n\nb  " becomes "  a", "  " and "  b". Details that are blank add no line at
  // all.
  struct Case {
    const char* message;
    std::optional<std::string_view> details;
    const char* body;  // what follows "[c] "
  } cases[] = {
      {"one\r\ntwo", std::nullopt, "one\ntwo\n"},
      {"m", "  a\n\nb  ", "m\n  a\n  \n  b\n"},
      {"m", "x\r\ny\n", "m\n  x\n  y\n"},
      {"m", "", "m\n"},
      {"m", "   ", "m\n"},
      {"m", "only", "m\n  only\n"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(format_log_entry("T", "c", c.message, c.details),
              std::string("[T] [ERROR] [v0.4.20-alpha | linux] [c] ") + c.body)
        << c.message;
}

TEST(ErrorLogFormat, CutAfter16000CodePoints) {
  std::string exact;
  // The letter takes two bytes in UTF-8, so this text has 32000 bytes but 16000 code points. A
  // limit counted in bytes would cut it.
  for (int i = 0; i < 16000; ++i) exact += "ä";
  EXPECT_EQ(truncate_log_text(exact), exact);
  // Trimming comes before counting: the two leading blanks use up none of the 16000, and the code
  // point after the limit is what brings the mark.
  EXPECT_EQ(truncate_log_text("  " + exact + "ö \n"), exact + " … [gekürzt]");
  EXPECT_EQ(truncate_log_text(exact + "x"), exact + " \u2026 [gek\u00fcrzt]");
  // The mark has 12 characters but 15 bytes: the ellipsis takes three and the "ü" two.
  EXPECT_EQ(std::string(kErrorLogCutMark).size(), 15u);
  // Trimming goes beyond ASCII: the no-break space and the ideographic space are removed too.
  EXPECT_EQ(truncate_log_text(" \t\u00a0 text \u3000"), "text");
}

TEST(ErrorLog, BlankMessageWritesNothing) {
  TestLog t;
  t.log.write("app", " \n \t ", std::nullopt);
  // Details do not rescue an entry whose message is blank.
  t.log.write("app", "\n", "details");
  EXPECT_FALSE(std::filesystem::exists(t.dir / "error.log"));
}

TEST(ErrorLog, WritesTheEntryWithItsTimeStamp) {
  TestLog t;
  t.log.write("app", "  Test  ", std::nullopt);
  EXPECT_EQ(t.text(), "[2024-05-01T09:03:07.042Z] [ERROR] [v0.4.20-alpha | linux] [app] Test\n");
}

TEST(ErrorLog, RepeatSuppression) {
  {
    TestLog t;  // three within 600 ms: one entry; 601 ms after the last written one: written again
    t.log.write("a", "same", std::nullopt);
    t.advance(300ms);
    t.log.write("a", "same", std::nullopt);
    t.advance(300ms);
    // Exactly 600 ms after the written entry still counts as a repeat; the limit is inclusive.
    t.log.write("a", "same", std::nullopt);
    EXPECT_EQ(count_entries(t.text()), 1);
    t.advance(1ms);
    // The window is measured from the entry written at 0 ms, now 601 ms ago. If the suppressed
    // call at 600 ms had restarted it, only 1 ms would have passed and this call would be dropped.
    t.log.write("a", "same", std::nullopt);
    EXPECT_EQ(count_entries(t.text()), 2);
  }
  {
    TestLog t;  // with details every time: never suppressed
    for (int i = 0; i < 3; ++i) t.log.write("a", "same", "d");
    EXPECT_EQ(count_entries(t.text()), 3);
  }
  {
    TestLog t;  // the entry with details also updates the memory
    t.log.write("a", "same", std::nullopt);
    t.advance(1000ms);
    t.log.write("a", "same", "d");
    t.advance(100ms);
    // Only 100 ms after the entry with details, so it is suppressed. Measured from the first entry
    // it would be 1100 ms and a third one would appear.
    t.log.write("a", "same", std::nullopt);
    EXPECT_EQ(count_entries(t.text()), 2);
  }
  {
    TestLog t;  // every 500 ms: written every second time
    // Calls fall at 0, 500, 1000, 1500, 2000 and 2500 ms. Those at 0, 1000 and 2000 are written;
    // each of the others comes 500 ms after a written one.
    for (int i = 0; i < 6; ++i) {
      t.log.write("a", "tick", std::nullopt);
      t.advance(500ms);
    }
    EXPECT_EQ(count_entries(t.text()), 3);
  }
  {
    TestLog t;  // another message, or the same after trimming, and a clock that reads earlier
    t.log.write("a", "one", std::nullopt);
    t.log.write("a", "two", std::nullopt);
    t.log.write("a", " two ", std::nullopt);
    t.advance(-5s);
    // The clock now reads five seconds before the last entry. A negative distance counts as inside
    // the window, so nothing is written.
    t.log.write("a", "two", std::nullopt);
    EXPECT_EQ(count_entries(t.text()), 2);
  }
}

TEST(ErrorLog, RotatesAtTwoMebibytes) {
  TestLog t;
  {
    std::ofstream(t.dir / "error.log", std::ios::binary) << std::string(kErrorLogRotateBytes - 1, 'x');
    std::ofstream(t.dir / "error.log.1") << "old generation";
  }
  t.log.write("a", "first", std::nullopt);  // 2 MiB - 1 before the entry: no rotation
  EXPECT_EQ(read_all(t.dir / "error.log.1"), "old generation");
  // The first entry pushed the file past the limit; this brings it to exactly the limit, the
  // smallest size that rotates.
  std::filesystem::resize_file(t.dir / "error.log", kErrorLogRotateBytes);
  t.log.write("a", "second", std::nullopt);
  // The full file became error.log.1 as a whole and replaced the old generation. The new entry
  // went into a fresh file, so it is not part of this size.
  EXPECT_EQ(std::filesystem::file_size(t.dir / "error.log.1"), kErrorLogRotateBytes);
  EXPECT_EQ(t.text(), "[2024-05-01T09:03:07.042Z] [ERROR] [v0.4.20-alpha | linux] [a] second\n");
}

TEST(ErrorLog, CreatesMissingFolders) {
  testing::TempDir dir;
  ErrorLog log(dir / "a" / "b" / "error.log", dir / "a" / "b");
  log.write("x", "m", std::nullopt);
  EXPECT_TRUE(std::filesystem::exists(dir / "a" / "b" / "error.log"));
}

TEST(ErrorLog, ClearRemovesBothFilesAndForgetsTheLastEntry) {
  TestLog t;
  t.log.write("a", "same", std::nullopt);
  std::ofstream(t.dir / "error.log.1") << "old";
  EXPECT_EQ(t.log.clear(), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(t.dir / "error.log"));
  EXPECT_FALSE(std::filesystem::exists(t.dir / "error.log.1"));
  EXPECT_EQ(t.log.clear(), std::nullopt);  // nothing there: still fine
  // The clock has not moved since the first write, so this entry can appear only because clear
  // dropped the memory of it.
  t.log.write("a", "same", std::nullopt);
  EXPECT_EQ(count_entries(t.text()), 1);
}

TEST(ErrorLog, InfoOfMissingAndExistingLog) {
  TestLog t;
  auto info = t.log.info();
  EXPECT_EQ(info.path, t.dir / "error.log");
  EXPECT_FALSE(info.exists);
  EXPECT_EQ(info.size_bytes, 0u);
  t.log.write("a", "m", std::nullopt);
  info = t.log.info();
  EXPECT_TRUE(info.exists);
  EXPECT_EQ(info.size_bytes, t.text().size());
}

TEST(ErrorLog, EntriesFromManyThreadsNeverInterleave) {
  TestLog t;
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&, i] {
      // Thread and entry number make each message unique, and details are given as well, so repeat
      // suppression cannot thin out the count.
      for (int k = 0; k < 50; ++k) t.log.write("t", fmt::format("thread {} entry {}", i, k), "a\nb");
    });
  for (auto& th : threads) th.join();
  std::istringstream lines(t.text());
  std::string line;
  int n = 0;
  while (std::getline(lines, line)) {
    // An entry is three lines: head, "  a", "  b". If two writes mixed, a line would stand at the
    // wrong remainder of n.
    if (n % 3 == 0) {
      EXPECT_NE(line.find("[ERROR]"), std::string::npos) << line;
    } else {
      EXPECT_EQ(line, n % 3 == 1 ? "  a" : "  b");
    }
    ++n;
  }
  EXPECT_EQ(n, 8 * 50 * 3);
}

TEST(ErrorLogProcess, BeforeInitWritesToStandardError) {
  // The log belongs to the whole process, so another test that called init_error_log earlier would
  // make this check meaningless.
  if (process_error_log()) GTEST_SKIP() << "the process-wide log is set up already";
  ::testing::internal::CaptureStderr();
  // Before init the category is printed as given, blanks included, while the message is trimmed
  // and the details are left out.
  app_log(" db.open ", "  Datei fehlt  ", "details dropped");
  app_log("x", "  \n  ");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[error_log:uninit][ db.open ] Datei fehlt\n");
}

// ---- panic hook (in a child process) ----

[[noreturn]] void crash_in_named_thread(const std::filesystem::path& dir, bool by_signal) {
  // Runs in the forked child, so the process-wide log and the hook set up here do not reach the
  // parent test process.
  init_error_log(dir / "error.log", dir);
  install_panic_hook();
  std::thread worker([by_signal] {
    // This name has 17 characters, while Linux keeps at most 15 for a thread. The full name
    // expected in the log therefore cannot come from the kernel.
    util::set_thread_name("trvn-window-state");
    if (by_signal) ::raise(SIGSEGV);
    // An exception that leaves a thread's function ends in std::terminate, which is the path the
    // hook has to log.
    throw std::runtime_error("Kaputt im Speicherthread");
  });
  worker.join();
  // Reached only if the worker did not bring the process down. Exit status 0 then makes the death
  // test fail.
  std::_Exit(0);
}

TEST(PanicHookDeathTest, UncaughtExceptionIsLoggedWithThreadAndBacktrace) {
  // The fast style forks without starting the binary again, so child and parent share this dir. A
  // restarted child would run the test from its top and make its own TempDir, and the parent would
  // look in the wrong folder.
  GTEST_FLAG_SET(death_test_style, "fast");
  testing::TempDir dir;
  EXPECT_DEATH(crash_in_named_thread(dir.path(), false), "Kaputt im Speicherthread");
  std::string text = read_all(dir / "error.log");
  EXPECT_NE(text.find("[panic] Kaputt im Speicherthread\n  Thread: trvn-window-state\n  Location: "),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("  Backtrace:\n"), std::string::npos);
  EXPECT_EQ(count_entries(text), 1);  // the abort that follows is not logged again
}

TEST(PanicHookDeathTest, FatalSignalIsLogged) {
  GTEST_FLAG_SET(death_test_style, "fast");
  testing::TempDir dir;
  // The child must really die of SIGSEGV: after logging, the hook may not swallow the signal or
  // turn it into a normal exit.
  EXPECT_EXIT(crash_in_named_thread(dir.path(), true), ::testing::KilledBySignal(SIGSEGV), "");
  std::string text = read_all(dir / "error.log");
  EXPECT_NE(text.find("[panic] Fatales Signal SIGSEGV"), std::string::npos) << text;
  EXPECT_NE(text.find("  Thread: trvn-window-state\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace trevanto::app

namespace trevanto::app {
namespace {

// A returned text stands for a failed opening and gives its reason, which the command must pass
// on.
class FailingOpener : public HeadlessApp {
 public:
  std::optional<std::string> open_with_default_app(const std::string&) override { return "kein Programm"; }
};

TEST(ErrorLogCommandsInProcess, OpenerFailureIsReported) {
  testing::TempDir dir;
  // Sets up the log of the test process itself, which is why BeforeInitWritesToStandardError
  // checks for an existing one.
  init_error_log(dir / "error.log", dir.path());
  Dispatcher dispatcher;
  register_error_log_commands(dispatcher);
  FailingOpener app;
  auto outcome = call_and_wait(dispatcher, app, "open_error_log", Json::object());
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.text, "Fehlerprotokoll konnte nicht geöffnet werden: kein Programm");
}

}  // namespace
}  // namespace trevanto::app
