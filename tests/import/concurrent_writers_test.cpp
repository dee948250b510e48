// Writers on one database file from two connections (the application and trevanto-cmd, two windows).
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "db/schema.h"
#include "support/import_harness.h"

namespace trevanto::import {
namespace {

namespace fs = std::filesystem;
const fs::path kFixtures = fs::path(TREVANTO_FIXTURES) / "gpx";

struct WriterCase {
  const char* command;
  std::function<Json(testing::ImportHarness&)> args;
};

// Another connection holds the write lock for a moment: the command waits for it instead of failing with
// "database is locked" at its first write.
TEST(ConcurrentWriters, ACommandWaitsForAnotherWriter) {
  const WriterCase cases[] = {
      {"import_gpx_files",
       [](auto&) {
         return Json{{"paths", {(kFixtures / "GC7FA4.gpx").string()}}};
       }},
      {"import_field_notes",
       [](auto& h) {
         return Json{{"paths", {h.write_file("notes.txt", "GCOLD,2024-05-13,Found it,Schön\n")}}};
       }},
      {"import_gc_codes",
       [](auto&) {
         return Json{{"gcCodes", {"GCNEW1", "GCNEW2"}}};
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    testing::ImportHarness h;
    h.add_cache("GCOLD");
    sqlite::Connection other = db::open_connection(h.dir / "caches.db");
    sqlite::execute_script(other.get(), "BEGIN IMMEDIATE; UPDATE caches SET user_data_1 = 'other'");
    std::thread release([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      sqlite::execute_script(other.get(), "COMMIT");
    });
    auto outcome = h.call(c.command, c.args(h));
    release.join();
    EXPECT_TRUE(outcome.ok) << outcome.text;
    EXPECT_EQ(h.rows("SELECT user_data_1 FROM caches WHERE gc_code = 'GCOLD'"),
              std::vector<std::string>{"other"});
  }
}

}  // namespace
}  // namespace trevanto::import
