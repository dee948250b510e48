#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <thread>

#include "elevation/elevation_harness.h"

namespace trevanto::elevation {
namespace {

using namespace std::chrono_literals;
using testing::ElevationHarness;

Json request(std::vector<std::string> codes, Json extra = Json::object()) {
  Json r = extra;
  r["gcCodes"] = codes;
  return Json{{"request", r}};
}

std::string ev(const char* stage, const char* tile, int processed, int total, int updated, int failed) {
  return fmt::format(R"({{"stage":"{}","tileName":{},"processed":{},"total":{},"updated":{},"failed":{}}})",
                     stage, tile ? fmt::format("\"{}\"", tile) : "null", processed, total, updated, failed);
}

TEST(FetchElevations, FillsElevationsFromLocalTiles) {
  ElevationHarness h;
  h.add_cache("GC12AB", 47.5, 8.046875);  // N47E008, 100.25 → 100.3
  h.add_cache("GC2", 47.5, 8.0, "12.5");  // has an elevation: skipped
  h.add_cache("GC3", 0, 0);               // 0°, 0°: invalid
  h.add_cache("GC4", 48.5, 8.03125);      // N48E008, 81.5
  h.add_cache("GC5", 47.25, 8.0);         // N47E008, 44
  h.add_cache("GCNOTASKED", 47.5, 8.5);
  h.put_tile("N47E008");
  h.put_tile("N48E008", false);
  auto answer = h.ok("fetch_elevations", request({"gc12ab", "GC2", "GC3", "GC4", "GC5", "GCUNKNOWN", "GC4"}));
  EXPECT_EQ(answer.dump(),
            R"({"totalRequested":7,"queried":3,"updated":3,"skippedExisting":1,"skippedInvalid":1,)"
            R"("missingTiles":0,"downloadedTiles":0,"failed":0,"cancelled":false})");
  EXPECT_EQ(h.progress(), (std::vector<std::string>{ev("calculating", nullptr, 0, 3, 0, 0),
                                                    ev("calculating", "N47E008", 2, 3, 2, 0),
                                                    ev("calculating", "N48E008", 3, 3, 3, 0)}));
  EXPECT_EQ(h.elevation_of("GC12AB"), "100.3");
  EXPECT_EQ(h.elevation_of("GC2"), "12.5");
  EXPECT_EQ(h.elevation_of("GC3"), "NULL");
  EXPECT_EQ(h.elevation_of("GC4"), "81.5");
  EXPECT_EQ(h.elevation_of("GC5"), "44.0");
  EXPECT_EQ(h.elevation_of("GCNOTASKED"), "NULL");
  EXPECT_TRUE(h.source_1.requests().empty());
  EXPECT_TRUE(h.source_2.requests().empty());
}

TEST(FetchElevations, OverwriteAndPointsNearZero) {
  ElevationHarness h;
  h.add_cache("GC1", 47.5, 8.046875, "5");
  h.add_cache("GC2", 0.000002, 0.5);
  h.put_tile("N47E008");
  h.put_tile("N00E000");
  auto answer =
      h.ok("fetch_elevations", request({"GC1", "GC2"}, {{"overwrite", true}, {"autoDownloadTiles", false}}));
  EXPECT_EQ(answer["updated"], 2);
  EXPECT_EQ(answer["skippedExisting"], 0);
  EXPECT_EQ(answer["skippedInvalid"], 0);
  EXPECT_EQ(h.elevation_of("GC1"), "100.3");
  EXPECT_EQ(h.elevation_of("GC2"), "644.0");
}

TEST(FetchElevations, EmptyListAndNoDatabase) {
  ElevationHarness h;
  EXPECT_EQ(h.ok("fetch_elevations", request({})).dump(),
            R"({"totalRequested":0,"queried":0,"updated":0,"skippedExisting":0,"skippedInvalid":0,)"
            R"("missingTiles":0,"downloadedTiles":0,"failed":0,"cancelled":false})");
  EXPECT_EQ(h.progress(), std::vector<std::string>{ev("calculating", nullptr, 0, 0, 0, 0)});

  ElevationHarness closed(false);
  auto outcome = closed.call("fetch_elevations", request({"GC1"}));
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.text, "Keine aktive Datenbank geöffnet.");
  EXPECT_TRUE(closed.progress().empty());
}

TEST(FetchElevations, ArgumentsAreChecked) {
  ElevationHarness h;
  EXPECT_EQ(
      h.call("fetch_elevations", Json::object()).text,
      "invalid args `request` for command `fetch_elevations`: command fetch_elevations missing required key "
      "request");
  auto outcome = h.call("fetch_elevations", Json{{"request", {{"gcCodes", {"GC1"}}, {"overwrite", "yes"}}}});
  EXPECT_FALSE(outcome.ok);
  EXPECT_TRUE(outcome.text.starts_with("invalid args `request` for command `fetch_elevations`"))
      << outcome.text;
  EXPECT_TRUE(h.progress().empty());
}

TEST(FetchElevations, UnreadableRowFailsTheQuery) {
  ElevationHarness h;
  h.add_cache("GC1", 47.5, 8.0);
  h.exec(
      "INSERT INTO caches (gc_code, name, lat, lon, imported_at) VALUES ('GCBAD', 'x', 'north', 8, '2024')");
  auto outcome = h.call("fetch_elevations", request({"GC1"}));
  EXPECT_FALSE(outcome.ok);
  EXPECT_TRUE(outcome.text.starts_with("Höhen-Zielabfrage fehlgeschlagen: ")) << outcome.text;
  EXPECT_TRUE(h.progress().empty());
}

TEST(FetchElevations, WithoutDownloadsMissingTilesAreCountedOnce) {
  ElevationHarness h;
  h.add_cache("GC1", 47.5, 8.5);
  h.add_cache("GC2", 47.6, 8.5);
  h.add_cache("GC3", 48.5, 8.5);
  h.add_cache("GC4", 49.5, 8.5, "3");
  h.put_tile("N48E008");
  auto answer =
      h.ok("fetch_elevations", request({"GC1", "GC2", "GC3", "GC4"}, {{"autoDownloadTiles", false}}));
  EXPECT_EQ(answer["queried"], 3);
  EXPECT_EQ(answer["updated"], 1);
  EXPECT_EQ(answer["missingTiles"], 1);
  EXPECT_EQ(answer["failed"], 2);
  EXPECT_EQ(answer["skippedExisting"], 1);
  EXPECT_EQ(h.progress(), (std::vector<std::string>{ev("calculating", nullptr, 0, 3, 0, 0),
                                                    ev("calculating", "N47E008", 2, 3, 0, 2),
                                                    ev("calculating", "N48E008", 3, 3, 1, 2)}));
  EXPECT_TRUE(h.source_1.requests().empty());
}

TEST(FetchElevations, DownloadsMissingTilesFirst) {
  ElevationHarness h;
  h.add_cache("GC1", 47.5, 8.046875);
  h.add_cache("GC2", 48.5, 8.5);
  h.add_cache("GC3", 10.5, 20.5);  // open sea: no source has it
  h.source_1.route(ElevationHarness::path_1("N47E008"), {200, h.gzip_tile()});
  h.source_2.route(ElevationHarness::path_2("N48E008"),
                   {200, testing::make_hgt(1201, testing::column_height)});
  auto answer = h.ok("fetch_elevations", request({"GC1", "GC2", "GC3"}));
  EXPECT_EQ(answer.dump(),
            R"({"totalRequested":3,"queried":3,"updated":2,"skippedExisting":0,"skippedInvalid":0,)"
            R"("missingTiles":1,"downloadedTiles":2,"failed":1,"cancelled":false})");
  EXPECT_EQ(h.progress(),
            (std::vector<std::string>{
                ev("calculating", nullptr, 0, 3, 0, 0), ev("downloading", "N10E020", 0, 3, 0, 0),
                ev("downloading", "N47E008", 1, 3, 0, 1), ev("downloading", "N48E008", 2, 3, 1, 1),
                ev("calculating", "N10E020", 1, 3, 0, 1), ev("calculating", "N47E008", 2, 3, 1, 1),
                ev("calculating", "N48E008", 3, 3, 2, 1)}));
  EXPECT_EQ(h.elevation_of("GC1"), "100.3");
  EXPECT_TRUE(std::filesystem::exists(h.tiles() / "N48E008.hgt.gz"));
  for (const auto& request : h.source_1.requests()) EXPECT_EQ(request.user_agent, "Trevanto/0.4.20-alpha");
}

TEST(FetchElevations, DownloadErrorOnlyWhenNothingWasUpdated) {
  ElevationHarness h;
  h.add_cache("GC1", 47.5, 8.5);
  h.add_cache("GC2", 48.5, 8.5);
  h.source_1.route(ElevationHarness::path_1("N47E008"), {500, "x"});
  h.source_2.route(ElevationHarness::path_2("N47E008"), {503, "x"});
  auto outcome = h.call("fetch_elevations", request({"GC1"}));
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.text, "Kachel N47E008 konnte nicht geladen werden (HTTP 503)");

  h.put_tile("N48E008");
  auto answer = h.ok("fetch_elevations", request({"GC1", "GC2"}));
  EXPECT_EQ(answer["updated"], 1);
  EXPECT_EQ(answer["missingTiles"], 1);
  EXPECT_EQ(answer["failed"], 1);
}

// A port on the loopback address that nothing listens on.
std::string closed_address() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), size);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  ::close(fd);
  return fmt::format("http://127.0.0.1:{}", ntohs(address.sin_port));
}

// Offline: after the first tiles no server answered for, the run stops downloading and says so, instead of
// waiting for every tile's own failure.
TEST(FetchElevations, UnreachableServersEndTheDownloadsAfterTheFirstTiles) {
  ElevationHarness h;
  auto& sources = *h.app.states().find<DemSources>();
  sources.source_1 = closed_address();
  sources.source_2 = closed_address();
  std::vector<std::string> codes;
  for (int i = 0; i < 6; ++i) {
    codes.push_back(fmt::format("GC{}", i + 1));
    h.add_cache(codes.back(), 40.5 + i, 8.5);
  }
  auto outcome = h.call("fetch_elevations", request(codes));
  EXPECT_FALSE(outcome.ok);
  EXPECT_TRUE(
      outcome.text.starts_with("Die Kachel-Server sind nicht erreichbar. Bitte die Internetverbindung "
                               "prüfen. (Download-Fehler für Kachel N40E008: "))
      << outcome.text;
  int downloads = 0;
  for (const auto& event : h.progress()) downloads += event.find("\"downloading\"") != std::string::npos;
  EXPECT_EQ(downloads, 2);

  // In the English interface the same in English; the download error stays as the tile client words it.
  {
    auto& state = *h.app.states().find<app::AppState>();
    std::lock_guard lock(state.mutex);
    state.record.config.language = "en";
  }
  outcome = h.call("fetch_elevations", request(codes));
  EXPECT_TRUE(
      outcome.text.starts_with("The tile servers cannot be reached. Please check the internet "
                               "connection. (Download-Fehler für Kachel N40E008: "))
      << outcome.text;

  // A server that answers, even with "not here" for every tile, is no lost connection: each tile is asked.
  sources.source_1 = h.source_1.base();
  sources.source_2 = h.source_2.base();
  h.app.clear_events();
  auto answer = h.ok("fetch_elevations", request(codes));
  EXPECT_EQ(answer["missingTiles"], 6);
  EXPECT_EQ(h.source_1.requests().size(), 6u);
}

TEST(FetchElevations, BadTileCountsItsPointsAsFailed) {
  ElevationHarness h;
  h.add_cache("GC1", 47.5, 8.5);
  h.add_cache("GC2", 48.5, 8.5);
  testing::write_file(h.tiles() / "N47E008.hgt", "short");
  h.put_tile("N48E008");
  auto answer = h.ok("fetch_elevations", request({"GC1", "GC2"}));
  EXPECT_EQ(answer["failed"], 1);
  EXPECT_EQ(answer["updated"], 1);
  EXPECT_EQ(answer["queried"], 2);
}

TEST(FetchElevations, CancelDuringDownloadsEndsWithoutCalculating) {
  ElevationHarness h(true, 30'000ms);
  h.add_cache("GC1", 47.5, 8.5);
  h.add_cache("GC2", 48.5, 8.5);
  h.put_tile("N48E008");
  h.source_1.route(ElevationHarness::path_1("N47E008"), {.stall = true});
  h.source_2.route(ElevationHarness::path_2("N47E008"), {.stall = true});
  auto start = std::chrono::steady_clock::now();
  auto run = std::async(std::launch::async, [&] {
    return h.call("fetch_elevations", request({"GC1", "GC2"}));
  });
  while (h.source_1.requests().empty()) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(h.call("cancel_elevation_fetch", Json::object()).text, "null");
  auto outcome = run.get();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  ASSERT_TRUE(outcome.ok) << outcome.text;
  auto answer = OrderedJson::parse(outcome.text);
  EXPECT_EQ(answer["cancelled"], true);
  EXPECT_EQ(answer["queried"], 0);
  EXPECT_EQ(answer["updated"], 0);
  EXPECT_EQ(answer["missingTiles"], 1);
  EXPECT_EQ(h.elevation_of("GC2"), "NULL");
  EXPECT_TRUE(h.source_2.requests().empty());
  EXPECT_EQ(h.progress().back(), ev("downloading", "N47E008", 0, 1, 0, 0));
}

TEST(FetchElevations, CancelBeforeARunIsClearedByTheRun) {
  ElevationHarness h;
  h.add_cache("GC1", 47.5, 8.5);
  h.put_tile("N47E008");
  EXPECT_EQ(h.call("cancel_elevation_fetch", Json::object()).text, "null");
  auto answer = h.ok("fetch_elevations", request({"GC1"}));
  EXPECT_EQ(answer["cancelled"], false);
  EXPECT_EQ(answer["updated"], 1);
}

TEST(FetchElevations, NothingGoesToTheErrorLog) {
  ElevationHarness h;
  auto outcome = h.call("download_dem_region", Json{{"regionId", "nowhere"}});
  EXPECT_EQ(outcome.text, "Unbekannte DEM-Region 'nowhere'.");
  ElevationHarness closed(false);
  closed.call("fetch_elevations", request({"GC1"}));
  EXPECT_FALSE(std::filesystem::exists(h.dir / "data" / "error.log") &&
               std::filesystem::file_size(h.dir / "data" / "error.log") > 0);
  EXPECT_FALSE(std::filesystem::exists(closed.dir / "data" / "error.log") &&
               std::filesystem::file_size(closed.dir / "data" / "error.log") > 0);
}

}  // namespace
}  // namespace trevanto::elevation
