#include "elevation/tile_download.h"

#include <gtest/gtest.h>

#include <thread>

#include "elevation/tile_maker.h"
#include "support/http_fixture.h"
#include "support/temp_dir.h"
#include "testing/environment.h"

namespace trevanto::elevation {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::HttpFixture;
using testing::TempDir;
using Kind = TileFetch::Kind;

const std::string kPath1 = "/TRVN/dem/N47/N47E008.hgt.gz";
const std::string kPath2 = "/elevation-tiles-prod/skadi/N47/N47E008.hgt.gz";

class TileDownload : public ::testing::Test {
 protected:
  DemSources sources() const { return {one.base(), two.base(), 1000ms}; }
  TileFetch download(std::chrono::milliseconds timeout = 1000ms) {
    TileHttpClient client(timeout, &cancel);
    return download_dem_tile(client, sources(), dir.path(), {47, 8});
  }
  fs::path stored() const { return dir.path() / "N47E008.hgt.gz"; }

  TempDir dir;
  HttpFixture one, two;
  std::atomic<bool> cancel{false};
  std::string plain = testing::make_hgt(kSrtm3Side, testing::column_height);
  std::string gzipped = testing::gzip_bytes(plain);
};

TEST_F(TileDownload, Source1GzipIsStoredAsReceived) {
  one.route(kPath1, {200, gzipped});
  TileFetch fetch = download();
  EXPECT_EQ(fetch.kind, Kind::Stored) << fetch.error;
  EXPECT_EQ(testing::read_file(stored()), gzipped);
  EXPECT_TRUE(two.requests().empty());
  ASSERT_EQ(one.requests().size(), 1u);
  EXPECT_EQ(one.requests()[0].user_agent, "Trevanto/0.4.20-alpha");
}

TEST_F(TileDownload, Source1FailuresFallBackToSource2) {
  struct Case {
    const char* what;
    HttpFixture::Response first;
  };
  const Case cases[] = {
      {"404", {404, "no"}},
      {"500", {500, "broken"}},
      {"stall", {.stall = true}},
      {"short body", {200, gzipped, {}, false, 10}},
      {"redirect to ftp", {302, "", "ftp://127.0.0.1/N47E008.hgt.gz"}},
  };
  for (const Case& c : cases) {
    HttpFixture first, second;
    first.route(kPath1, c.first);
    second.route(kPath2, {200, plain});
    TileHttpClient client(1000ms, &cancel);
    TileFetch fetch = download_dem_tile(client, {first.base(), second.base(), 1000ms}, dir.path(), {47, 8});
    EXPECT_EQ(fetch.kind, Kind::Stored) << c.what << ": " << fetch.error;
    EXPECT_EQ(second.paths(), std::vector<std::string>{kPath2}) << c.what;
    EXPECT_EQ(testing::gunzip_bytes(testing::read_file(stored())), plain) << c.what;
    fs::remove(stored());
  }
}

TEST_F(TileDownload, AnswersOfTheLastSource) {
  struct Case {
    const char* what;
    HttpFixture::Response second;
    Kind kind;
    std::string error;  // prefix
  };
  const Case cases[] = {
      {"404", {404, "no"}, Kind::NotAvailable, ""},
      {"503", {503, "busy"}, Kind::Failed, "Kachel N47E008 konnte nicht geladen werden (HTTP 503)"},
      {"short body",
       {200, gzipped, {}, false, 10},
       Kind::Failed,
       "Kachel N47E008 konnte nicht gelesen werden: "},
      {"stall", {.stall = true}, Kind::Failed, "Download-Fehler für Kachel N47E008: "},
      {"ftp redirect", {302, "", "ftp://127.0.0.1/x"}, Kind::Failed, "Download-Fehler für Kachel N47E008: "},
      {"wrong size", {200, "tiny"}, Kind::Failed, "Unerwartete Größe für N47E008: 4 Bytes"},
  };
  for (const Case& c : cases) {
    HttpFixture first, second;
    first.route(kPath1, {500, "first error is dropped"});
    second.route(kPath2, c.second);
    TileHttpClient client(1000ms, &cancel);
    TileFetch fetch = download_dem_tile(client, {first.base(), second.base(), 1000ms}, dir.path(), {47, 8});
    EXPECT_EQ(fetch.kind, c.kind) << c.what;
    EXPECT_TRUE(fetch.error.starts_with(c.error)) << c.what << ": " << fetch.error;
    if (c.error.empty()) {
      EXPECT_EQ(fetch.error, "") << c.what;
    }
    EXPECT_FALSE(fs::exists(stored())) << c.what;
  }
}

TEST_F(TileDownload, RedirectToHttpIsFollowed) {
  one.route(kPath1, {302, "", two.base() + "/moved"});
  two.route("/moved", {200, gzipped});
  EXPECT_EQ(download().kind, Kind::Stored);
  EXPECT_EQ(two.paths(), std::vector<std::string>{"/moved"});
}

TEST_F(TileDownload, OversizedBodyIsRefused) {
  one.route(kPath1, {404, ""});
  two.route(kPath2, {200, std::string(kMaxTileBody + 1, 'a')});
  TileFetch fetch = download(5000ms);
  EXPECT_EQ(fetch.kind, Kind::Failed);
  EXPECT_EQ(fetch.error, "Kachel N47E008 konnte nicht gelesen werden: Antwort größer als 64 MiB");
}

TEST_F(TileDownload, CancelStopsATransferUnderWay) {
  one.route(kPath1, {.stall = true});
  two.route(kPath2, {.stall = true});
  std::thread canceller([&] {
    std::this_thread::sleep_for(200ms);
    cancel = true;
  });
  auto start = std::chrono::steady_clock::now();
  TileFetch fetch = download(30'000ms);
  canceller.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_EQ(fetch.kind, Kind::Failed);
  EXPECT_EQ(fetch.error, "Download-Fehler für Kachel N47E008: Download abgebrochen");
  EXPECT_TRUE(two.requests().empty());
}

TEST(TileSources, AddressesAndEnvironment) {
  EXPECT_EQ(tile_address("https://example.org/TRVN/dem", {47, 8}),
            "https://example.org/TRVN/dem/N47/N47E008.hgt.gz");
  EXPECT_EQ(tile_address("http://h/skadi", {-34, -71}), "http://h/skadi/S34/S34W071.hgt.gz");
  DemSources defaults;
  EXPECT_TRUE(defaults.source_1.starts_with("https://"));
  EXPECT_EQ(defaults.source_2, "https://s3.amazonaws.com");
  EXPECT_EQ(defaults.timeout, 45s);
  ::setenv("TREVANTO_DEM_SOURCE_1", "http://127.0.0.1:1/", 1);
  ::unsetenv("TREVANTO_DEM_SOURCE_2");
  DemSources env = testing::dem_sources_from_environment();
  ::unsetenv("TREVANTO_DEM_SOURCE_1");
  EXPECT_EQ(env.source_1, "http://127.0.0.1:1");
  EXPECT_EQ(env.source_2, "https://s3.amazonaws.com");
}

}  // namespace
}  // namespace trevanto::elevation
