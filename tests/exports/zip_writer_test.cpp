// Archives deflated in parallel blocks: every reader (unzip, Python's zipfile, minizip, our importer)
// opens them and gets the same entries and bytes.
#include "exports/zip_writer.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zlib.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <optional>
#include <random>

#include "db/cache_db_harness.h"
#include "exports/export_test_support.h"
#include "exports/zip_reading.h"
#include "import/zip_extract.h"
#include "util/atomic_file.h"

namespace trevanto::exports {
namespace {

namespace fs = std::filesystem;
using testing::read_file_bytes;
using testing::run_command;
using testing::shell_quote;

// Text that compresses like a listing, with a little noise so that blocks differ.
std::string sample_text(std::size_t bytes, unsigned seed) {
  std::mt19937 rng(seed);
  static constexpr const char* kWords[] = {
      "Dose", "Wald",   "Logbuch", "&amp;", "Stage 2", "N 47° 12.345", "\xc3\xa4\xc3\xb6\xc3\xbc",
      "<p>",  "</p>\n", "TFTC"};
  std::string out;
  out.reserve(bytes + 32);
  while (out.size() < bytes) {
    out += kWords[rng() % std::size(kWords)];
    out.push_back(rng() % 7 == 0 ? static_cast<char>('a' + rng() % 26) : ' ');
  }
  out.resize(bytes);
  return out;
}

struct Entry {
  std::string name;
  std::string data;
  std::vector<std::size_t> pieces;  // the sizes of the writes, the rest in one last write
};

void write_archive(const fs::path& path, const std::vector<Entry>& entries) {
  std::string error;
  auto zip = ZipWriter::create(path, {.unix_permissions = true}, error);
  ASSERT_TRUE(zip) << error;
  for (const Entry& entry : entries) {
    ASSERT_TRUE(zip->open_entry(entry.name, error)) << error;
    std::string_view rest = entry.data;
    for (std::size_t piece : entry.pieces) {
      const std::string_view part = rest.substr(0, piece);
      ASSERT_TRUE(zip->write(part, error)) << error;
      rest.remove_prefix(part.size());
    }
    ASSERT_TRUE(zip->write(rest, error)) << error;
  }
  ASSERT_TRUE(zip->finish(error)) << error;
}

// Python's zipfile: the archive tests clean, and each entry's name, size and CRC-32 of the bytes it reads.
std::string python_listing(const fs::path& archive) {
  auto run = run_command(
      "/usr/bin/python3 -c 'import sys, zipfile, zlib\n"
      "z = zipfile.ZipFile(sys.argv[1])\n"
      "assert z.testzip() is None\n"
      "for i in z.infolist():\n"
      "    d = z.read(i)\n"
      "    print(i.filename, len(d), zlib.crc32(d), i.compress_type)' " +
      shell_quote(archive.string()));
  EXPECT_EQ(run.status, 0) << run.output;
  return run.output;
}

std::string expected_listing(const std::vector<Entry>& entries) {
  std::string out;
  for (const Entry& e : entries)
    out += fmt::format(
        "{} {} {} 8\n", e.name, e.data.size(),
        crc32(0L, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size())));
  return out;
}

// `count` caches "GCZ1"… with long HTML listings; answers their codes.
nlohmann::json add_long_listings(testing::CacheDbHarness& db, int count) {
  db.exec(fmt::format(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {}) "
      "INSERT INTO caches (gc_code, name, cache_type, lat, lon, long_description, long_description_html) "
      "SELECT 'GCZ' || i, 'Cache ' || i, 'Traditional Cache', 47 + i / 10000.0, 8 + i / 5000.0, "
      "'<p>' || replace(hex(randomblob(900)), '0', ' Dose ') || '</p>', 1 FROM n",
      count));
  nlohmann::json codes = nlohmann::json::array();
  for (int i = 1; i <= count; ++i) codes.push_back("GCZ" + std::to_string(i));
  return codes;
}

// Our reader (minizip), Info-ZIP's unzip and Python's zipfile get `entries` from the archive, each
// deflated, without a data descriptor.
void expect_every_reader_gets(const fs::path& archive, const std::vector<Entry>& entries) {
  const auto zip = testing::read_zip(archive);
  ASSERT_EQ(zip.entries.size(), entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(entries[i].name);
    EXPECT_EQ(zip.entries[i].name, entries[i].name);
    EXPECT_TRUE(zip.entries[i].data == entries[i].data);
    EXPECT_EQ(zip.entries[i].info.compression_method, static_cast<uLong>(Z_DEFLATED));
    EXPECT_EQ(zip.entries[i].info.flag & 0x7, 0u);
  }
  auto tested = run_command("unzip -tq " + shell_quote(archive.string()));
  EXPECT_EQ(tested.status, 0) << tested.output;
  const fs::path out = archive.parent_path() / (archive.filename().string() + ".unzipped");
  auto extracted =
      run_command("unzip -q " + shell_quote(archive.string()) + " -d " + shell_quote(out.string()));
  ASSERT_EQ(extracted.status, 0) << extracted.output;
  for (const Entry& e : entries) EXPECT_TRUE(read_file_bytes(out / e.name) == e.data) << e.name;
  EXPECT_EQ(python_listing(archive), expected_listing(entries));
}

// Pieces of random sizes from 1 to `largest` bytes that add up to at most `total`.
std::vector<std::size_t> random_pieces(std::size_t total, std::size_t largest, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<std::size_t> pieces;
  for (std::size_t sum = 0;;) {
    const std::size_t piece = 1 + rng() % largest;
    if (sum + piece > total) return pieces;
    pieces.push_back(piece);
    sum += piece;
  }
}

std::size_t thread_count() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& task : fs::directory_iterator("/proc/self/task")) ++n;
  return n;
}

// The names in a folder.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ParallelZip, EveryReaderGetsTheSameEntriesAndBytes) {
  testing::TempDir dir;
  const fs::path archive = dir / "parallel.zip";
  // Many blocks written at once; writes that cross block ends in odd places; a short entry and an empty
  // one, which stay one plain deflate stream; an entry of exactly two blocks.
  const std::vector<Entry> entries = {
      {"big.gpx", sample_text(9'500'000, 1), {}},
      {"pieces.txt", sample_text(3'300'000, 2), {1, 700'000, 1'048'575, 2, 1'048'576, 333}},
      {"short.txt", sample_text(5000, 3), {100, 100}},
      {"empty.txt", "", {}},
      {"two_blocks.bin", sample_text(2u << 20, 4), {}},
  };
  write_archive(archive, entries);
  expect_every_reader_gets(archive, entries);

  const auto zip = testing::read_zip(archive);
  // Within one block the stream is exactly that of one deflate pass at level 6; over many blocks the
  // size stays within a few per mille of it.
  EXPECT_EQ(zip.entries[2].info.compressed_size, testing::deflated_size_level6(entries[2].data));
  EXPECT_EQ(zip.entries[3].info.compressed_size, testing::deflated_size_level6(entries[3].data));
  const double one_pass = static_cast<double>(testing::deflated_size_level6(entries[0].data));
  EXPECT_LT(static_cast<double>(zip.entries[0].info.compressed_size), one_pass * 1.005);
}

// Blocks of many entries are under way at once, whatever the sizes of the writes: writes of a few bytes
// that cross block ends, entries of exactly one block and one byte more, runs of small entries written in
// small pieces with empty entries between them, and archives of empty entries alone.
TEST(ParallelZip, ManySmallWritesAndEntriesReadBackTheSame) {
  testing::TempDir dir;
  std::vector<Entry> small_files;
  for (unsigned i = 0; i < 24; ++i) {
    small_files.push_back({fmt::format("data/caches_{:03}.gpx", i), sample_text(1'300'000 + 7919 * i, 10 + i),
                           std::vector<std::size_t>(300, 4096)});
    if (i % 8 == 0) small_files.push_back({fmt::format("empty_{}.txt", i), "", {}});
  }
  const struct {
    const char* name;
    std::vector<Entry> entries;
  } archives[] = {
      {"random_pieces.zip",
       {{"pieces.gpx", sample_text(3'500'000, 5), random_pieces(3'500'000, 9000, 5)},
        {"one_block.txt", sample_text(1u << 20, 6), random_pieces(1u << 20, 700, 6)},
        {"one_block_and_a_byte.txt", sample_text((1u << 20) + 1, 7),
         std::vector<std::size_t>(1u << 10, 1u << 10)},
        {"bytes.txt", sample_text(70'000, 8), std::vector<std::size_t>(70'000, 1)}}},
      {"many_entries.zip", small_files},
      {"empty_entries.zip", {{"a.txt", "", {}}, {"b.txt", "", {0, 0}}, {"c.txt", "", {}}}},
  };
  for (const auto& [name, entries] : archives) {
    SCOPED_TRACE(name);
    write_archive(dir / name, entries);
    expect_every_reader_gets(dir / name, entries);
  }
}

// Sets the largest file this process may write, SIGXFSZ ignored, until the end of the scope.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    saved_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, saved_handler_);
  }

 private:
  rlimit saved_{};
  void (*saved_handler_)(int) = nullptr;
};

// A failure of the file in the middle of an entry while blocks are under way, and an archive given up
// before it is finished: the call answers the system's message (and every later call the same), the
// writer's threads are joined, no temporary file is left and the archive it was to replace is unchanged.
TEST(ParallelZip, AFailureOrAnAbandonedArchiveLeavesNothingAndNoThread) {
  testing::TempDir dir;
  const fs::path target = dir / "export.zip";
  const std::string old_archive = "the archive before";
  { std::ofstream(target, std::ios::binary) << old_archive; }
  const std::string text = sample_text(40u << 20, 9);
  const std::size_t threads_before = thread_count();
  for (const bool fail_midway : {true, false}) {
    SCOPED_TRACE(fail_midway ? "file too large" : "given up");
    {
      std::optional<FileSizeLimit> limit;
      if (fail_midway) limit.emplace(2u << 20);
      std::string error;
      auto zip = ZipWriter::create(target, {}, error);
      ASSERT_TRUE(zip) << error;
      ASSERT_TRUE(zip->open_entry("caches.gpx", error)) << error;
      bool failed = false;
      for (std::string_view rest = text; !rest.empty() && !failed;
           rest.remove_prefix(std::min<std::size_t>(rest.size(), 65536)))
        failed = !zip->write(rest.substr(0, 65536), error);
      if (fail_midway) {
        if (!failed) failed = !zip->finish(error);
        ASSERT_TRUE(failed);
        EXPECT_EQ(error, util::errno_text(EFBIG));
        EXPECT_EQ(thread_count(), threads_before);
        std::string later;
        EXPECT_FALSE(zip->close_entry(later));
        EXPECT_EQ(later, error);
        EXPECT_FALSE(zip->finish(later));
        EXPECT_EQ(later, error);
      } else {
        EXPECT_FALSE(failed) << error;
        EXPECT_GT(thread_count(), threads_before) << "blocks are under way";
      }
    }
    EXPECT_EQ(thread_count(), threads_before);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"export.zip"});
    EXPECT_EQ(read_file_bytes(target), old_archive);
  }
}

// A GPX ZIP export of caches with long listings (several blocks): unzip, Python and our importer read
// the same file as the plain export, and the import brings every cache back.
TEST(ParallelZip, GpxExportRoundTripsThroughUnzipPythonAndOurImporter) {
  testing::CacheDbHarness source;
  const nlohmann::json codes = add_long_listings(source, 1500);
  const fs::path plain = source.dir / "plain.gpx", zipped = source.dir / "zipped.zip";
  ASSERT_TRUE(source.call("export_gpx_file", {{"path", plain.string()}, {"gcCodes", codes}}).ok);
  ASSERT_TRUE(
      source.call("export_gpx_file", {{"path", zipped.string()}, {"gcCodes", codes}, {"asZip", true}}).ok);
  const std::string gpx = read_file_bytes(plain);
  ASSERT_GT(gpx.size(), 3u << 20) << "the entry spans several blocks";
  const std::vector<Entry> entries = {{"zipped.gpx", gpx, {}}};

  EXPECT_EQ(run_command("unzip -tq " + shell_quote(zipped.string())).status, 0);
  auto piped = run_command("unzip -p " + shell_quote(zipped.string()) + " zipped.gpx | cmp - " +
                           shell_quote(plain.string()));
  EXPECT_EQ(piped.status, 0) << piped.output;
  EXPECT_EQ(python_listing(zipped), expected_listing(entries));

  const auto extraction = import::extract_gpx_from_zip(zipped, source.dir / "extracted");
  ASSERT_EQ(extraction.files.size(), 1u);
  EXPECT_EQ(extraction.files[0].name, "zipped.gpx");
  EXPECT_TRUE(read_file_bytes(extraction.files[0].path) == gpx);

  testing::CacheDbHarness target;
  auto imported = target.ok("import_gpx_files", {{"paths", {zipped.string()}}});
  EXPECT_EQ(imported["imported"], 1500);
  EXPECT_EQ(imported["totalInDb"], 1500);
  auto same = [&](testing::CacheDbHarness& h) {
    sqlite::Statement s(h.db(),
                        "SELECT group_concat(gc_code || long_description, '|') FROM "
                        "(SELECT gc_code, long_description FROM caches ORDER BY gc_code)");
    return s.step() ? s.column_text(0) : std::string();
  };
  EXPECT_EQ(same(target), same(source));
}

// The other exports that write archives: GGZ (several data files of several blocks each, and the index)
// and KMZ open in unzip and Python's zipfile with the entries and bytes our reader gets; the GGZ's GPX
// files come out of our importer's extraction the same.
TEST(ParallelZip, GgzAndKmzOpenInUnzipPythonAndOurReader) {
  testing::CacheDbHarness source;
  const nlohmann::json codes = add_long_listings(source, 4000);
  struct Export {
    const char* command;
    const char* file;
    nlohmann::json extra;
  };
  const Export exports[] = {{"export_ggz_file", "caches.ggz", nlohmann::json::object()},
                            {"export_kml_file", "caches.kmz", {{"docName", "Caches"}, {"lang", "de"}}}};
  for (const auto& [command, file, extra] : exports) {
    SCOPED_TRACE(command);
    const fs::path archive = source.dir / file;
    nlohmann::json args = extra;
    args["path"] = archive.string();
    args["gcCodes"] = codes;
    const auto outcome = source.call(command, args);
    ASSERT_TRUE(outcome.ok) << outcome.text;

    const auto zip = testing::read_zip(archive);
    ASSERT_FALSE(zip.entries.empty());
    std::vector<Entry> entries;
    std::size_t largest = 0;
    for (const auto& e : zip.entries) {
      entries.push_back({e.name, e.data, {}});
      largest = std::max(largest, e.data.size());
    }
    ASSERT_GT(largest, 1u << 20) << "an entry spans more than one block";
    EXPECT_EQ(python_listing(archive), expected_listing(entries));
    auto tested = run_command("unzip -tq " + shell_quote(archive.string()));
    EXPECT_EQ(tested.status, 0) << tested.output;
    const fs::path out = source.dir / (std::string(file) + ".unzipped");
    auto extracted =
        run_command("unzip -q " + shell_quote(archive.string()) + " -d " + shell_quote(out.string()));
    ASSERT_EQ(extracted.status, 0) << extracted.output;
    for (const Entry& e : entries) EXPECT_TRUE(read_file_bytes(out / e.name) == e.data) << e.name;
  }

  const auto ggz = testing::read_zip(source.dir / "caches.ggz");
  const auto extraction = import::extract_gpx_from_zip(source.dir / "caches.ggz", source.dir / "extracted");
  std::vector<std::string> extracted, written;
  for (const auto& file : extraction.files) extracted.push_back(read_file_bytes(file.path));
  for (const auto& e : ggz.entries)
    if (e.name.ends_with(".gpx")) written.push_back(e.data);
  ASSERT_GE(written.size(), 2u);
  std::sort(extracted.begin(), extracted.end());
  std::sort(written.begin(), written.end());
  EXPECT_TRUE(extracted == written);
}

}  // namespace
}  // namespace trevanto::exports
