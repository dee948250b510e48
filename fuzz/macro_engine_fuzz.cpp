// Fuzz target: each input as a macro through execute_macro (every script function, the real operation
// and depth limits) on a fresh copy of a small database. Every input must end (the run's limits bound it;
// run with -timeout) and leave a database that passes PRAGMA quick_check.
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "db/schema.h"
#include "macros/macro_run.h"
#include "sqlite/sqlite.h"

namespace {

namespace fs = std::filesystem;
using namespace trevanto;

struct World {
  fs::path folder;
  fs::path templ;
  fs::path database;

  World() {
    std::string name = (fs::temp_directory_path() / "trevanto-macro-fuzz-XXXXXX").string();
    if (!mkdtemp(name.data())) std::abort();
    folder = name;
    templ = folder / "template.db";
    database = folder / "run.db";
    sqlite::Connection c = db::open_connection(templ);
    db::init_schema(c.get());
    sqlite::execute_script(
        c.get(),
        "INSERT INTO caches (gc_code, name, cache_type, container, lat, lon, short_description) VALUES "
        "('GC1', 'Eins', 'T', 'S', 50.1, 8.6, 'Im Wald'), ('GC2', 'Zwei', 'M', 'R', -33.9, 151.2, NULL), "
        "('GC3', 'Drei', 'U', 'L', 0, 0, 'Rätsel')");
    sqlite::execute_script(c.get(), "PRAGMA journal_mode = DELETE");
  }

  bool sound() {
    sqlite::Connection c = db::open_connection(database);
    sqlite::Statement check(c.get(), "PRAGMA quick_check");
    return check.step() && check.column_text(0) == "ok";
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static World world;
  std::error_code ignored;
  for (const char* suffix : {"-wal", "-shm", "-journal"})
    fs::remove(world.database.string() + suffix, ignored);
  fs::copy_file(world.templ, world.database, fs::copy_options::overwrite_existing);

  macros::MacroRunInputs inputs;
  inputs.code.assign(reinterpret_cast<const char*>(data), size);
  inputs.dry_run = size % 2 == 1;
  inputs.filtered_codes = {"GC1", "GC2"};
  inputs.selected_codes = {"GC2"};
  macros::MacroRunEnvironment environment;
  environment.db_path = world.database.string();
  environment.home = macros::HomeCoords{50.0, 8.0};
  environment.sleeper = [](std::chrono::milliseconds) {};
  environment.limits.memory_limit = std::size_t{256} << 20;
  auto result = macros::execute_macro(inputs, environment);
  (void)result;  // failures are fine; a damaged database is not
  if (!world.sound()) __builtin_trap();
  return 0;
}
