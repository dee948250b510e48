/*
 * Tests the export_gpx_file command on a seeded test database: which files or archive entries it
 * writes, their names, the result text, the progress events and the errors. Expected documents
 * come from the same loader and writer functions the command's output is compared with, so these
 * tests settle where each document goes rather than whether its GPX content is right. A few cases
 * go past the fixture's helper, to leave out an argument or to pass a path that JSON cannot carry.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include "db/cache_db_harness.h"
#include "exports/export_seed.h"
#include "exports/export_test_support.h"
#include "exports/gpx_export.h"
#include "exports/gpx_writer.h"
#include "exports/zip_reading.h"

namespace trevanto::exports {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::read_file_bytes;

// Default codes for the exports and for seed_caches(). Both must use the same order, since the
// files are compared byte for byte.
const std::vector<std::string> kCodes = {"GCA1", "GCB2", "GCC3"};

class GpxExportCommand : public ::testing::Test {
 protected:
  // Runs before each test on that test's own harness, so a test can rely on the seed rows being
  // there.
  void SetUp() override { h.exec(testing::kExportSeed); }

  std::string out(const std::string& name) { return (h.dir / name).string(); }

  // Fills in the codes only when the key is absent, so a test can still pass its own list, even an
  // empty one. A test of the missing key has to call the command directly.
  app::Outcome export_gpx(json args) {
    if (!args.contains("gcCodes")) args["gcCodes"] = kCodes;
    return h.call("export_gpx_file", std::move(args));
  }

  // The documents the writer makes of the seed, to compare files with.
  std::vector<db::FullCacheRecord> seed_caches() {
    db::ProgressReporter reporter(h.app, db::kProgressExport);
    return db::load_full_caches(h.app, kCodes, reporter, "x");
  }

  // Written as text rather than compared as parsed JSON, so that key order and spacing count too.
  // Dumping the path adds the quotes and escapes it needs.
  std::string result_json(const std::string& path, int caches, int waypoints, int logs) {
    return fmt::format(R"({{"path":{},"cachesExported":{},"waypointsExported":{},"logsExported":{}}})",
                       json(path).dump(), caches, waypoints, logs);
  }

  testing::CacheDbHarness h;
};

// One set of flags with what it must lead to: waypoints inside the main document, a second
// document, and the number of waypoints reported.
struct FlagCase {
  json flags;
  bool inline_waypoints;
  bool waypoint_document;
  int waypoints;
};

// Missing and null flags mean the same: waypoints on, in the main document. A separate file moves
// the four waypoints without changing their count, and turning waypoints off wins over asking for
// a separate file.
const FlagCase kFlagCases[] = {
    {json::object(), true, false, 4},
    {{{"includeWaypoints", nullptr}, {"separateWaypointsFile", nullptr}, {"asZip", nullptr}}, true, false, 4},
    {{{"includeWaypoints", true}, {"separateWaypointsFile", false}}, true, false, 4},
    {{{"includeWaypoints", true}, {"separateWaypointsFile", true}}, false, true, 4},
    {{{"includeWaypoints", false}, {"separateWaypointsFile", true}}, false, false, 0},
    {{{"includeWaypoints", false}, {"separateWaypointsFile", false}}, false, false, 0},
};

TEST_F(GpxExportCommand, FlagCombinationsAsPlainFiles) {
  const auto caches = seed_caches();
  int n = 0;
  for (const auto& c : kFlagCases) {
    // A fresh name for each case, so that a file left by an earlier one cannot satisfy or spoil
    // the existence checks.
    const std::string name = "plain" + std::to_string(n++);
    json args = c.flags;
    args["path"] = out(name);
    auto outcome = export_gpx(args);
    ASSERT_TRUE(outcome.ok) << outcome.text;
    EXPECT_EQ(outcome.text, result_json(out(name + ".gpx"), 3, c.waypoints, 3)) << args.dump();
    EXPECT_EQ(read_file_bytes(out(name + ".gpx")), build_gpx_document(caches, c.inline_waypoints).text);
    EXPECT_EQ(fs::exists(out(name + "_wpts.gpx")), c.waypoint_document) << args.dump();
    // The waypoint builder returns a value that can be empty, so it is dereferenced only in cases
    // where waypoints are expected.
    if (c.waypoint_document) {
      EXPECT_EQ(read_file_bytes(out(name + "_wpts.gpx")), build_gpx_waypoints_document(caches)->text);
    }
  }
}

TEST_F(GpxExportCommand, FlagCombinationsZipped) {
  const auto caches = seed_caches();
  int n = 0;
  for (const auto& c : kFlagCases) {
    const std::string name = "zipped" + std::to_string(n++);
    json args = c.flags;
    args["path"] = out(name);
    // Set after copying the flags, so it also replaces the null that one of the cases carries.
    args["asZip"] = true;
    auto outcome = export_gpx(args);
    ASSERT_TRUE(outcome.ok) << outcome.text;
    EXPECT_EQ(outcome.text, result_json(out(name + ".zip"), 3, c.waypoints, 3));
    auto zip = testing::read_zip(out(name + ".zip"));
    ASSERT_EQ(zip.entries.size(), c.waypoint_document ? 2u : 1u) << args.dump();
    // Entries are named after the stem of the archive, without its folder, and the main document
    // comes first.
    EXPECT_EQ(zip.entries[0].name, name + ".gpx");
    EXPECT_EQ(zip.entries[0].data, build_gpx_document(caches, c.inline_waypoints).text);
    if (c.waypoint_document) {
      EXPECT_EQ(zip.entries[1].name, name + "_wpts.gpx");
      EXPECT_EQ(zip.entries[1].data, build_gpx_waypoints_document(caches)->text);
    }
    // The document must exist only inside the archive, not beside it as well.
    EXPECT_FALSE(fs::exists(out(name + ".gpx")));
  }
}

TEST_F(GpxExportCommand, ArchiveHeaders) {
  ASSERT_TRUE(export_gpx({{"path", out("tour")}, {"asZip", true}, {"separateWaypointsFile", true}}).ok);
  // The raw bytes are needed besides the parsed archive to see that it starts directly with a
  // local file header.
  const std::string bytes = read_file_bytes(out("tour.zip"));
  auto zip = testing::read_zip(out("tour.zip"));
  EXPECT_EQ(zip.comment_size, 0u);
  ASSERT_EQ(zip.entries.size(), 2u);
  for (const auto& e : zip.entries) {
    SCOPED_TRACE(e.name);
    EXPECT_EQ(e.info.compression_method, static_cast<uLong>(Z_DEFLATED));
    EXPECT_EQ(e.info.flag & 0x7, 0u);               // not encrypted, normal compression
    EXPECT_EQ(e.info.dosDate, 0x00210000u);         // 1980-01-01 00:00:00
    EXPECT_EQ(e.info.version >> 8, 3u);             // made by Unix
    EXPECT_EQ(e.info.external_fa >> 16, 0100644u);  // regular file rw-r--r--
    EXPECT_EQ(e.info.version_needed, 20u);          // no ZIP64
    EXPECT_TRUE(e.extra.empty());
    // Comparing with the size at level 6 pins the compression level without storing any compressed
    // bytes here.
    EXPECT_EQ(e.info.compressed_size, testing::deflated_size_level6(e.data));
  }
  EXPECT_EQ(bytes.substr(0, 4), std::string("PK\x03\x04", 4));
}

TEST_F(GpxExportCommand, NamesOfFilesAndEntries) {
  // Only the last extension is taken off for the waypoint name, so the ".2024" in the middle
  // stays.
  ASSERT_TRUE(export_gpx({{"path", out("tour.2024.gpx")}, {"separateWaypointsFile", true}}).ok);
  EXPECT_TRUE(fs::exists(out("tour.2024_wpts.gpx")));

  // An extension already given is kept even for an archive: the result is a ZIP called caches.gpx,
  // holding an entry of that same name.
  auto outcome = export_gpx({{"path", out("caches.gpx")}, {"asZip", true}});
  ASSERT_TRUE(outcome.ok);
  EXPECT_EQ(json::parse(outcome.text)["path"], out("caches.gpx"));
  auto zip = testing::read_zip(out("caches.gpx"));
  ASSERT_EQ(zip.entries.size(), 1u);
  EXPECT_EQ(zip.entries[0].name, "caches.gpx");

  // The reverse case: without asZip a path ending in .zip receives plain XML. The flag decides the
  // format, not the extension.
  ASSERT_TRUE(export_gpx({{"path", out("plain.zip")}}).ok);
  EXPECT_EQ(read_file_bytes(out("plain.zip")).substr(0, 5), "<?xml");

  // Without a folder part the files go to the working folder.
  const fs::path before = fs::current_path();
  fs::current_path(h.dir.path());
  outcome = export_gpx({{"path", "here"}, {"separateWaypointsFile", true}});
  // The working folder belongs to the whole process, so it is put back before the first ASSERT,
  // which could leave the test early.
  fs::current_path(before);
  ASSERT_TRUE(outcome.ok) << outcome.text;
  EXPECT_EQ(json::parse(outcome.text)["path"], "here.gpx");
  EXPECT_TRUE(fs::exists(out("here_wpts.gpx")));
}

TEST_F(GpxExportCommand, NonUtf8FileNameGivesTheDefaultStem) {
  // The bytes FF and FE never occur in UTF-8. JSON strings are UTF-8, so this test calls
  // write_gpx_export directly instead of using the command.
  const fs::path target = h.dir.path() / "bad\xFF\xFE.gpx";
  GpxExportOptions separate{true, true, std::nullopt};
  auto result = write_gpx_export(h.app, target, kCodes, separate);
  EXPECT_EQ(result.path, target);
  EXPECT_TRUE(fs::exists(target));
  // The main file keeps its exact bytes on disk; only the derived waypoint name falls back to the
  // default stem.
  EXPECT_TRUE(fs::exists(h.dir.path() / "geocaches_export_wpts.gpx"));
  // Each bad byte becomes one U+FFFD, bytes EF BF BD, so two of them appear in the result text.
  EXPECT_EQ(serialize_export_result(result).find("bad\xEF\xBF\xBD\xEF\xBF\xBD.gpx") != std::string::npos,
            true);

  GpxExportOptions zipped{true, true, true};
  // C3 opens a two-byte sequence that "(" cannot complete, so this name is invalid too. The
  // archive keeps it and adds .zip, while both entries take the default stem.
  write_gpx_export(h.app, h.dir.path() / "\xC3(", kCodes, zipped);
  auto zip = testing::read_zip(h.dir.path() / "\xC3(.zip");
  ASSERT_EQ(zip.entries.size(), 2u);
  EXPECT_EQ(zip.entries[0].name, "geocaches_export.gpx");
  EXPECT_EQ(zip.entries[1].name, "geocaches_export_wpts.gpx");
}

TEST_F(GpxExportCommand, SeparateFileWithoutWaypointsWritesOnlyTheMainDocument) {
  // GCB2 has no waypoints, so asking for a separate file must not leave an empty one behind,
  // either on disk or in the archive.
  auto outcome = export_gpx({{"path", out("solo")}, {"gcCodes", {"GCB2"}}, {"separateWaypointsFile", true}});
  ASSERT_TRUE(outcome.ok);
  EXPECT_EQ(outcome.text, result_json(out("solo.gpx"), 1, 0, 0));
  EXPECT_FALSE(fs::exists(out("solo_wpts.gpx")));
  outcome = export_gpx(
      {{"path", out("solo")}, {"gcCodes", {"GCB2"}}, {"separateWaypointsFile", true}, {"asZip", true}});
  ASSERT_TRUE(outcome.ok);
  EXPECT_EQ(testing::read_zip(out("solo.zip")).entries.size(), 1u);
}

TEST_F(GpxExportCommand, FolderInPlaceOfTheWaypointFile) {
  // A folder of that name blocks the second of the two files.
  fs::create_directory(out("tour_wpts.gpx"));
  auto outcome = export_gpx({{"path", out("tour")}, {"separateWaypointsFile", true}});
  ASSERT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.text,
            "Wegpunkt-GPX '" + out("tour_wpts.gpx") + "' konnte nicht geschrieben werden: Is a directory");
  // The main document is written first and stays after the failure. It has no waypoints inside,
  // because they were meant for the other file.
  EXPECT_EQ(read_file_bytes(out("tour.gpx")), build_gpx_document(seed_caches(), false).text);
  EXPECT_TRUE(fs::is_directory(out("tour_wpts.gpx")));
}

TEST_F(GpxExportCommand, FolderAtTheTarget) {
  fs::create_directory(out("dir.gpx"));
  auto outcome = export_gpx({{"path", out("dir.gpx")}});
  EXPECT_EQ(outcome.text,
            "GPX-Datei '" + out("dir.gpx") + "' konnte nicht geschrieben werden: Is a directory");
  fs::create_directory(out("dir.zip"));
  // The same obstacle under an archive gives a different message, so the two ways of writing are
  // told apart.
  outcome = export_gpx({{"path", out("dir.zip")}, {"asZip", true}});
  EXPECT_EQ(outcome.text, "ZIP-Datei '" + out("dir.zip") + "' konnte nicht erstellt werden: Is a directory");
}

TEST_F(GpxExportCommand, MissingParentFoldersAreCreated) {
  // Two folder levels are missing here, not just the last one.
  auto outcome = export_gpx({{"path", out("new/sub/tour")}, {"separateWaypointsFile", true}});
  ASSERT_TRUE(outcome.ok) << outcome.text;
  EXPECT_TRUE(fs::exists(out("new/sub/tour.gpx")));
  EXPECT_TRUE(fs::exists(out("new/sub/tour_wpts.gpx")));
}

// Runs `body` with a file-size limit, so that writes beyond `bytes` fail with EFBIG.
template <typename Body>
void with_file_size_limit(rlim_t bytes, Body body) {
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  // By default SIGXFSZ ends the process. When it is ignored, the write returns EFBIG instead,
  // which the export can report.
  auto old_handler = signal(SIGXFSZ, SIG_IGN);
  rlimit limit = old;
  // Only the soft limit is lowered; with the hard limit unchanged, the old value can be set again
  // without special rights.
  limit.rlim_cur = bytes;
  setrlimit(RLIMIT_FSIZE, &limit);
  body();
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, old_handler);
}

TEST_F(GpxExportCommand, FailedWritesKeepTheOldFile) {
  testing::write_file_bytes(out("keep.gpx"), "old gpx");
  testing::write_file_bytes(out("keep.zip"), "old zip");
  app::Outcome plain, zipped;
  // 600 bytes is too little for either output. The limit holds for every file the process writes,
  // so the outcomes are only stored here and checked once it is lifted.
  with_file_size_limit(600, [&] {
    plain = export_gpx({{"path", out("keep.gpx")}});
    zipped = export_gpx({{"path", out("keep.zip")}, {"asZip", true}});
  });
  EXPECT_EQ(plain.text,
            "GPX-Datei '" + out("keep.gpx") + "' konnte nicht geschrieben werden: File too large");
  EXPECT_FALSE(zipped.ok);
  // Compressed output is buffered, so the failure may surface while the entry is written or only
  // when the archive is finished. Both messages are accepted.
  EXPECT_TRUE(zipped.text.starts_with("Schreiben von 'keep.gpx' fehlgeschlagen: File too large") ||
              zipped.text.starts_with("ZIP-Archiv konnte nicht abgeschlossen werden: File too large"))
      << zipped.text;
  // A write that breaks off midway must leave the earlier export complete, for the plain file and
  // the archive alike.
  EXPECT_EQ(read_file_bytes(out("keep.gpx")), "old gpx");
  EXPECT_EQ(read_file_bytes(out("keep.zip")), "old zip");
  // No temporary file is left behind.
  for (const auto& entry : fs::directory_iterator(h.dir.path()))
    EXPECT_EQ(entry.path().filename().string().find("tmp-"), std::string::npos) << entry.path();
}

TEST_F(GpxExportCommand, EventsOfAnExport) {
  // Drops whatever was recorded before, so that the first event seen belongs to this export.
  h.app.clear_events();
  auto outcome = export_gpx({{"path", out("events")}, {"asZip", true}});
  ASSERT_TRUE(outcome.ok);
  auto events = h.app.events();
  // The smallest possible set is loading 0 of 3, loading 3 of 3 and writing.
  ASSERT_GE(events.size(), 3u);
  for (const auto& e : events) EXPECT_EQ(e.name, "transfer-progress");
  auto expected = [](const char* stage, int current, int total) {
    return fmt::format(
        "{{\"kind\":\"export\",\"stage\":\"{}\",\"current\":{},\"total\":{},\"label\":\"GPX (ZIP)\","
        "\"fileIndex\":null,\"fileTotal\":null}}",
        stage, current, total);
  };
  EXPECT_EQ(events.front().payload, expected("loading", 0, 3));
  EXPECT_EQ(events[events.size() - 2].payload, expected("loading", 3, 3));
  EXPECT_EQ(events.back().payload, expected("writing", 0, 0));
  // Covers the events between the first and the last two. Their number is left open; they only
  // have to be loading steps 1 or 2. Writing i + 2 on the left keeps the unsigned size from being
  // subtracted from.
  for (std::size_t i = 1; i + 2 < events.size(); ++i) {
    auto payload = json::parse(events[i].payload);
    EXPECT_EQ(payload["stage"], "loading");
    EXPECT_TRUE(payload["current"] == 1 || payload["current"] == 2);
  }
}

TEST_F(GpxExportCommand, EmptyListSendsNothingAndWritesNothing) {
  h.app.clear_events();
  auto outcome = export_gpx({{"path", out("none")}, {"gcCodes", json::array()}});
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.text, "Keine Caches zum Exportieren vorhanden.");
  // The refusal comes before the first progress event, so a listener never sees an export begin
  // that does not take place.
  EXPECT_TRUE(h.app.events().empty());
  EXPECT_FALSE(fs::exists(out("none.gpx")));
}

TEST_F(GpxExportCommand, ArgumentErrors) {
  h.app.clear_events();
  // Calls the command directly, because export_gpx() would fill in the missing codes.
  auto outcome = h.call("export_gpx_file", {{"path", out("x")}});
  EXPECT_EQ(
      outcome.text,
      "invalid args `gcCodes` for command `export_gpx_file`: command export_gpx_file missing required key "
      "gcCodes");
  outcome = export_gpx({{"path", out("x")}, {"asZip", "yes"}});
  EXPECT_EQ(outcome.text,
            "invalid args `asZip` for command `export_gpx_file`: invalid type: string, expected a boolean");
  outcome = export_gpx({{"path", 5}});
  EXPECT_FALSE(outcome.ok);
  // None of the three bad calls gets as far as loading, so no progress is reported.
  EXPECT_TRUE(h.app.events().empty());
  EXPECT_FALSE(fs::exists(out("x.gpx")));
}

TEST_F(GpxExportCommand, UnknownCodesAndDuplicates) {
  h.app.clear_events();
  // Codes are matched with regard to case: "gca1" does not find GCA1. Finding nothing still
  // succeeds and writes a document without caches.
  auto outcome = export_gpx({{"path", out("ghost")}, {"gcCodes", {"GCNONE", "gca1", "GCNONE2"}}});
  ASSERT_TRUE(outcome.ok);
  EXPECT_EQ(outcome.text, result_json(out("ghost.gpx"), 0, 0, 0));
  EXPECT_EQ(read_file_bytes(out("ghost.gpx")), build_gpx_document({}, true).text);
  auto events = h.app.events();
  ASSERT_GE(events.size(), 2u);
  // Progress counts the codes asked for, not the caches found, so it reaches 3 although nothing
  // was loaded.
  EXPECT_EQ(json::parse(events[events.size() - 2].payload)["current"], 3);

  // Repeated codes are not merged. GCA1 has one waypoint and two logs, so asking twice gives 2
  // caches, 2 waypoints and 4 logs.
  outcome = export_gpx({{"path", out("twice")}, {"gcCodes", {"GCA1", "GCA1"}}});
  EXPECT_EQ(outcome.text, result_json(out("twice.gpx"), 2, 2, 4));
}

TEST_F(GpxExportCommand, NoDatabaseOpen) {
  // Without a connection the export acts as if no code were found: it succeeds and reports zero
  // counts.
  h.state().record.connection.reset();
  auto outcome = export_gpx({{"path", out("nodb")}});
  ASSERT_TRUE(outcome.ok) << outcome.text;
  EXPECT_EQ(outcome.text, result_json(out("nodb.gpx"), 0, 0, 0));
}

}  // namespace
}  // namespace trevanto::exports
