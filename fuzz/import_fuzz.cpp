// Fuzz target: each input as a GPX file (or, starting with a ZIP signature, as a ZIP archive) through
// import_gpx_files and the dispatcher into a real database. After every input the database must pass
// PRAGMA quick_check and still hold the cache committed before the first input.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/dispatcher.h"
#include "app/headless_app.h"
#include "db/schema.h"
#include "sqlite/sqlite.h"
#include "wiring/commands.h"
#include "wiring/setup.h"

namespace {

namespace fs = std::filesystem;
using namespace trevanto;

struct World {
  fs::path folder;
  app::HeadlessApp app;
  app::Dispatcher dispatcher;
  std::string database;

  World() {
    std::string templ = (fs::temp_directory_path() / "trevanto-import-fuzz-XXXXXX").string();
    if (!mkdtemp(templ.data())) std::abort();
    folder = templ;
    wiring::setup_core(app, folder / "data");
    wiring::register_all_commands(dispatcher);
    auto created = app::call_and_wait(dispatcher, app, "create_database", Json{{"name", "fuzz"}});
    if (!created.ok) std::abort();
    database = Json::parse(created.text)["activePath"].get<std::string>();
    const fs::path seed = folder / "seed.gpx";
    std::ofstream(seed)
        << "<?xml version=\"1.0\"?><gpx><wpt lat=\"1\" lon=\"2\"><name>GCSEED</name></wpt></gpx>";
    auto imported = app::call_and_wait(dispatcher, app, "import_gpx_files", Json{{"paths", {seed.string()}}});
    if (!imported.ok || !committed_seed()) std::abort();
  }

  bool committed_seed() {
    sqlite::Connection c = db::open_connection(database);
    sqlite::Statement check(c.get(), "PRAGMA quick_check");
    if (!check.step() || check.column_text(0) != "ok") return false;
    sqlite::Statement seed(c.get(), "SELECT COUNT(*) FROM caches WHERE gc_code = 'GCSEED'");
    return seed.step() && seed.column_int64(0) == 1;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static World world;
  const bool zip = size >= 4 && data[0] == 'P' && data[1] == 'K' && data[2] == 3 && data[3] == 4;
  const fs::path input = world.folder / (zip ? "input.zip" : "input.gpx");
  std::ofstream(input, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  auto outcome =
      app::call_and_wait(world.dispatcher, world.app, "import_gpx_files", Json{{"paths", {input.string()}}});
  (void)outcome;  // warnings and errors are fine; a damaged database or a lost cache is not
  if (!world.committed_seed()) __builtin_trap();
  return 0;
}
