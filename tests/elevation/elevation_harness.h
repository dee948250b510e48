// An in-process application for the elevation commands: the setup steps in a temporary data folder, tile
// sources on two loopback fixture servers, every command registered and, on request, an open database.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/dispatcher.h"
#include "app/headless_app.h"
#include "db/schema.h"
#include "elevation/tile_download.h"
#include "elevation/tile_maker.h"
#include "support/http_fixture.h"
#include "support/temp_dir.h"
#include "wiring/commands.h"
#include "wiring/setup.h"

namespace trevanto::testing {

class ElevationHarness {
 public:
  explicit ElevationHarness(bool open_database = true,
                            std::chrono::milliseconds timeout = std::chrono::milliseconds(2000)) {
    app.states().manage(std::make_shared<elevation::DemSources>(
        elevation::DemSources{source_1.base(), source_2.base(), timeout}));
    wiring::setup_core(app, dir / "data");
    wiring::register_all_commands(dispatcher);
    if (open_database) {
      auto connection = db::open_connection(dir / "caches.db");
      db::init_schema(connection.get());
      state().record.connection = std::move(connection);
      state().record.active_db_path = (dir / "caches.db").string();
    }
  }

  app::AppState& state() { return *app.states().find<app::AppState>(); }
  sqlite3* db() { return state().record.connection->get(); }
  std::filesystem::path tiles() const { return dir.path() / "data" / "dem_tiles"; }

  app::Outcome call(const std::string& name, Json args) {
    return app::call_and_wait(dispatcher, app, name, std::move(args));
  }
  OrderedJson ok(const std::string& name, Json args) {
    auto outcome = call(name, std::move(args));
    EXPECT_TRUE(outcome.ok) << outcome.text;
    return outcome.ok ? OrderedJson::parse(outcome.text) : OrderedJson();
  }
  // The payloads of the progress events so far, as JSON texts.
  std::vector<std::string> progress() const {
    std::vector<std::string> out;
    for (const auto& event : app.events())
      if (event.name == "elevation-fetch-progress") out.push_back(event.payload);
    return out;
  }

  void exec(const std::string& sql) {
    char* message = nullptr;
    int rc = sqlite3_exec(db(), sql.c_str(), nullptr, nullptr, &message);
    std::string text = message ? message : "";
    sqlite3_free(message);
    ASSERT_EQ(rc, SQLITE_OK) << text << " in: " << sql;
  }
  void add_cache(const std::string& code, double lat, double lon, const char* elevation = "NULL") {
    exec(
        fmt::format("INSERT INTO caches (gc_code, name, lat, lon, elevation, imported_at) VALUES "
                    "('{}', 'Cache', {}, {}, {}, '2024-01-01')",
                    code, lat, lon, elevation));
  }
  std::string elevation_of(const std::string& code) {
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db(), "SELECT quote(elevation) FROM caches WHERE gc_code = ?1", -1, &stmt, nullptr);
    sqlite3_bind_text(stmt, 1, code.c_str(), -1, SQLITE_TRANSIENT);
    std::string out = "no row";
    if (sqlite3_step(stmt) == SQLITE_ROW) out = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    sqlite3_finalize(stmt);
    return out;
  }
  // A 1201 tile with h = 44 + column in the tile folder, gzip or plain.
  void put_tile(const std::string& name, bool gzip = true) {
    std::string plain = make_hgt(1201, column_height);
    write_file(tiles() / (name + (gzip ? ".hgt.gz" : ".hgt")), gzip ? gzip_bytes(plain, 1) : plain);
  }
  std::string gzip_tile() const { return gzip_bytes(make_hgt(1201, column_height), 1); }
  static std::string path_1(const std::string& name) {
    return "/TRVN/dem/" + name.substr(0, 3) + "/" + name + ".hgt.gz";
  }
  static std::string path_2(const std::string& name) {
    return "/elevation-tiles-prod/skadi/" + name.substr(0, 3) + "/" + name + ".hgt.gz";
  }

  TempDir dir;
  HttpFixture source_1, source_2;
  app::HeadlessApp app;
  app::Dispatcher dispatcher;
};

}  // namespace trevanto::testing
