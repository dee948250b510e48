// The page's macro editor data against the real Lua host: the highlighted built-ins are exactly the globals a
// run sees, and the new-macro templates and every reference snippet compile.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "db/cache_db_harness.h"
#include "macros/engine.h"
#include "macros/macro_run.h"

namespace trevanto::macros {
namespace {

nlohmann::json read_page_json(const std::string& relative) {
  std::ifstream in(std::string(TREVANTO_SOURCE_DIR) + "/ui/src/features/macros/" + relative);
  std::stringstream ss;
  ss << in.rdbuf();
  return nlohmann::json::parse(ss.str());
}

std::set<std::string> json_names(const nlohmann::json& list) {
  std::set<std::string> names;
  for (const auto& name : list) names.insert(name.get<std::string>());
  return names;
}

TEST(MacroEditorLists, BuiltinsAreTheGlobalsOfARun) {
  const auto lists = read_page_json("luaBuiltins.json");
  const auto builtins = json_names(lists.at("builtins"));
  ASSERT_EQ(builtins.size(), lists.at("builtins").size()) << "a name is listed twice";

  testing::CacheDbHarness harness;
  MacroRunInputs inputs;
  inputs.code =
      "local names = {}\n"
      "for k in pairs(_G) do names[#names + 1] = k end\n"
      "table.sort(names)\n"
      "for _, n in ipairs(names) do print(n) end\n";
  MacroRunEnvironment env;
  env.db_path = harness.db_path;
  std::vector<std::string> registrations;
  env.extra_functions = [&](Engine& engine, const RunCaptures&) {
    registrations = engine.registration_names();
  };
  const auto result = execute_macro(inputs, env);
  ASSERT_TRUE(result.success) << result.error.value_or("");

  const std::set<std::string> globals(result.output.begin(), result.output.end());
  for (const auto& name : globals) EXPECT_TRUE(builtins.contains(name)) << "global not highlighted: " << name;
  for (const auto& name : builtins)
    EXPECT_TRUE(globals.contains(name)) << "highlighted but no global: " << name;
  ASSERT_FALSE(registrations.empty());
  for (const auto& name : registrations) EXPECT_TRUE(builtins.contains(name)) << name;
  for (const char* name : {"each", "null", "string", "math", "os", "print"})
    EXPECT_TRUE(builtins.contains(name)) << name;
}

TEST(MacroEditorLists, KeywordsAreLuasReservedWords) {
  const auto keywords = json_names(read_page_json("luaBuiltins.json").at("keywords"));
  EXPECT_EQ(keywords.size(), 22u);
  // A reserved word cannot be assigned to; every other name can.
  Engine engine;
  for (const auto& word : keywords) EXPECT_TRUE(engine.run("local " + word + " = 1").has_value()) << word;
  EXPECT_FALSE(engine.run("local continue = 1").has_value());
}

// Compiles `code` in the sandbox of a run without running it.
std::optional<ScriptFailure> compile_only(const std::string& code) {
  std::string level = "=";
  while (code.find("]" + level + "]") != std::string::npos) level += "=";
  Engine engine;
  return engine.run("local f, err = load([" + level + "[" + code + "]" + level +
                    "])\nif not f then error(err, 0) end");
}

TEST(MacroEditorLists, TemplatesAndSnippetsCompile) {
  const auto templates = read_page_json("template.json");
  for (const char* lang : {"de", "en"}) {
    const auto code = templates.at(lang).get<std::string>();
    EXPECT_FALSE(compile_only(code).has_value()) << lang;
    EXPECT_TRUE(code.ends_with("end\n")) << lang;
  }

  const auto reference = read_page_json("reference.json");
  ASSERT_EQ(reference.at("sections").size(), 10u);
  int items = 0;
  int snippets = 0;
  for (const auto& section : reference.at("sections")) {
    for (const auto& item : section.at("items")) {
      ++items;
      if (!item.contains("snippet")) continue;
      const auto& snippet = item.at("snippet");
      std::vector<std::string> texts;
      if (snippet.is_string())
        texts.push_back(snippet.get<std::string>());
      else
        texts = {snippet.at("de").get<std::string>(), snippet.at("en").get<std::string>()};
      ++snippets;
      for (const auto& text : texts) {
        auto failure = compile_only(text);
        EXPECT_FALSE(failure.has_value()) << text << "\n" << (failure ? failure->message : "");
      }
    }
  }
  EXPECT_EQ(items, 96);
  EXPECT_EQ(snippets, 83);
  // the compile check itself rejects broken code
  EXPECT_TRUE(compile_only("for c in each(x) do").has_value());
}

}  // namespace
}  // namespace trevanto::macros
