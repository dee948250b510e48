// The back-end commands the page calls: argument and answer types by command name.
import type {
  AppSettings,
  BulkUpdateCachesRequest,
  CacheAttributeRecord,
  CacheLogRecord,
  CacheRecord,
  DbStatus,
  DemRegionDownloadResult,
  DemStatus,
  DescriptionFilterGroup,
  ErrorLogInfo,
  FetchElevationsRequest,
  FetchElevationsResult,
  ExportResult,
  FieldNotesImportResult,
  ImportGcCodesResult,
  ImportSummary,
  ProjectGcCsvImportResult,
  LogFilterGroup,
  MacroCapabilities,
  MacroFile,
  MacroRunResult,
  MacroUiResponse,
  OwnLogStats,
  SavedFilter,
  SaveWaypointRequest,
  UpdateCheckResult,
  WaypointRecord,
  TransferCachesRequest,
  TransferCachesResult,
  UpdateGeocache,
} from "./types";

// eslint-disable-next-line @typescript-eslint/no-empty-object-type
type NoArgs = {};

export interface Commands {
  // application shell
  get_app_settings: { args: NoArgs; result: unknown };
  save_app_settings: { args: { settings: AppSettings }; result: unknown };
  check_for_updates: { args: NoArgs; result: UpdateCheckResult };
  download_and_install_update: { args: NoArgs; result: null };
  get_saved_filters: { args: NoArgs; result: SavedFilter[] };
  save_filter_preset: { args: { preset: SavedFilter }; result: SavedFilter[] };
  delete_filter_preset: { args: { id: string }; result: SavedFilter[] };
  log_frontend_error: { args: { source: string; message: string; details: string | null }; result: null };
  get_error_log_info: { args: NoArgs; result: ErrorLogInfo };
  open_error_log: { args: NoArgs; result: null };
  clear_error_log: { args: NoArgs; result: null };
  open_detached_map_window: { args: { title?: string }; result: null };
  close_detached_map_window: { args: NoArgs; result: null };
  set_detached_map_title: { args: { title: string }; result: null };
  is_detached_map_open: { args: NoArgs; result: boolean };
  focus_main_window: { args: NoArgs; result: null };
  get_table_columns: { args: NoArgs; result: string | null };
  save_table_columns: { args: { configJson: string }; result: null };
  // cache database
  get_db_status: { args: NoArgs; result: DbStatus };
  get_caches: { args: NoArgs; result: CacheRecord[] };
  create_database: { args: { name: string }; result: DbStatus };
  open_database: { args: { path: string }; result: DbStatus };
  rename_database: { args: { path: string; newName: string }; result: DbStatus };
  delete_database: { args: { path: string }; result: DbStatus };
  backup_database: { args: { sourcePath: string; targetPath: string }; result: unknown };
  remove_recent_database: { args: { path: string }; result: DbStatus };
  get_cache_detail: { args: { gcCode: string }; result: CacheRecord };
  get_waypoints: { args: { parentGcCode: string }; result: WaypointRecord[] };
  get_cache_attributes: { args: { gcCode: string }; result: CacheAttributeRecord[] };
  get_cache_logs: { args: { gcCode: string }; result: CacheLogRecord[] };
  set_cache_user_flag: { args: { gcCode: string; userFlag: boolean }; result: boolean };
  set_cache_personal_note: { args: { gcCode: string; personalNote: string | null }; result: string | null };
  delete_cache: { args: { gcCode: string }; result: number };
  delete_caches: { args: { gcCodes: string[] }; result: number };
  // cache toolbar, row menus and the GC-code import
  bulk_update_caches: { args: { request: BulkUpdateCachesRequest }; result: number };
  clear_all_user_flags: { args: NoArgs; result: number };
  import_gc_codes: { args: { gcCodes: string[]; userData1: string | null }; result: ImportGcCodesResult };
  save_waypoint: { args: { data: SaveWaypointRequest }; result: WaypointRecord };
  // cache editing
  update_cache: { args: { data: UpdateGeocache }; result: CacheRecord };
  create_cache: { args: { data: UpdateGeocache }; result: CacheRecord };
  delete_waypoint: { args: { code: string }; result: number };
  transfer_caches_to_database: { args: { request: TransferCachesRequest }; result: TransferCachesResult };
  export_html_tour_file: {
    args: { path: string; gcCodes: string[]; title: string; lang: string };
    result: ExportResult;
  };
  // imports
  import_gpx_files: {
    args: {
      paths: string[];
      fromBrowser?: boolean;
      pageFavoritePoints?: number | null;
      pageFavoriteGcCode?: string | null;
    };
    result: ImportSummary;
  };
  import_field_notes: { args: { paths: string[] }; result: FieldNotesImportResult };
  import_gsak_database: { args: { path: string }; result: ImportSummary };
  // search and filter matching
  match_description_rules: { args: { groups: DescriptionFilterGroup[] }; result: string[] };
  match_log_filter: { args: { groups: LogFilterGroup[] }; result: string[] };
  get_own_log_stats: { args: { cacherName: string | null; gcCodes: string[] | null }; result: OwnLogStats };
  // in-app browser
  gc_browser_sync: { args: { visible: boolean; topOffset: number }; result: null };
  gc_browser_open_url: { args: { url: string }; result: null };
  gc_browser_open_preset: { args: { site: string }; result: null };
  gc_browser_new_tab: { args: { url?: string | null }; result: null };
  gc_browser_close_tab: { args: { tabId: number }; result: null };
  gc_browser_select_tab: { args: { tabId: number }; result: null };
  gc_browser_reload: { args: NoArgs; result: null };
  gc_browser_go_back: { args: NoArgs; result: null };
  gc_browser_go_forward: { args: NoArgs; result: null };
  gc_browser_quick_add_list: { args: NoArgs; result: null };
  gc_browser_quick_add_cache: { args: NoArgs; result: null };
  cleanup_browser_download: { args: { path: string }; result: null };
  import_project_gc_csv: { args: { path: string }; result: ProjectGcCsvImportResult };
  gc_browser_start_pgc_vgps_import: { args: { listName: string; gcCodes: string[] }; result: null };
  gc_browser_cancel_pgc_vgps_import: { args: NoArgs; result: null };
  gc_browser_start_labs_import: { args: NoArgs; result: null };
  gc_browser_cancel_labs_import: { args: NoArgs; result: null };
  // site automations
  get_pq_housekeeping_settings: { args: NoArgs; result: unknown };
  gc_browser_start_pq_import: { args: { settings: Record<string, unknown> }; result: null };
  gc_browser_cancel_pq_import: { args: NoArgs; result: null };
  // elevation data
  fetch_elevations: { args: { request: FetchElevationsRequest }; result: FetchElevationsResult };
  cancel_elevation_fetch: { args: NoArgs; result: null };
  download_dem_region: { args: { regionId: string }; result: DemRegionDownloadResult };
  get_dem_status: { args: { neededTiles: string[] }; result: DemStatus };
  clear_dem_tiles: { args: NoArgs; result: number };
  // exports
  export_gpx_file: {
    args: {
      path: string;
      gcCodes: string[];
      includeWaypoints?: boolean;
      separateWaypointsFile?: boolean;
      asZip?: boolean;
    };
    result: ExportResult;
  };
  export_ggz_file: { args: { path: string; gcCodes: string[] }; result: ExportResult };
  export_geojson_file: { args: { path: string; gcCodes: string[] }; result: ExportResult };
  export_garmin_poi_csv_file: { args: { path: string; gcCodes: string[] }; result: ExportResult };
  export_kml_file: {
    args: { path: string; gcCodes: string[]; docName: string; lang: string };
    result: ExportResult;
  };
  export_csv_file: { args: { path: string; content: string }; result: string };
  export_stats_html_file: { args: { path: string; content: string }; result: string };
  // macro engine
  run_macro: {
    args: {
      code: string;
      dryRun: boolean;
      filteredGcCodes: string[];
      selectedGcCodes: string[];
      allowBrowserControl?: boolean;
    };
    result: MacroRunResult;
  };
  list_macros: { args: NoArgs; result: MacroFile[] };
  save_macro: { args: { name: string; code: string }; result: MacroFile };
  delete_macro: { args: { name: string }; result: null };
  export_macro_file: { args: { path: string; code: string }; result: string };
  import_macro_files: { args: { paths: string[] }; result: MacroFile[] };
  get_example_macro_code: { args: NoArgs; result: string };
  get_gui_example_macro_code: { args: NoArgs; result: string };
  inspect_macro_capabilities: { args: { code: string }; result: MacroCapabilities };
  submit_macro_ui_response: { args: { requestId: string; response: MacroUiResponse }; result: null };
}

export type CommandName = keyof Commands;
export type CommandArgs<K extends CommandName> = Commands[K]["args"];
export type CommandResult<K extends CommandName> = Commands[K]["result"];
