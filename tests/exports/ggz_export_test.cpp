/*
 * Tests the GGZ export at three levels: how caches are split into runs, the exact text of the
 * index, and the whole export_ggz_file command on a test database. The command tests read the
 * finished archive back, turn its last entry into IndexedFile values with a small text scanner,
 * and hold those against the data entries. So offsets, lengths and checksums in the index are
 * proved on the unpacked bytes, not on what the writer believes it wrote.
 */
#include "exports/ggz_export.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "db/cache_db_harness.h"
#include "exports/export_records.h"
#include "exports/export_seed.h"
#include "exports/export_test_support.h"
#include "exports/gpx_writer.h"
#include "exports/zip_reading.h"

namespace trevanto::exports {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The text between <tag> and </tag> from `pos` on; advances `pos` past it.
std::string take(const std::string& text, const std::string& tag, std::size_t& pos) {
  const std::string open = "<" + tag + ">";
  const auto start = text.find(open, pos);
  // A missing tag gives "?" and leaves `pos` alone. For a numeric field std::stoull then throws on
  // the "?", so a lost element fails the test instead of reading as 0.
  if (start == std::string::npos) return "?";
  const auto end = text.find("</" + tag + ">", start);
  pos = end;
  return text.substr(start + open.size(), end - start - open.size());
}

// One <gch> of the index. The strings stay XML-escaped as found; `pos` and `len` count bytes in
// the uncompressed data file.
struct IndexedCache {
  std::string file, code, name;
  std::uint64_t pos = 0, len = 0;
};

struct IndexedFile {
  std::string name;
  std::string crc;
  std::vector<IndexedCache> caches;
};

// Scans forward only, so the take() calls must follow the order of the elements in the index: name
// before crc, and code, name, file_pos, file_len within a cache.
std::vector<IndexedFile> parse_index(const std::string& index) {
  std::vector<IndexedFile> out;
  std::size_t pos = 0;
  while ((pos = index.find("  <file>", pos)) != std::string::npos) {
    IndexedFile f;
    const auto file_end = index.find("  </file>", pos);
    f.name = take(index, "name", pos);
    f.crc = take(index, "crc", pos);
    // The caches get their own cursor, bounded by `file_end`; without that bound the first file
    // would also collect the caches of the files after it.
    std::size_t g = pos;
    while ((g = index.find("<gch>", g)) != std::string::npos && g < file_end) {
      IndexedCache c;
      c.code = take(index, "code", g);
      c.name = take(index, "name", g);
      c.pos = std::stoull(take(index, "file_pos", g));
      c.len = std::stoull(take(index, "file_len", g));
      f.caches.push_back(c);
    }
    out.push_back(std::move(f));
    pos = file_end;
  }
  return out;
}

// CRC-32 from zlib as eight upper-case hex digits with leading zeros, the form the index uses.
std::string crc_hex(const std::string& data) {
  return fmt::format("{:08X}",
                     crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// Every index entry names the exact bytes of its cache's wpt element, and the file's CRC.
void check_index_against_data(const testing::ZipArchiveInfo& zip, const std::vector<IndexedFile>& files) {
  // The data files come first, in index order, and the index is the one extra entry, so entry i
  // belongs to files[i]. A failed ASSERT leaves only this helper; the calling test runs on, marked
  // as failed.
  ASSERT_EQ(zip.entries.size(), files.size() + 1);
  for (std::size_t i = 0; i < files.size(); ++i) {
    const auto& entry = zip.entries[i];
    EXPECT_EQ(entry.name, "data/" + files[i].name);
    // The CRC is compared with the one in the archive's header and again with one computed from
    // the unpacked data.
    EXPECT_EQ(files[i].crc, fmt::format("{:08X}", entry.info.crc));
    EXPECT_EQ(files[i].crc, crc_hex(entry.data));
    for (const auto& c : files[i].caches) {
      // Must come before substr, which would quietly shorten a range that runs past the end and so
      // hide a wrong length.
      ASSERT_LE(c.pos + c.len, entry.data.size());
      const std::string wpt = entry.data.substr(c.pos, c.len);
      // rfind from position 0 can match only at the start, so this is a prefix test. The range
      // includes the indentation before the element and the line break after it.
      EXPECT_EQ(wpt.rfind("  <wpt lat=", 0), 0u) << c.code;
      EXPECT_TRUE(wpt.ends_with("  </wpt>\r\n")) << c.code;
      EXPECT_EQ(std::count(wpt.begin(), wpt.end(), '\n') > 0, true);
      // The element's own "<wpt" sits at offset 2, behind two spaces. Searching from 3 skips it,
      // so a hit means the range reaches into another element.
      EXPECT_EQ(wpt.find("<wpt", 3), std::string::npos) << c.code;
      EXPECT_NE(wpt.find("<name>" + c.code + "</name>"), std::string::npos) << c.code;
    }
  }
}

// An empty record weighs 2048, so 501 of them come to 1,026,048, far below the weight limit; here
// the count of 500 ends the run. The second argument is the index at which the run starts.
TEST(GgzChunking, RunsByCountAndWeight) {
  std::vector<db::FullCacheRecord> caches(501);
  EXPECT_EQ(ggz_cache_weight(caches[0]), 2048u);
  EXPECT_EQ(ggz_run_length(caches, 0), 500u);
  EXPECT_EQ(ggz_run_length(caches, 500), 1u);
  // Exactly 500 caches still fit in one run.
  caches.resize(500);
  EXPECT_EQ(ggz_run_length(caches, 0), 500u);

  // A first cache of weight 3,500,000 stands alone; a total of 3,499,999 still takes the next one.
  std::vector<db::FullCacheRecord> heavy(3);
  // Each byte of the description adds 1 to the base of 2048: 3,497,952 + 2048 = 3,500,000.
  heavy[0].cache.long_description = std::string(3'500'000 - 2048, 'x');
  EXPECT_EQ(ggz_cache_weight(heavy[0]), 3'500'000u);
  EXPECT_EQ(ggz_run_length(heavy, 0), 1u);
  // The sum is tested before the next cache is added, not after. At 3,499,999 the run is still
  // open and takes a cache of 5,002,048, ending at 8,502,047; a run may therefore go well over the
  // limit.
  heavy[0].cache.long_description = std::string(3'499'999 - 2048, 'x');
  heavy[1].cache.long_description = std::string(5'000'000, 'y');
  EXPECT_EQ(ggz_run_length(heavy, 0), 2u);  // 3,499,999 takes the large one, then the run ends
  EXPECT_EQ(ggz_run_length(heavy, 2), 1u);

  // Logs count by number even when they are empty: three add 1200, or 400 each, which makes 3251
  // in all.
  db::FullCacheRecord logs;
  logs.logs.resize(3);
  logs.cache.short_description = "abc";
  EXPECT_EQ(ggz_cache_weight(logs), 2048u + 3 + 1200);
}

// Compares the complete text, so a change to element order, indentation, number format or the CRLF
// line ends shows up here.
TEST(GgzIndex, EmptyAndRatings) {
  EXPECT_EQ(build_ggz_index({}),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
            "<ggz xmlns=\"http://www.garmin.com/xmlschemas/GgzIndex/v1\">\r\n"
            "  <time>2026-01-01T00:00:00Z</time>\r\n</ggz>\r\n");
  // 0xABC has to appear padded, as 00000ABC.
  GgzFileEntry f{"caches_001.gpx", 0xABC, {}};
  GgzCacheEntry g;
  g.code = "GC1";
  g.name = "A & <B>";
  g.cache_type = "Traditional Cache";
  g.lat = -33.5;
  // Whole numbers show the fixed decimals: 151 becomes 151.000000, and the terrain of 2 becomes
  // 2.0.
  g.lon = 151;
  g.file_pos = 10;
  g.file_len = 20;
  g.difficulty = 2.5;
  g.terrain = 2;
  // push_back stores a copy, so the later changes to `g` touch only the second entry. The first
  // shows an empty <container> and no <found> element at all.
  f.caches.push_back(g);
  g.found = true;
  g.container = "Small";
  f.caches.push_back(g);
  EXPECT_EQ(
      build_ggz_index({f}),
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
      "<ggz xmlns=\"http://www.garmin.com/xmlschemas/GgzIndex/v1\">\r\n"
      "  <time>2026-01-01T00:00:00Z</time>\r\n"
      "  <file>\r\n    <name>caches_001.gpx</name>\r\n    <crc>00000ABC</crc>\r\n"
      "    <time>2026-01-01T00:00:00Z</time>\r\n"
      "    <gch>\r\n      <code>GC1</code>\r\n      <name>A &amp; &lt;B&gt;</name>\r\n"
      "      <type>Traditional Cache</type>\r\n      <lat>-33.500000</lat>\r\n      <lon>151.000000</lon>\r\n"
      "      <file_pos>10</file_pos>\r\n      <file_len>20</file_len>\r\n      <ratings>\r\n"
      "        <awesomeness>3.0</awesomeness>\r\n        <difficulty>2.5</difficulty>\r\n"
      "        <terrain>2.0</terrain>\r\n        <container></container>\r\n      </ratings>\r\n"
      "    </gch>\r\n"
      "    <gch>\r\n      <code>GC1</code>\r\n      <name>A &amp; &lt;B&gt;</name>\r\n"
      "      <type>Traditional Cache</type>\r\n      <lat>-33.500000</lat>\r\n      <lon>151.000000</lon>\r\n"
      "      <file_pos>10</file_pos>\r\n      <file_len>20</file_len>\r\n      <ratings>\r\n"
      "        <awesomeness>3.0</awesomeness>\r\n        <difficulty>2.5</difficulty>\r\n"
      "        <terrain>2.0</terrain>\r\n        <container>Small</container>\r\n      </ratings>\r\n"
      "      <found>true</found>\r\n    </gch>\r\n"
      "  </file>\r\n</ggz>\r\n");
}

class GgzCommand : public ::testing::Test {
 protected:
  // Goes through the command by name with JSON arguments, so argument handling and the result text
  // are tested along with the archive.
  app::Outcome export_ggz(const fs::path& path, const std::vector<std::string>& codes) {
    return h.call("export_ggz_file", {{"path", path.string()}, {"gcCodes", codes}});
  }
  testing::CacheDbHarness h;
};

TEST_F(GgzCommand, SeedArchiveMatchesItsIndex) {
  h.exec(testing::kExportSeed);
  // Puts characters that need escaping into a name, which also makes its byte length in the file
  // differ from its length in the database.
  h.exec("UPDATE caches SET name = 'A & <B> \"c\"' WHERE gc_code = 'GCB2'");
  // The path has no extension and names a subfolder, so the export has to add ".ggz". The unknown
  // code is skipped without an error: four codes asked for, three caches reported.
  auto outcome = export_ggz(h.dir / "sub" / "archive", {"GCA1", "GCMISSING", "GCB2", "GCC3"});
  ASSERT_TRUE(outcome.ok) << outcome.text;
  const fs::path path = h.dir / "sub" / "archive.ggz";
  EXPECT_EQ(outcome.text, R"({"path":)" + json(path.string()).dump() +
                              R"(,"cachesExported":3,"waypointsExported":4,"logsExported":3})");
  const auto zip = testing::read_zip(path);
  ASSERT_EQ(zip.entries.size(), 2u);
  EXPECT_EQ(zip.entries[1].name, "index/com/garmin/geocaches/v0/index.xml");
  for (const auto& e : zip.entries) {
    EXPECT_EQ(e.info.compression_method, 8u);
    // The high word 0x21 is 1 << 5 for January plus day 1, with year 0 standing for 1980. A fixed
    // date keeps the archive independent of the clock.
    EXPECT_EQ(e.info.dosDate, 0x00210000u);
    EXPECT_EQ(e.info.external_fa, 0u);
  }
  const std::string& data = zip.entries[0].data;
  EXPECT_NE(data.find("<name>Trevanto GGZ caches_001.gpx</name>"), std::string::npos);
  // Waypoints come after every cache of the file.
  EXPECT_LT(data.rfind("<groundspeak:cache "), data.find("<name>PKA1</name>"));
  const auto files = parse_index(zip.entries[1].data);
  ASSERT_EQ(files.size(), 1u);
  ASSERT_EQ(files[0].caches.size(), 3u);
  // parse_index does not unescape, hence the entities. Index 1 is GCB2 because the order of the
  // request is kept after the unknown code drops out.
  EXPECT_EQ(files[0].caches[1].name, "A &amp; &lt;B&gt; &quot;c&quot;");
  check_index_against_data(zip, files);
  EXPECT_NE(zip.entries[1].data.find("<difficulty>1.0</difficulty>"), std::string::npos);  // GCB2 has none
  // Equal counts of both characters show that no line ends in a bare LF.
  EXPECT_EQ(std::count(zip.entries[1].data.begin(), zip.entries[1].data.end(), '\n'),
            std::count(zip.entries[1].data.begin(), zip.entries[1].data.end(), '\r'));

  // Validators: the index is well-formed, the data file passes the GPX and cache schemas.
  testing::write_file_bytes(h.dir / "index.xml", zip.entries[1].data);
  testing::write_file_bytes(h.dir / "data.gpx", data);
  // Needs xmllint installed; it exits with a nonzero status when the XML is not well-formed.
  auto run = testing::run_command("xmllint --noout " + testing::shell_quote((h.dir / "index.xml").string()));
  EXPECT_EQ(run.status, 0) << run.output;
  run = testing::validate_gpx(h.dir / "data.gpx");
  EXPECT_EQ(run.status, 0) << run.output;
}

TEST_F(GgzCommand, FiveHundredAndOneCaches) {
  // Builds 501 rows in SQL. The divisor is 1000.0 because SQLite would cut i / 1000 down to a
  // whole number.
  h.exec(R"(WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 501)
            INSERT INTO caches (gc_code, name, cache_type, container, lat, lon, available, archived, found)
            SELECT printf('GC%04d', i), printf('Cache %d', i), 'Traditional Cache', 'Small',
                   45 + i / 1000.0, 7 + i / 1000.0, 1, 0, i % 2 FROM n)");
  std::vector<std::string> codes;
  for (int i = 1; i <= 501; ++i) codes.push_back(fmt::format("GC{:04}", i));
  // The given ".zip" extension is kept; the content is the same kind of archive.
  ASSERT_TRUE(export_ggz(h.dir / "five.zip", codes).ok);
  auto zip = testing::read_zip(h.dir / "five.zip");
  auto files = parse_index(zip.entries.back().data);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].name, "caches_001.gpx");
  EXPECT_EQ(files[0].caches.size(), 500u);
  EXPECT_EQ(files[1].name, "caches_002.gpx");
  ASSERT_EQ(files[1].caches.size(), 1u);
  EXPECT_EQ(files[1].caches[0].code, "GC0501");
  check_index_against_data(zip, files);
  // The bounds cover only the caches of their own file. The second file holds just number 501, at
  // 45 + 0.501, so minimum and maximum are equal.
  EXPECT_NE(zip.entries[1].data.find("<bounds minlat=\"45.501000\" minlon=\"7.501000\" maxlat=\"45.501000\""),
            std::string::npos);

  // One code fewer gives exactly 500, which must not open a second, empty file.
  codes.pop_back();
  ASSERT_TRUE(export_ggz(h.dir / "five.ggz", codes).ok);
  zip = testing::read_zip(h.dir / "five.ggz");
  files = parse_index(zip.entries.back().data);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].caches.size(), 500u);
  check_index_against_data(zip, files);
}

TEST_F(GgzCommand, HeavyFirstCacheStandsAlone) {
  // hex() turns every zero byte into "00", and replace() turns that into "ab": 2 x 1,748,976 =
  // 3,497,952 characters, which with the base of 2048 reaches 3,500,000.
  h.exec(R"(INSERT INTO caches (gc_code, name, cache_type, container, lat, lon, long_description)
            VALUES ('GCBIG', 'Big', 'Multi-cache', 'Large', 1, 2, replace(hex(zeroblob(1748976)), '00', 'ab')),
                   ('GCS1', 'S1', 'Traditional Cache', '', 3, 4, NULL),
                   ('GCS2', 'S2', 'Traditional Cache', '', 5, 6, NULL))");
  ASSERT_TRUE(export_ggz(h.dir / "big", {"GCBIG", "GCS1", "GCS2"}).ok);
  const auto zip = testing::read_zip(h.dir / "big.ggz");
  const auto files = parse_index(zip.entries.back().data);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].caches.size(), 1u);
  EXPECT_EQ(files[1].caches.size(), 2u);
  check_index_against_data(zip, files);
}

TEST_F(GgzCommand, EmptyAndErrors) {
  // Codes that match nothing are no error: the archive is written with an index that lists no
  // files.
  auto outcome = export_ggz(h.dir / "none", {"GCNOPE"});
  ASSERT_TRUE(outcome.ok) << outcome.text;
  const auto zip = testing::read_zip(h.dir / "none.ggz");
  ASSERT_EQ(zip.entries.size(), 1u);
  EXPECT_EQ(zip.entries[0].data, build_ggz_index({}));

  // An empty list of codes, unlike unknown codes, is refused before a file is made.
  EXPECT_EQ(export_ggz(h.dir / "x", {}).text, "Keine Caches zum Exportieren vorhanden.");
  EXPECT_FALSE(fs::exists(h.dir / "x.ggz"));
  fs::create_directories(h.dir / "dir.ggz");
  EXPECT_EQ(export_ggz(h.dir / "dir.ggz", {"GCNOPE"}).text,
            "GGZ-Datei '" + (h.dir / "dir.ggz").string() + "' konnte nicht erstellt werden: Is a directory");
}

}  // namespace
}  // namespace trevanto::exports
