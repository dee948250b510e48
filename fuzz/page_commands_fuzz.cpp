// Fuzz target: each input as one page command with arbitrary JSON arguments, "name\n{json}", through the
// dispatcher into a real database. Only the commands that reach no file outside the data folder, no
// network and no window take part. After every command the active database must pass PRAGMA quick_check.
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "app/app_state.h"
#include "app/dispatcher.h"
#include "app/headless_app.h"
#include "db/schema.h"
#include "sqlite/sqlite.h"
#include "wiring/commands.h"
#include "wiring/setup.h"

namespace {

namespace fs = std::filesystem;
using namespace trevanto;

constexpr std::array<std::string_view, 36> kCommands = {
    "bulk_update_caches",
    "clear_all_user_flags",
    "create_cache",
    "delete_cache",
    "delete_caches",
    "delete_filter_preset",
    "delete_waypoint",
    "get_app_settings",
    "get_cache_attributes",
    "get_cache_detail",
    "get_cache_logs",
    "get_caches",
    "get_db_status",
    "get_own_log_stats",
    "get_pq_housekeeping_settings",
    "get_saved_filters",
    "get_table_columns",
    "get_waypoints",
    "import_gc_codes",
    "match_description_rules",
    "match_log_filter",
    "save_filter_preset",
    "save_table_columns",
    "save_waypoint",
    "set_cache_personal_note",
    "set_cache_user_flag",
    "update_cache",
    "save_pq_housekeeping_settings",
    "save_app_settings",
    "list_macros",
    "save_macro",
    "delete_macro",
    "inspect_macro_capabilities",
    "log_frontend_error",
    "get_error_log_info",
    "clear_error_log",
};

struct World {
  fs::path folder;
  app::HeadlessApp app;
  app::Dispatcher dispatcher;

  World() {
    std::string templ = (fs::temp_directory_path() / "trevanto-commands-fuzz-XXXXXX").string();
    if (!mkdtemp(templ.data())) std::abort();
    folder = templ;
    wiring::setup_core(app, folder / "data");
    wiring::register_all_commands(dispatcher);
    for (std::string_view name : kCommands)
      if (!dispatcher.handles(name)) std::abort();
    if (!app::call_and_wait(dispatcher, app, "create_database", Json{{"name", "fuzz"}}).ok) std::abort();
    const fs::path seed = folder / "seed.gpx";
    std::ofstream(seed) << "<?xml version=\"1.0\"?><gpx><wpt lat=\"1\" lon=\"2\"><name>GC1</name>"
                           "<desc>Eins</desc></wpt><wpt lat=\"3\" lon=\"4\"><name>GC2</name></wpt></gpx>";
    if (!app::call_and_wait(dispatcher, app, "import_gpx_files", Json{{"paths", {seed.string()}}}).ok)
      std::abort();
  }

  bool sound() {
    std::string path;
    {
      auto* state = app::get_app_state(app);
      std::lock_guard lock(state->mutex);
      if (!state->record.active_db_path) return true;
      path = *state->record.active_db_path;
    }
    sqlite::Connection c = db::open_connection(path);
    sqlite::Statement check(c.get(), "PRAGMA quick_check");
    return check.step() && check.column_text(0) == "ok";
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static World world;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::size_t newline = text.find('\n');
  if (newline == std::string_view::npos) return 0;
  const std::string_view name = text.substr(0, newline);
  bool known = false;
  for (std::string_view command : kCommands) known = known || command == name;
  if (!known) return 0;
  Json args = Json::parse(text.substr(newline + 1), nullptr, false);
  if (args.is_discarded()) return 0;
  auto outcome = app::call_and_wait(world.dispatcher, world.app, std::string(name), std::move(args));
  (void)outcome;  // an error answer is fine; a crash or a damaged database is not
  if (!world.sound()) __builtin_trap();
  return 0;
}
