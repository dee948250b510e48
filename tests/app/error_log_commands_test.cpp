// The four error-log commands through the real trevanto-cmd binary.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/cmd_session.h"

namespace trevanto::testing {
namespace {

// Binary mode brings the bytes in unchanged, so the length of the result can be compared with the
// reported sizeBytes. A file that cannot be opened gives an empty string, not an error.
std::string read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The steps build on each other within one session: no log yet, then two entries, then clearing,
// then bad arguments. Moving a step changes what later ones find.
TEST(ErrorLogCommands, Scenario) {
  CmdSession s;
  auto log_path = s.data_dir() / "error.log";

  auto info = s.call("get_error_log_info");
  ASSERT_TRUE(info.ok) << info.error();
  // Both sides are dumped from sorted objects, so this compares content but not key order.
  // InfoAnswersKeysInOrder covers the order.
  EXPECT_EQ(info.value.dump(), nlohmann::json::parse(R"({"path": ")" + log_path.string() +
                                                     R"(", "exists": false, "sizeBytes": 0})")
                                   .dump());

  // open_error_log without a log opens the data folder.
  auto opened = s.call("open_error_log");
  ASSERT_TRUE(opened.ok) << opened.error();
  EXPECT_TRUE(opened.value.is_null());

  auto logged = s.call("log_frontend_error", {{"source", "window.error"},
                                              {"message", "  Uncaught TypeError: x is undefined \n"},
                                              {"details", "at f (app.js:1:2)\nat g (app.js:3:4)\n"}});
  ASSERT_TRUE(logged.ok) << logged.error();
  EXPECT_TRUE(logged.value.is_null());
  // The same message without details right after: suppressed. A blank message: nothing.
  s.call(
      "log_frontend_error",
      {{"source", "console.error"}, {"message", "Uncaught TypeError: x is undefined"}, {"details", nullptr}});
  // Leaving details out must count the same as sending null: both calls repeat the trimmed first
  // message, and neither adds a line.
  s.call("log_frontend_error",
         {{"source", "console.error"}, {"message", "Uncaught TypeError: x is undefined"}});
  s.call("log_frontend_error", {{"source", "ui.toast"}, {"message", "   "}});
  // An empty source is shown as "app". The CRLF becomes one line break, and the second line of a
  // message gets no indent, unlike details.
  s.call("log_frontend_error", {{"source", ""}, {"message", "Zweiter\r\nFehler"}});

  std::string text = read_all(log_path);
  std::istringstream lines(text);
  std::vector<std::string> got;
  for (std::string line; std::getline(lines, line);) got.push_back(line);
  // Three lines come from the first entry (head and two detail lines) and two from
  // "Zweiter\r\nFehler". The assert stops the test before the fixed indexes below could run past
  // the end.
  ASSERT_EQ(got.size(), 5u) << text;
  EXPECT_EQ(got[0].substr(0, 1), "[");
  // The binary stamps entries with the real time, so the first 26 characters are skipped: two
  // brackets around a stamp of 24 characters.
  EXPECT_EQ(got[0].substr(26),
            " [ERROR] [v0.4.20-alpha | linux] [window.error] Uncaught TypeError: x is undefined");
  EXPECT_EQ(got[1], "  at f (app.js:1:2)");
  EXPECT_EQ(got[2], "  at g (app.js:3:4)");
  EXPECT_EQ(got[3].substr(26), " [ERROR] [v0.4.20-alpha | linux] [app] Zweiter");
  EXPECT_EQ(got[4], "Fehler");

  info = s.call("get_error_log_info");
  EXPECT_EQ(info.value["exists"], true);
  EXPECT_EQ(info.value["sizeBytes"], text.size());
  EXPECT_EQ(info.value["path"], log_path.string());

  opened = s.call("open_error_log");
  EXPECT_TRUE(opened.ok);

  // No rotation happens here, so the older generation is planted by hand to see that clearing
  // removes it too.
  std::ofstream(s.data_dir() / "error.log.1") << "older";
  auto cleared = s.call("clear_error_log");
  ASSERT_TRUE(cleared.ok) << cleared.error();
  EXPECT_TRUE(cleared.value.is_null());
  EXPECT_FALSE(std::filesystem::exists(log_path));
  EXPECT_FALSE(std::filesystem::exists(s.data_dir() / "error.log.1"));
  EXPECT_TRUE(s.call("clear_error_log").ok);  // nothing there: fine

  // After clearing, the last message is forgotten.
  s.call("log_frontend_error", {{"source", "x"}, {"message", "Zweiter\r\nFehler"}});
  // This is the message that was written last before clearing. Had it been remembered, a quick
  // repeat would be suppressed and no file would appear.
  EXPECT_TRUE(std::filesystem::exists(log_path));

  // Missing or ill-typed arguments are refused with the argument and the command named.
  auto bad = s.call("log_frontend_error", {{"source", "x"}});
  EXPECT_FALSE(bad.ok);
  EXPECT_NE(bad.error().find("message"), std::string::npos) << bad.error();
  EXPECT_NE(bad.error().find("log_frontend_error"), std::string::npos) << bad.error();
  bad = s.call("log_frontend_error", {{"source", "x"}, {"message", "m"}, {"details", 5}});
  EXPECT_FALSE(bad.ok);
  EXPECT_NE(bad.error().find("details"), std::string::npos) << bad.error();

  s.close();
  std::string err = s.stderr_text();
  // The first open came before any entry and named the folder; the second came after and named the
  // log file.
  EXPECT_NE(err.find("opened: " + s.data_dir().string() + "\n"), std::string::npos) << err;
  EXPECT_NE(err.find("opened: " + log_path.string() + "\n"), std::string::npos) << err;
}

TEST(ErrorLogCommands, InfoAnswersKeysInOrder) {
  // CmdSession parses answers into sorted objects; read the wire text directly.
  TempDir xdg;
  // The shell feeds one request line to the binary's standard input and drops standard error, so
  // the pipe carries only the answer.
  std::string command = "echo '{\"cmd\": \"get_error_log_info\"}' | XDG_DATA_HOME='" + xdg.path().string() +
                        "' " TREVANTO_CMD_PATH " 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char buffer[4096];
  std::string out;
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  ::pclose(pipe);
  EXPECT_EQ(out, "{\"ok\":{\"path\":\"" + (xdg.path() / "com.trevanto.app" / "error.log").string() +
                     "\",\"exists\":false,\"sizeBytes\":0}}\n");
}

}  // namespace
}  // namespace trevanto::testing
