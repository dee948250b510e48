/*
 * Checks how macro names turn into file names and how the macro commands list, save, delete,
 * import and export the files behind them. The name table calls sanitize_macro_name directly; the
 * other tests send JSON arguments through the harness and compare both the answer and the bytes on
 * disk. The fixture gives every test its own harness, and the macros folder does not exist until a
 * command or the test creates it, so tests that place files there by hand create it first. Listing
 * is not a pure read, since it writes an example when it finds no macro.
 */
#include "macros/macro_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

#include "db/cache_db_harness.h"
#include "macros/engine.h"
#include "support/temp_dir.h"
#include "util/error.h"

namespace trevanto::macros {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Binary mode keeps the bytes as given, which the invalid UTF-8 and byte order mark cases need.
// The parent folder must exist, as a failed open is not reported.
void write(const fs::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
}

// A missing file reads as an empty string, so compare against text that is not empty.
std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Puts a rejection into the same column as a result. The "! " prefix cannot be mistaken for a
// stem, because '!' is itself replaced by '_'.
std::string name_answer(const std::string& name) {
  try {
    return sanitize_macro_name(name);
  } catch (const Error& error) {
    return std::string("! ") + error.text();
  }
}

TEST(MacroNames, Table) {
  struct Case {
    const char* name;
    const char* stem;
  };
  // "../x" becomes ".._x" once the slash is replaced, and losing its outer dots leaves "_x"; the
  // inner dots of "a..b" stay and make it invalid. Outer spaces go before the outer dots, so ". x
  // ." keeps the spaces that the dots had enclosed. The extension is removed as .lua or .LUA but
  // not as .Lua. Letters and digits of other scripts are kept.
  const Case cases[] = {
      {"  Mein Makro!  ", "Mein Makro_"},
      {"../x", "_x"},
      {"a..b", "! Ungültiger Makroname."},
      {"...", "! Ungültiger Makroname."},
      {"   ", "! Bitte einen Makronamen eingeben."},
      {" .lua ", "! Bitte einen Makronamen eingeben."},
      {"Tour.lua", "Tour"},
      {"Tour.LUA", "Tour"},
      {"Tour.Lua", "Tour.Lua"},
      {"Liste: Nord/Süd", "Liste_ Nord_Süd"},
      {"a\tb\nc", "a_b_c"},
      {"Ⅻ ٣ 日本", "Ⅻ ٣ 日本"},
      {". x .", " x "},
      {"/", "_"},
      {"..", "! Ungültiger Makroname."},
  };
  for (const Case& c : cases) EXPECT_EQ(name_answer(c.name), c.stem) << c.name;
}

class MacroFiles : public ::testing::Test {
 protected:
  fs::path macros() { return harness.dir.path() / "macros"; }
  nlohmann::ordered_json ok(const std::string& name, json args = json::object()) {
    return harness.ok(name, std::move(args));
  }
  // Returns the error text and records a test failure if the command succeeds.
  std::string err(const std::string& name, json args) {
    auto outcome = harness.call(name, std::move(args));
    EXPECT_FALSE(outcome.ok) << outcome.text;
    return outcome.text;
  }
  // Goes through list_macros, so calling it on a folder without macros also writes the example
  // file.
  std::vector<std::string> listed_names() {
    std::vector<std::string> names;
    for (const auto& file : ok("list_macros")) names.push_back(file["name"]);
    return names;
  }

  testing::CacheDbHarness harness{false};
};

TEST_F(MacroFiles, EmptyFolderListsTheWrittenExample) {
  auto listed = ok("list_macros");
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["name"], "Beispiel_Makro");
  EXPECT_EQ(listed[0]["code"], std::string(example_macro_code()));
  EXPECT_EQ(read(macros() / "Beispiel_Makro.lua"), std::string(example_macro_code()));
  // The answer is ordered JSON, so this compares the order of the keys as well as their names.
  std::vector<std::string> keys;
  for (auto& [key, value] : listed[0].items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"name", "path", "code", "updatedAt"}));
}

TEST_F(MacroFiles, OtherFilesDoNotCountAndAnUnlistedExampleIsNotOverwritten) {
  fs::create_directories(macros());
  write(macros() / "notes.txt", "x");
  // The byte ff cannot occur in UTF-8, so this file is not listed. Neither are the text file and
  // the folder named like a macro, which leaves the listing empty and brings in the example.
  write(macros() / "bad.lua", "\xff\xfe");
  fs::create_directory(macros() / "dir.lua");
  EXPECT_EQ(listed_names(), (std::vector<std::string>{"Beispiel_Makro"}));

  fs::remove(macros() / "Beispiel_Makro.lua");
  // Now the example's own name is taken by an unreadable file. The listing stays empty, and the
  // user's bytes must survive.
  write(macros() / "Beispiel_Makro.lua", "\xff kaputt");
  EXPECT_TRUE(ok("list_macros").empty());
  EXPECT_EQ(read(macros() / "Beispiel_Makro.lua"), "\xff kaputt");
}

TEST_F(MacroFiles, ListingIsSortedByLowerCaseAndFollowsLinks) {
  fs::create_directories(macros());
  write(macros() / "b.lua", "b");
  write(macros() / "A.LUA", "A");
  write(macros() / "a_2.lua", "a2");
  write(harness.dir.path() / "outside.lua", "drüben");
  // A link is listed under its own name, not its target's, and one whose target is missing is left
  // out. Sorting ignores case, so A comes before a_2 and b, and the extension .LUA counts too.
  fs::create_symlink(harness.dir.path() / "outside.lua", macros() / "Ölung.lua");
  fs::create_symlink(harness.dir.path() / "missing.lua", macros() / "dangling.lua");
  EXPECT_EQ(listed_names(), (std::vector<std::string>{"A", "a_2", "b", "Ölung"}));
}

TEST_F(MacroFiles, SaveReadsBackTheStoredStem) {
  auto before = std::chrono::system_clock::now();
  auto saved = ok("save_macro", {{"name", "Liste: Nord/Süd.lua"}, {"code", "print('x')"}});
  EXPECT_EQ(saved["name"], "Liste_ Nord_Süd");
  EXPECT_EQ(saved["code"], "print('x')");
  EXPECT_EQ(read(macros() / "Liste_ Nord_Süd.lua"), "print('x')");
  // updatedAt is in whole seconds, so the start time is cut down to seconds as well. The two extra
  // seconds leave room for a slow run.
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(before.time_since_epoch()).count();
  EXPECT_GE(saved["updatedAt"].get<std::int64_t>(), seconds);
  EXPECT_LE(saved["updatedAt"].get<std::int64_t>(), seconds + 2);

  EXPECT_EQ(err("save_macro", {{"name", "  "}, {"code", ""}}), "Bitte einen Makronamen eingeben.");
  EXPECT_EQ(err("save_macro", {{"name", "a..b"}, {"code", ""}}), "Ungültiger Makroname.");
  // A missing argument is reported by its name.
  EXPECT_NE(err("save_macro", {{"name", "x"}}).find("code"), std::string::npos);
}

TEST_F(MacroFiles, SaveReplacesALinkInsteadOfWritingThroughIt) {
  fs::create_directories(macros());
  write(harness.dir.path() / "target.txt", "bleibt");
  // Opening the path for writing would follow the link and overwrite target.txt. The save must put
  // a regular file in the link's place.
  fs::create_symlink(harness.dir.path() / "target.txt", macros() / "link.lua");
  ok("save_macro", {{"name", "link"}, {"code", "neu"}});
  EXPECT_EQ(read(harness.dir.path() / "target.txt"), "bleibt");
  EXPECT_FALSE(fs::is_symlink(macros() / "link.lua"));
  EXPECT_EQ(read(macros() / "link.lua"), "neu");
}

TEST_F(MacroFiles, DeleteRemovesOnlyTheFileAndMissingIsFine) {
  ok("save_macro", {{"name", "weg"}, {"code", "x"}});
  // The name passes through the same clean-up as for saving, so the extension makes no difference.
  // Deleting a macro that does not exist gives the same null answer.
  EXPECT_TRUE(ok("delete_macro", {{"name", "weg.lua"}}).is_null());
  EXPECT_FALSE(fs::exists(macros() / "weg.lua"));
  EXPECT_TRUE(ok("delete_macro", {{"name", "gibtsnicht"}}).is_null());
  EXPECT_EQ(err("delete_macro", {{"name", "..."}}), "Ungültiger Makroname.");
  write(harness.dir.path() / "keep.lua", "keep");
  // Deleting a link removes the link and leaves the file it points to.
  fs::create_symlink(harness.dir.path() / "keep.lua", macros() / "linked.lua");
  ok("delete_macro", {{"name", "linked"}});
  EXPECT_EQ(read(harness.dir.path() / "keep.lua"), "keep");
}

TEST_F(MacroFiles, ImportFindsFreeNamesStripsTheBomAndStopsAtAFailure) {
  fs::create_directories(harness.dir.path() / "one");
  fs::create_directories(harness.dir.path() / "two");
  write(harness.dir.path() / "one" / "Tour.lua", "\xEF\xBB\xBFprint(1)");
  write(harness.dir.path() / "two" / "Tour.lua", "print(2)");
  write(harness.dir.path() / "two" / "???.lua", "print(3)");
  // Tour is now taken, so the two imported files of that name become Tour_2 and Tour_3 and the
  // saved one keeps its text. The byte order mark is dropped from the copy, not from the source.
  ok("save_macro", {{"name", "Tour"}, {"code", "alt"}});
  auto imported = ok("import_macro_files", {{"paths",
                                             {(harness.dir.path() / "one" / "Tour.lua").string(),
                                              (harness.dir.path() / "two" / "Tour.lua").string(),
                                              (harness.dir.path() / "two" / "???.lua").string()}}});
  ASSERT_EQ(imported.size(), 3u);
  EXPECT_EQ(imported[0]["name"], "Tour_2");
  EXPECT_EQ(imported[0]["code"], "print(1)");
  EXPECT_EQ(imported[1]["name"], "Tour_3");
  EXPECT_EQ(imported[2]["name"], "___");
  EXPECT_EQ(read(macros() / "Tour.lua"), "alt");
  EXPECT_EQ(read(harness.dir.path() / "one" / "Tour.lua"), "\xEF\xBB\xBFprint(1)");

  // The stem of "...lua" is "..", which is no valid macro name, so the import uses its fallback
  // name.
  write(harness.dir.path() / "...lua", "x");
  imported = ok("import_macro_files", {{"paths", {(harness.dir.path() / "...lua").string()}}});
  EXPECT_EQ(imported[0]["name"], "Importiertes_Makro");

  std::string missing = (harness.dir.path() / "fehlt.lua").string();
  // Files are imported in order and not undone: the first is already stored as Tour_4 when the
  // second cannot be read.
  std::string text =
      err("import_macro_files", {{"paths", {(harness.dir.path() / "two" / "Tour.lua").string(), missing}}});
  EXPECT_EQ(text, "Makro-Datei '" + missing + "' konnte nicht gelesen werden: No such file or directory");
  EXPECT_TRUE(fs::exists(macros() / "Tour_4.lua"));
  EXPECT_EQ(err("import_macro_files", {{"paths", json::array()}}),
            "Keine Makro-Dateien zum Importieren ausgewählt.");
}

TEST_F(MacroFiles, ExportAddsTheExtensionOnlyToANameWithoutOne) {
  struct Case {
    const char* name;
    const char* written;
  };
  // A leading dot does not start an extension, so .hidden gets .lua added. "dot." ends in a dot,
  // which counts as an extension, and stays as it is.
  const Case cases[] = {
      {"plain", "plain.lua"}, {".hidden", ".hidden.lua"}, {"notes.txt", "notes.txt"}, {"dot.", "dot."}};
  for (const Case& c : cases) {
    std::string path = (harness.dir.path() / c.name).string();
    auto answer = ok("export_macro_file", {{"path", path}, {"code", "print(9)"}});
    EXPECT_EQ(answer, (harness.dir.path() / c.written).string()) << c.name;
    EXPECT_EQ(read(harness.dir.path() / c.written), "print(9)") << c.name;
  }
  // Export writes to the given path alone and does not create the macros folder.
  EXPECT_FALSE(fs::exists(macros()));
  // The folder "nope" does not exist, and export reports this instead of creating it.
  std::string text =
      err("export_macro_file", {{"path", (harness.dir.path() / "nope" / "x").string()}, {"code", ""}});
  EXPECT_EQ(text.rfind("Makro konnte nicht exportiert werden: ", 0), 0u) << text;
}

TEST_F(MacroFiles, ExamplesAreFixedTextsThatCompile) {
  EXPECT_EQ(ok("get_example_macro_code"), std::string(example_macro_code()));
  EXPECT_EQ(ok("get_gui_example_macro_code"), std::string(gui_example_macro_code()));
  for (std::string_view code : {example_macro_code(), gui_example_macro_code()}) {
    // Compiles: running stops at the first call of a data function that this engine lacks.
    Engine engine;
    // The bare engine has no data functions, so a script that compiles must fail by calling a nil
    // value, while a syntax error would stop it before its first line runs.
    auto failure = engine.run(code);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message.find("syntax"), std::string::npos) << failure->message;
    EXPECT_NE(failure->message.find("attempt to call a nil value"), std::string::npos) << failure->message;
  }
  EXPECT_NE(example_macro_code().find("\"★ Top-Cache: \""), std::string::npos);
  EXPECT_NE(gui_example_macro_code().find("alert(\"Ergebnis\", summary)"), std::string::npos);
}

}  // namespace
}  // namespace trevanto::macros
