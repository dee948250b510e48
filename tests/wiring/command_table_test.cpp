// The page's command table (ui/src/lib/commands.ts) and the dispatcher's commands (as trevanto-cmd lists
// them) name the same commands, less the explicit lists below.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace trevanto {
namespace {

constexpr const char* kPageTable = "ui/src/lib/commands.ts";
constexpr const char* kThisFile = "tests/wiring/command_table_test.cpp";

// Keys of the page's table whose back-end command is not built yet.
const std::set<std::string> kNotBuiltYet = {};

// Back-end commands the page does not call yet (no key in the page's table).
const std::set<std::string> kNotInPageTableYet = {
    "save_pq_housekeeping_settings",
};

// The keys at the top level of `export interface Commands { ... }`.
std::set<std::string> page_command_names() {
  std::ifstream in(std::string(TREVANTO_SOURCE_DIR) + "/" + kPageTable);
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string text = ss.str();
  const std::string opening = "export interface Commands {";
  std::size_t pos = text.find(opening);
  if (pos == std::string::npos) return {};
  pos += opening.size();
  std::set<std::string> names;
  int depth = 0;
  bool line_start = true;
  for (; pos < text.size(); ++pos) {
    char c = text[pos];
    if (c == '/' && pos + 1 < text.size() && text[pos + 1] == '/') {  // a comment to the end of the line
      pos = text.find('\n', pos);
      if (pos == std::string::npos) break;
      line_start = true;
      continue;
    }
    if (c == '{') ++depth;
    if (c == '}' && depth-- == 0) break;
    if (c == '\n') {
      line_start = true;
      continue;
    }
    if (line_start && depth == 0 && (std::isalpha(static_cast<unsigned char>(c)) || c == '_')) {
      std::size_t end = pos;
      while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_'))
        ++end;
      std::size_t colon = end;
      if (colon < text.size() && text[colon] == '?') ++colon;
      if (colon < text.size() && text[colon] == ':') names.insert(text.substr(pos, end - pos));
      pos = end - 1;
    }
    if (c != ' ' && c != '\t') line_start = false;
  }
  return names;
}

std::set<std::string> dispatcher_command_names() {
  std::set<std::string> names;
  FILE* pipe = ::popen(TREVANTO_CMD_PATH " --list-commands", "r");
  if (!pipe) return names;
  char line[256];
  while (std::fgets(line, sizeof line, pipe)) {
    std::string name(line);
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
    if (!name.empty()) names.insert(name);
  }
  EXPECT_EQ(::pclose(pipe), 0) << "trevanto-cmd --list-commands failed";
  return names;
}

TEST(CommandTable, PageAndDispatcherNameTheSameCommands) {
  const std::set<std::string> page = page_command_names();
  const std::set<std::string> backend = dispatcher_command_names();
  ASSERT_GT(page.size(), 10u) << "no command keys read from " << kPageTable;
  ASSERT_GT(backend.size(), 10u) << "no command names listed by trevanto-cmd --list-commands";

  for (const std::string& name : page) {
    if (backend.contains(name) || kNotBuiltYet.contains(name)) continue;
    ADD_FAILURE() << "command `" << name << "` is a key of " << kPageTable
                  << " but the dispatcher does not register it: register it (src/wiring/commands.cpp), or "
                     "add it to kNotBuiltYet in "
                  << kThisFile;
  }
  for (const std::string& name : backend) {
    if (page.contains(name) || kNotInPageTableYet.contains(name)) continue;
    ADD_FAILURE() << "command `" << name << "` is registered by the dispatcher but is not a key of "
                  << kPageTable << ": add it there with its argument and answer types, or add it to "
                  << "kNotInPageTableYet in " << kThisFile;
  }
  for (const std::string& name : kNotBuiltYet) {
    if (backend.contains(name))
      ADD_FAILURE() << "command `" << name << "` is registered now: remove it from kNotBuiltYet in "
                    << kThisFile;
    if (!page.contains(name))
      ADD_FAILURE() << "command `" << name << "` is listed in kNotBuiltYet in " << kThisFile
                    << " but is no key of " << kPageTable << ": remove it from the list";
  }
  for (const std::string& name : kNotInPageTableYet) {
    if (page.contains(name))
      ADD_FAILURE() << "command `" << name << "` is a key of " << kPageTable
                    << " now: remove it from kNotInPageTableYet in " << kThisFile;
    if (!backend.contains(name))
      ADD_FAILURE() << "command `" << name << "` is listed in kNotInPageTableYet in " << kThisFile
                    << " but the dispatcher does not register it: remove it from the list";
  }
}

}  // namespace
}  // namespace trevanto
