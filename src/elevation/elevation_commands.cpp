#include "elevation/elevation_commands.h"

#include "app/app_state.h"
#include "app/managed_states.h"
#include "app/record_reader.h"
#include "elevation/elevation_fetch.h"
#include "elevation/regions.h"
#include "elevation/tile_download.h"
#include "elevation/tiles.h"
#include "util/error.h"

namespace trevanto::elevation {

namespace {

FetchElevationsRequest read_fetch_request(const app::Call& call) {
  using namespace app::record;
  JsonNode node = record_arg(call, "request");
  FetchElevationsRequest request;
  const Field fields[] = {
      {"gcCodes", true, text_list_field(request.gc_codes)},
      {"overwrite", false, flag_field(request.overwrite)},
      {"autoDownloadTiles", false, flag_field(request.auto_download_tiles)},
  };
  std::string error;
  if (!read_struct(node, "struct FetchElevationsRequest", fields, error))
    app::invalid_args(call, "request", error);
  return request;
}

ElevationRun make_run(app::Call& call) {
  auto& state = app::arg_state<app::AppState>(call, "AppState");
  auto& fetch_state = app::arg_state<app::ElevationFetchState>(call, "ElevationFetchState");
  auto& sources = app::arg_state<DemSources>(call, "DemSources");
  app::AppHandle* handle = call.app;
  return ElevationRun{state, fetch_state.cancel, sources, [handle](const ElevationFetchProgress& progress) {
                        handle->emit("", kProgressEvent, dump_json(to_json(progress)));
                      }};
}

}  // namespace

void register_elevation_commands(app::Dispatcher& dispatcher) {
  dispatcher.add("fetch_elevations", app::Mode::Async, [](app::Call& call) -> app::Answer {
    FetchElevationsRequest request = read_fetch_request(call);
    ElevationRun run = make_run(call);
    return to_json(fetch_elevations(run, request));
  });

  dispatcher.add("cancel_elevation_fetch", app::Mode::Sync, [](app::Call& call) -> app::Answer {
    auto& fetch_state = app::arg_state<app::ElevationFetchState>(call, "ElevationFetchState");
    fetch_state.cancel.exchange(true);
    return Json(nullptr);
  });

  dispatcher.add("download_dem_region", app::Mode::Async, [](app::Call& call) -> app::Answer {
    std::string region_id = app::arg_text(call, "regionId");
    ElevationRun run = make_run(call);
    return to_json(download_dem_region(run, region_id));
  });

  // The status and the clearing run on the calling pool thread; a failure that is no Error (memory, a
  // file-system exception) gets the command's own text.
  dispatcher.add("get_dem_status", app::Mode::Async, [](app::Call& call) -> app::Answer {
    std::vector<std::string> needed = app::arg_text_list(call, "neededTiles");
    auto& state = app::arg_state<app::AppState>(call, "AppState");
    try {
      return dem_status_task(tiles_dir(state.data_dir), needed);
    } catch (const std::exception& e) {
      fail("DEM-Status konnte nicht ermittelt werden: {}", e.what());
    }
  });

  dispatcher.add("clear_dem_tiles", app::Mode::Async, [](app::Call& call) -> app::Answer {
    auto& state = app::arg_state<app::AppState>(call, "AppState");
    try {
      return Json(delete_dem_tile_files(tiles_dir(state.data_dir)));
    } catch (const std::exception& e) {
      fail("DEM-Kacheln konnten nicht gelöscht werden: {}", e.what());
    }
  });
}

}  // namespace trevanto::elevation
