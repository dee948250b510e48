/*
 * Builds small ZIP archives in a temporary directory, extracts their GPX files and checks both the
 * returned list and what lies on disk. Each successful extraction with files gets a new folder
 * below base, and the result lists the files in import order with their archive name and their
 * written path. The tests cover which entries are taken, how names are made unique and kept inside
 * the folder, and the limits on size and count. After a failure base must be missing or empty. The
 * name helpers for cleaning and ordering are tested directly at the end.
 */
#include "import/zip_extract.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <map>
#include <sstream>

#include "support/temp_dir.h"
#include "support/zip_builder.h"
#include "util/error.h"

namespace trevanto::import {
namespace {

namespace fs = std::filesystem;
using testing::ZipEntry;

// Binary mode matters because archives are read with it too. A file that cannot be opened gives an
// empty string.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Returns an empty string when the extraction succeeds, so checks for an expected beginning then
// fail.
std::string extraction_error(const fs::path& archive, const fs::path& base) {
  try {
    extract_gpx_from_zip(archive, base);
  } catch (const Error& e) {
    return e.text();
  }
  return "";
}

class ZipExtractTest : public ::testing::Test {
 protected:
  // The counter gives each archive in a test its own name, a1.zip, a2.zip and so on, so a later
  // one does not replace an earlier one.
  fs::path zip(const std::vector<ZipEntry>& entries) {
    const auto path = dir / ("a" + std::to_string(++count_) + ".zip");
    testing::write_zip(path, entries);
    return path;
  }
  testing::TempDir dir;
  // Its initializer uses dir, which must therefore be declared before it. The directory is not
  // created here; tests for leftovers accept both a missing and an empty base.
  fs::path base = dir / "base";

 private:
  int count_ = 0;
};

TEST_F(ZipExtractTest, SkipsFoldersOtherFilesMacEntriesAndResourceForks) {
  // The entries are, in order, a folder, another file type, a __MACOSX folder at the top and one
  // further down, two "._" files, and a name that consists of blanks after its folder.
  const auto archive = zip({{"folder/", ""},
                            {"notes.txt", "x"},
                            {"__MACOSX/a.gpx", "x"},
                            {"sub/__MACOSX/b.gpx", "x"},
                            {"._c.gpx", "x"},
                            {"sub/._d.gpx", "x"},
                            {"sub/  ", "x"}});
  const auto result = extract_gpx_from_zip(archive, base);
  // An archive without GPX files is no error: the list is empty, no folder is named and none is
  // left behind.
  EXPECT_TRUE(result.files.empty());
  EXPECT_TRUE(result.folder.empty());
  EXPECT_TRUE(!fs::exists(base) || fs::is_empty(base));
}

TEST_F(ZipExtractTest, NestedFoldersBackslashesAndBlanks) {
  // A backslash separates folders just like a slash, blanks around the name are dropped, and the
  // extension matches in capitals. The folders of the archive are not recreated.
  const auto archive = zip({{"Export\\Caches.GPX", "one"}, {"deep/er/folder/ Tour.gpx ", "two"}});
  const auto result = extract_gpx_from_zip(archive, base);
  ASSERT_EQ(result.files.size(), 2u);
  EXPECT_EQ(result.files[0].name, "Caches.GPX");
  EXPECT_EQ(result.files[0].path, result.folder / "Caches.GPX");
  EXPECT_EQ(read_file(result.files[0].path), "one");
  EXPECT_EQ(result.files[1].name, "Tour.gpx");
  EXPECT_EQ(result.files[1].path, result.folder / "Tour.gpx");
  EXPECT_EQ(result.folder.parent_path(), base);
  EXPECT_TRUE(result.folder.filename().string().starts_with("zip_"));
  struct stat st {};
  ASSERT_EQ(::stat(result.folder.c_str(), &st), 0);
  // The mask leaves just the permission bits. The folder is open to its owner and to nobody else.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(ZipExtractTest, NameCollisionsNeverOverwrite) {
  // Index 2's second choice "2_caches.gpx" is taken by entry 1, so it gets a third name.
  const auto archive =
      zip({{"a/caches.gpx", "A"}, {"2_caches.gpx", "B"}, {"b/caches.gpx", "C"}, {"c/caches.gpx", "D"}});
  const auto result = extract_gpx_from_zip(archive, base);
  ASSERT_EQ(result.files.size(), 4u);
  std::map<std::string, std::string> written;
  // Collects the contents by the name on disk, because the order of the result follows the names
  // in the archive.
  for (const auto& f : result.files) written[f.path.filename().string()] = read_file(f.path);
  EXPECT_EQ(written["caches.gpx"], "A");
  EXPECT_EQ(written["2_caches.gpx"], "B");
  // The prefix comes from the entry's index. For index 2, "caches.gpx" and "2_caches.gpx" are both
  // taken, so the prefix is added once more; index 3 succeeds with its first prefix.
  EXPECT_EQ(written["2_2_caches.gpx"], "C");
  EXPECT_EQ(written["3_caches.gpx"], "D");
  EXPECT_EQ(result.files[0].name, "2_caches.gpx");  // sorted by name; equal names keep the archive order
  EXPECT_EQ(result.files[1].name, "caches.gpx");
  // The three entries called caches.gpx keep that as their name although their paths differ, so
  // contents must be read through path. They appear in archive order: A, C, D.
  EXPECT_EQ(read_file(result.files[1].path), "A");
  EXPECT_EQ(read_file(result.files[3].path), "D");
}

TEST_F(ZipExtractTest, DotDotEntriesStayInsideTheFolder) {
  // The extraction folder lies two levels below dir, so "../../evil.gpx" taken literally would
  // land in dir itself. The entry ".." is no GPX file, which leaves three results.
  const auto archive =
      zip({{"../../evil.gpx", "1"}, {"..\\..\\evil2.gpx", "2"}, {"..", "3"}, {"a/../..gpx", "4"}});
  const auto result = extract_gpx_from_zip(archive, base);
  ASSERT_EQ(result.files.size(), 3u);
  for (const auto& f : result.files) EXPECT_EQ(f.path.parent_path(), result.folder) << f.path;
  EXPECT_FALSE(fs::exists(dir / "evil.gpx"));
  EXPECT_FALSE(fs::exists(base / "evil.gpx"));
  EXPECT_FALSE(fs::exists(dir.path().parent_path() / "evil.gpx"));
}

TEST_F(ZipExtractTest, MainFilesBeforeWaypointFiles) {
  // Waypoint files come last whatever their first letter, and case is ignored within both groups:
  // a.gpx precedes B.gpx even though capitals sort first by byte value.
  const auto archive = zip({{"B.gpx", ""}, {"a_wpts.gpx", ""}, {"a.gpx", ""}, {"C-WPTS.GPX", ""}});
  const auto result = extract_gpx_from_zip(archive, base);
  std::vector<std::string> names;
  for (const auto& f : result.files) names.push_back(f.name);
  EXPECT_EQ(names, (std::vector<std::string>{"a.gpx", "B.gpx", "a_wpts.gpx", "C-WPTS.GPX"}));
}

TEST_F(ZipExtractTest, EncryptedEntryFailsTheWholeExtractionAndLeavesNoFolder) {
  // The encrypted entry is a text file that would not be extracted anyway, yet it makes the whole
  // archive fail, including the readable a.gpx.
  const auto archive = zip({{"a.gpx", "x"}, {"secret.txt", "y", std::string("pw")}});
  const auto error = extraction_error(archive, base);
  EXPECT_TRUE(error.starts_with("ZIP-Eintrag konnte nicht gelesen werden: ")) << error;
  EXPECT_TRUE(!fs::exists(base) || fs::is_empty(base));
}

TEST_F(ZipExtractTest, UnreadableArchives) {
  EXPECT_TRUE(extraction_error(dir / "missing.zip", base)
                  .starts_with("ZIP-Datei konnte nicht geöffnet werden: No such file"));
  std::ofstream(dir / "junk.zip") << "this is not a zip archive at all";
  EXPECT_TRUE(extraction_error(dir / "junk.zip", base).starts_with("Ungültiges ZIP-Archiv: "));
  // A damaged deflate stream: flip bytes inside the compressed data.
  auto archive = zip({{"a.gpx", std::string(5000, 'x') + "unique tail of the file to make it compress"}});
  auto bytes = read_file(archive);
  // The local header is 30 bytes plus 5 for "a.gpx", so without an extra field the data starts at
  // 35 and offset 40 is inside it. XOR with a non-zero value changes every byte touched.
  for (std::size_t i = 40; i < 60; ++i) bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
  std::ofstream(archive, std::ios::binary) << bytes;
  const auto error = extraction_error(archive, base);
  // Depending on where the damage is noticed, either the unpacking or the reading of the entry
  // reports it, so both beginnings are accepted.
  EXPECT_TRUE(error.starts_with("Entpacken fehlgeschlagen: ") ||
              error.starts_with("ZIP-Eintrag konnte nicht gelesen werden: "))
      << error;
  EXPECT_TRUE(!fs::exists(base) || fs::is_empty(base));
}

TEST_F(ZipExtractTest, SizeLimitPerFile) {
  // The limit is lowered here; the default is 256 MiB.
  const auto archive = zip({{"a.gpx", std::string(100, 'a')}, {"b.gpx", std::string(1000, 'b')}});
  // A file of exactly the limit is allowed: b.gpx has 1000 bytes and passes here, but fails with
  // 999 below.
  const auto ok = extract_gpx_from_zip(archive, base, 1000);
  EXPECT_EQ(ok.files.size(), 2u);
  EXPECT_EQ(fs::file_size(ok.files[1].path), 1000u);
  // Clears the folder of the successful run, so that the final check sees what the failing run
  // leaves.
  fs::remove_all(base);
  try {
    extract_gpx_from_zip(archive, base, 999);
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.text()), "GPX-Datei im ZIP-Archiv überschreitet die maximale Größe.");
  }
  EXPECT_TRUE(!fs::exists(base) || fs::is_empty(base));  // a.gpx, written before, is gone with its folder
  EXPECT_EQ(kMaxExtractedGpxBytes, 268435456u);
}

// Twelve entries that declare 255 MiB each (a small archive): refused before anything is written.
TEST_F(ZipExtractTest, DeclaredTotalOverTheCapIsRefusedBeforeWriting) {
  // Each declared size stays below the 256 MiB allowed per file, so the sum must cause the
  // refusal: 12 times 255 is 3060 MiB against 1024. The real content is just "<gpx/>", which keeps
  // the archive under 10000 bytes.
  std::vector<ZipEntry> entries;
  for (int i = 0; i < 12; ++i)
    entries.push_back({"part" + std::to_string(i) + ".gpx", "<gpx/>", std::nullopt, 255ull << 20});
  const auto archive = zip(entries);
  EXPECT_LT(fs::file_size(archive), 10000u);
  EXPECT_EQ(extraction_error(archive, base),
            "ZIP-Archiv '" + archive.filename().string() +
                "' ist zu groß: die GPX-Dateien darin ergeben entpackt mehr als 1024 MiB.");
  EXPECT_FALSE(fs::exists(base) && !fs::is_empty(base));
}

// What is written counts too (a lowered cap here): the folder goes with the files written before.
TEST_F(ZipExtractTest, WrittenTotalAndEntryCountCaps) {
  // The two files add up to 1200 bytes. With a cap of 1000 the first still fits and the second
  // goes over it, while a cap of exactly 1200 lets both through.
  const auto archive = zip({{"a.gpx", std::string(600, 'a')}, {"b.gpx", std::string(600, 'b')}});
  try {
    extract_gpx_from_zip(archive, base, kMaxExtractedGpxBytes, 1000);
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.text()).find("ist zu groß"), std::string::npos) << e.text();
  }
  EXPECT_TRUE(!fs::exists(base) || fs::is_empty(base));
  EXPECT_EQ(extract_gpx_from_zip(archive, base, kMaxExtractedGpxBytes, 1200).files.size(), 2u);
  try {
    // The last argument allows a single entry, and the archive has two.
    extract_gpx_from_zip(archive, base, kMaxExtractedGpxBytes, kMaxExtractedTotalBytes, 1);
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.text()),
              "ZIP-Archiv '" + archive.filename().string() + "' hat zu viele Einträge: mehr als 1.");
  }
  EXPECT_EQ(kMaxExtractedTotalBytes, 1073741824u);
  EXPECT_EQ(kMaxZipEntries, 10000u);
}

// An entry name longer than a file name may be is shortened, keeping ".gpx" and whole characters.
TEST_F(ZipExtractTest, OverlongNamesAreShortened) {
  // 300 letters, two bytes for "ü" and four for the extension make 306 bytes, more than the 255
  // that common file systems allow.
  const std::string long_name = std::string(300, 'x') + "ü.gpx";
  // Two entries share the long name, so the one that has to be renamed must also stay within 255
  // bytes.
  const auto archive = zip({{long_name, "<gpx/>"}, {"dir/" + long_name, "<gpx/>"}, {"ok.gpx", "<gpx/>"}});
  const auto result = extract_gpx_from_zip(archive, base);
  ASSERT_EQ(result.files.size(), 3u);
  for (const auto& file : result.files) {
    const std::string written = file.path.filename().string();
    EXPECT_LE(written.size(), 255u);
    EXPECT_TRUE(written.ends_with(".gpx")) << written;
    EXPECT_EQ(read_file(file.path), "<gpx/>");
  }
  EXPECT_EQ(result.files[0].name, "ok.gpx");
  // The reported name stays complete; only the name on disk is shortened.
  EXPECT_EQ(result.files[1].name, long_name);
  EXPECT_EQ(result.files[2].name, long_name);
}

TEST_F(ZipExtractTest, TwoExtractionsGetTwoFolders) {
  const auto archive = zip({{"a.gpx", "x"}});
  const auto first = extract_gpx_from_zip(archive, base);
  const auto second = extract_gpx_from_zip(archive, base);
  // The second run must neither reuse nor clear the first folder, so both files still exist.
  EXPECT_NE(first.folder, second.folder);
  EXPECT_TRUE(fs::exists(first.files[0].path));
  EXPECT_TRUE(fs::exists(second.files[0].path));
}

TEST(ZipNames, SanitizeFileName) {
  EXPECT_EQ(sanitize_file_name("Meine Caches?.gpx", "gpx"), "Meine Caches_.gpx");
  EXPECT_EQ(sanitize_file_name(" a:b.gpx ", "gpx"), "a_b.gpx");
  EXPECT_EQ(sanitize_file_name("...", "gpx"), "download.gpx");
  // Control characters become underscores, one per character: 01, 7F and U+0085, whose two bytes
  // C2 85 give one underscore.
  EXPECT_EQ(sanitize_file_name("a\x01\x7F\xC2\x85z.gpx", "gpx"), "a___z.gpx");
  // The extension argument is not appended to a name that lacks it; it serves for the replacement
  // name, as in "download.gpx" for a name of dots alone.
  EXPECT_EQ(sanitize_file_name("a/b\\c|d\"e*f<g>h", "zip"), "a_b_c_d_e_f_g_h");
  // E2 80 83 is an em space. Blanks and dots are removed from both ends even where they are mixed.
  EXPECT_EQ(sanitize_file_name("\xE2\x80\x83..x..\xE2\x80\x83", "gpx"), "x");
}

TEST(ZipNames, WaypointFilesAndOrder) {
  // The marker needs a separator before it, so a file called just "wpts.gpx" is a main file. It
  // must also stand at the end of the name, which rules out "x-wpts.gpx.zip".
  EXPECT_FALSE(is_waypoints_gpx("wpts.gpx"));
  EXPECT_TRUE(is_waypoints_gpx("x-wpts.gpx"));
  EXPECT_TRUE(is_waypoints_gpx("123_WPTS.GPX"));
  EXPECT_FALSE(is_waypoints_gpx("x-wpts.gpx.zip"));
  // Being a waypoint file weighs more than the alphabet: "a-wpts.gpx" sorts after "b.gpx".
  EXPECT_LT(gpx_file_order("b.gpx", "a-wpts.gpx"), 0);
  EXPECT_LT(gpx_file_order("a.gpx", "B.gpx"), 0);
  EXPECT_LT(gpx_file_order("a.gpx", "a.gpx1"), 0);
  // Names that differ only in case compare as equal, so their order is not decided by this
  // function.
  EXPECT_EQ(gpx_file_order("A.gpx", "a.GPX"), 0);
}

}  // namespace
}  // namespace trevanto::import
