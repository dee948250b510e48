// The browser debug log: its line form, the forwarding of failure lines to the error log, a missing folder.
#include "app/browser_log.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "app/error_log.h"
#include "support/temp_dir.h"

namespace trevanto::app {
namespace {

// Writes messages through browser_log and then reads the files back as text. The first test
// compares two files: the debug log, which gets the messages with a time and tag, and the error
// log, which gets just those that look like failures. The second test puts an obstacle in the way
// of the folder and expects a quiet return.
std::string read(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(BrowserLog, LinesAndForwarding) {
  testing::TempDir dir;
  // Must come before the first browser_log call, which is given no error log path of its own.
  init_error_log(dir / "error.log", dir.path());
  BrowserState state;
  state.debug_log_path = dir / "new" / "folder" / "browser_debug.log";  // created on the first line
  const char* messages[] = {"tab=1 page_load loading=true url=https://x/",
                            "zip extract ERROR (a.zip): bad",
                            "Fehlerhafte Seite",
                            "open_new_tab from hook failed: x",
                            "tab=2 download requested url=https://h/error-page.gpx",
                            "line one\nline two"};
  for (const char* m : messages) browser_log(state, m);
  std::string text = read(state.debug_log_path);
  std::regex line(R"(\[\d+\]\[gc-browser\] tab=1 page_load loading=true url=https://x/\n)");
  EXPECT_TRUE(std::regex_search(text, line)) << text;
  // The prefix stands once per message, so the text after an embedded line break follows bare.
  EXPECT_NE(text.find("][gc-browser] line one\nline two\n"), std::string::npos);
  std::string errors = read(dir / "error.log");
  EXPECT_EQ(errors.find("page_load"), std::string::npos);
  EXPECT_NE(errors.find("zip extract ERROR (a.zip): bad"), std::string::npos);
  EXPECT_NE(errors.find("Fehlerhafte Seite"), std::string::npos);
  EXPECT_NE(errors.find("open_new_tab from hook failed: x"), std::string::npos);
  EXPECT_NE(errors.find("error-page.gpx"), std::string::npos);  // the whole message counts
  // Forwarded messages arrive without the debug log's tag.
  EXPECT_EQ(errors.find("[gc-browser]"), std::string::npos);
}

TEST(BrowserLog, UnwritableFolderIsNoFailure) {
  testing::TempDir dir;
  // A plain file takes the place of the parent folder, so the folder cannot be created.
  std::ofstream(dir / "file") << "x";
  BrowserState state;
  state.debug_log_path = dir / "file" / "browser_debug.log";
  browser_log(state, "nothing to write");  // returns normally
  EXPECT_FALSE(std::filesystem::exists(state.debug_log_path));
}

}  // namespace
}  // namespace trevanto::app
