#include "db/cache_read_commands.h"

#include <mutex>

#include "app/app_state.h"
#include "app/dispatcher.h"
#include "app/error_log.h"
#include "db/cache_list.h"
#include "db/cache_reading.h"

namespace trevanto::db {

namespace {

using app::Answer;
using app::Call;
using app::RawJson;

template <typename Record, typename Writer>
RawJson json_array(const std::vector<Record>& records, Writer write) {
  RawJson raw;
  raw.text.push_back('[');
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (i) raw.text.push_back(',');
    write(records[i], raw.text);
  }
  raw.text.push_back(']');
  return raw;
}

Answer get_caches(Call& call) {
  auto& state = app::arg_state<app::AppState>(call, "AppState");
  // Released by the reading once its connections hold their snapshots.
  std::unique_lock lock(state.mutex);
  if (app::takes_list_parts(call)) {
    // The page gets the parts' ids at once and fetches the first ones while the others are read.
    bool opened = false;
    try {
      write_cache_list_parts(
          state.record,
          [&](std::size_t parts) {
            opened = true;
            return call.reply->open_list(parts);
          },
          0, &lock);
    } catch (const ListNotOpened&) {
      // (the call is answered already)
    } catch (const ListCancelled&) {
      if (!opened) throw;
      // The page has moved on to the other database's list.
    } catch (const Error& error) {
      if (!opened) throw;
      // The page has the parts' ids already and is told the answer is gone; the reason goes to the log.
      app::app_log(kCacheListLogTag, std::string("Lade-Task fehlgeschlagen: ") + error.text());
    }
    return Answer::given();
  }
  RawJson raw;
  write_cache_list_json(state.record, raw.text, 0, &lock);
  return raw;
}

Answer get_cache_detail(Call& call) {
  std::string code = app::arg_text(call, "gcCode");
  auto& state = app::arg_state<app::AppState>(call, "AppState");
  CacheRecord record;
  {
    std::lock_guard lock(state.mutex);
    record = load_cache_detail(state.record, code);
  }
  RawJson raw;
  serialize_cache_detail(record, raw.text);
  return raw;
}

Answer get_cache_logs(Call& call) {
  std::string code = app::arg_text(call, "gcCode");
  auto& state = app::arg_state<app::AppState>(call, "AppState");
  std::lock_guard lock(state.mutex);
  return json_array(load_cache_logs(state.record, code), serialize_cache_log);
}

Answer get_waypoints(Call& call) {
  std::string code = app::arg_text(call, "parentGcCode");
  auto& state = app::arg_state<app::AppState>(call, "AppState");
  std::lock_guard lock(state.mutex);
  return json_array(load_cache_waypoints(state.record, code), serialize_waypoint);
}

Answer get_cache_attributes(Call& call) {
  std::string code = app::arg_text(call, "gcCode");
  auto& state = app::arg_state<app::AppState>(call, "AppState");
  std::lock_guard lock(state.mutex);
  return json_array(load_cache_attributes(state.record, code), serialize_cache_attribute);
}

}  // namespace

void register_cache_read_commands(app::Dispatcher& dispatcher) {
  using app::Mode;
  dispatcher.add("get_caches", Mode::Async, get_caches, "", "Lade-Task fehlgeschlagen: ");
  dispatcher.add("get_cache_detail", Mode::Sync, get_cache_detail);
  dispatcher.add("get_cache_logs", Mode::Sync, get_cache_logs);
  dispatcher.add("get_waypoints", Mode::Sync, get_waypoints);
  dispatcher.add("get_cache_attributes", Mode::Sync, get_cache_attributes);
}

}  // namespace trevanto::db
