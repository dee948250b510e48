// Records exchanged with the back end, as the page reads them.

export type Language = "de" | "en";
export type ThemeSetting = "dark" | "light" | "system";

export interface AppSettings {
  language: Language;
  theme: ThemeSetting;
  checkForUpdates: boolean;
  listingBrowser: "internal" | "system";
  labCacheFinds: number;
  cacherName: string | null;
  homeLat: number | null;
  homeLon: number | null;
  gcProfileSyncDismissedName: boolean;
  gcProfileSyncDismissedHome: boolean;
  scrapeFavoritePoints: boolean;
  scrapePersonalNote: boolean;
}

export interface UpdateCheckResult {
  currentVersion: string;
  latestVersion: string;
  updateAvailable: boolean;
  downloadUrl: string;
  canAutoInstall: boolean;
}

export interface RecentDatabase {
  path: string;
  name: string;
  exists: boolean;
  isManaged: boolean;
  sizeBytes: number;
}

export interface DbStatus {
  databasesDir: string;
  activePath: string | null;
  activeName: string | null;
  cacheCount: number | null;
  waypointCount: number | null;
  logCount: number | null;
  recentDatabases: RecentDatabase[];
}

export interface RecentLog {
  logDate: string;
  logType: string;
  finder: string;
}

export interface CacheRecord {
  id: number;
  gcCode: string;
  name: string;
  cacheType: string;
  container: string;
  difficulty: number | null;
  terrain: number | null;
  favoritePoints: number | null;
  elevation: number | null;
  lat: number;
  lon: number;
  origLat: number | null;
  origLon: number | null;
  hasCorrectedCoords: boolean;
  available: boolean;
  archived: boolean;
  found: boolean;
  foundDate: string | null;
  foundLogId: string | null;
  userFlag: boolean;
  owner: string | null;
  placedBy: string | null;
  placedDate: string | null;
  country: string | null;
  state: string | null;
  url: string | null;
  encodedHints: string | null;
  personalNote: string | null;
  userData1: string | null;
  userData2: string | null;
  userData3: string | null;
  userData4: string | null;
  importedAt: string | null;
  shortDescription?: string | null;
  longDescription?: string | null;
  waypointCount: number;
  logCount: number;
  attributeCount: number;
  attributes: { attributeId: number; inc: boolean }[];
  recentLogs: RecentLog[];
  lastFoundDate: string | null;
  lastLogDate: string | null;
  consecutiveDnfCount: number;
  hasNeedsMaintenance: boolean;
}

// Rows the detail drawer loads for the selected cache.
export interface WaypointRecord {
  code: string;
  prefix: string;
  name: string;
  waypointType: string;
  lat: number;
  lon: number;
  comment?: string | null;
  url?: string | null;
}

export interface CacheAttributeRecord {
  attributeId: number;
  inc: boolean;
  name: string;
}

export interface CacheLogRecord {
  logId: string;
  logDate: string;
  logType: string;
  finder: string;
  text: string;
  encoded: boolean;
  logLat?: number | null;
  logLon?: number | null;
}

export interface SavedFilter {
  id: string;
  name: string;
  filter: unknown;
}

export interface TransferProgress {
  kind: "import" | "export" | string;
  stage: string;
  current: number;
  total: number;
  label: string;
  fileIndex?: number | null;
  fileTotal?: number | null;
}

export interface ErrorLogInfo {
  path: string;
  exists: boolean;
  sizeBytes: number;
}

export interface DescriptionFilterGroup {
  combinator: string;
  rules: { field: "short" | "long" | "both"; operator: string; term: string; combinator: string }[];
}

export interface LogFilterGroup {
  combinator: string;
  rules: { text: string; operator: string; logType: string; combinator: string }[];
}

export interface MacroUiRequest {
  requestId: string;
  title: string;
  description: string;
  width: number | null;
  fields: unknown[];
  buttons: unknown[];
  dryRun: boolean;
}

export interface MacroUiResponse {
  cancelled: boolean;
  button: string;
  values: Record<string, unknown>;
}

export interface MacroFile {
  name: string;
  path: string;
  code: string;
  updatedAt: number;
}

export interface MacroFilterAction {
  presetId?: string;
  customFilter?: unknown;
  searchText?: string;
  clearFilter: boolean;
  filterGcCodes?: string[];
  selectionCodes?: string[];
}

export interface MacroRunResult {
  success: boolean;
  dryRun: boolean;
  output: string[];
  error: string | null;
  errorLine: number | null;
  cachesUpdated: number;
  cachesDeleted: number;
  durationMs: number;
  changedGcCodes: string[];
  deletedGcCodes: string[];
  filterAction?: MacroFilterAction;
}

export interface MacroCapabilities {
  usesSafeBrowser: boolean;
  usesPrivilegedBrowser: boolean;
  safeBrowserCalls: string[];
  privilegedBrowserCalls: string[];
}

export interface UserProfileEvent {
  username: string;
  homeLat: number | null;
  homeLon: number | null;
}

// The pocket-query housekeeping that a pocket-query run adds to its import summary.
export interface HousekeepingResult {
  pqsDownloaded: number;
  pqsMatched: number;
  skippedOwnCount: number;
  missingCount: number;
  movedFoundCount: number;
  movedFoundTargetName?: string | null;
  deletedFoundCount: number;
  archivedCount: number;
  markedCount: number;
  markUserField?: string | null;
  markValue?: string | null;
}

// The answer of the GPX, ZIP and GSAK imports.
export interface ImportSummary {
  filesProcessed: number;
  imported: number;
  updated: number;
  waypointsImported: number;
  waypointsUpdated: number;
  logsImported: number;
  logsUpdated: number;
  skipped: number;
  housekeeping?: HousekeepingResult | null;
  totalInDb: number;
  warnings: string[];
}

export interface FieldNotesImportResult {
  entriesRead: number;
  foundUpdated: number;
  alreadyFound: number;
  notesSaved: number;
  otherLogs: number;
  notInDb: number;
  notFoundCodes: string[];
  skipped: number;
  filesProcessed: number;
  totalInDb: number;
  warnings: string[];
}

export interface ProjectGcCsvImportResult {
  rowsRead: number;
  matchedInDb: number;
  notInDb: number;
  updated: number;
  skipped: number;
  foundUpdated: number;
  fpUpdated: number;
  archivedUpdated: number;
  disabledUpdated: number;
  filesProcessed: number;
  totalInDb: number;
  warnings: string[];
}

// What the import summary shows: the import's source and the command's answer.
export type ImportReport =
  | { source: "gpx" | "gsak" | "pq"; summary: ImportSummary }
  | { source: "fieldNotes"; summary: FieldNotesImportResult }
  | { source: "projectGcCsv"; summary: ProjectGcCsvImportResult };

// The answer of the exports that load caches.
export interface ExportResult {
  path: string;
  cachesExported: number;
  waypointsExported: number;
  logsExported: number;
}

// The fields of a cache record that filtering and sorting read.
export type MatchCache = Pick<
  CacheRecord,
  | "gcCode"
  | "name"
  | "cacheType"
  | "container"
  | "attributes"
  | "available"
  | "archived"
  | "found"
  | "userFlag"
  | "personalNote"
  | "difficulty"
  | "terrain"
  | "favoritePoints"
  | "elevation"
  | "lat"
  | "lon"
  | "owner"
  | "placedBy"
  | "country"
  | "state"
  | "userData1"
  | "userData2"
  | "userData3"
  | "userData4"
  | "placedDate"
  | "foundDate"
  | "waypointCount"
  | "logCount"
  | "encodedHints"
  | "hasCorrectedCoords"
  | "consecutiveDnfCount"
  | "lastFoundDate"
  | "lastLogDate"
  | "hasNeedsMaintenance"
  | "importedAt"
>;

export interface SaveWaypointRequest {
  code: string;
  prefix: string;
  name: string;
  waypointType: string;
  lat: number;
  lon: number;
  comment: string | null;
  url: string | null;
  parentGcCode: string;
  originalCode: string | null;
}

export interface LogSample {
  gcCode: string;
  logDate: string;
  cacheName: string;
  wordCount: number;
  charCount: number;
  snippet: string;
}

// The statistics of the user's own found-log texts, from the back end.
export interface OwnLogStats {
  totalLogs: number;
  totalWords: number;
  totalChars: number;
  avgWords: number;
  medianWords: number;
  longestLog: LogSample | null;
  shortestLog: LogSample | null;
  tftcCount: number;
  tftcPct: number;
  topWords: { word: string; count: number }[];
  matchedFinder: string | null;
}

// ---- elevation data ----

export interface DemRegionStatus {
  id: string;
  tileCount: number;
  cachedCount: number;
  estMb: number;
}

export interface DemStatus {
  tilesDir: string;
  cachedTileCount: number;
  cachedSizeBytes: number;
  neededTilesTotal: number;
  neededTilesCached: number;
  neededTilesMissing: number;
  regions: DemRegionStatus[];
}

export interface DemRegionDownloadResult {
  regionId: string;
  totalTiles: number;
  alreadyCached: number;
  downloaded: number;
  failed: number;
  cancelled: boolean;
}

export interface FetchElevationsRequest {
  gcCodes: string[];
  overwrite: boolean;
  autoDownloadTiles: boolean;
}

export interface FetchElevationsResult {
  totalRequested: number;
  queried: number;
  updated: number;
  skippedExisting: number;
  skippedInvalid: number;
  missingTiles: number;
  downloadedTiles: number;
  failed: number;
  cancelled: boolean;
}

export interface ElevationFetchProgress {
  stage: "calculating" | "downloading";
  tileName: string | null;
  processed: number;
  total: number;
  updated: number;
  failed: number;
}

// What the cache edit dialog sends to update_cache and create_cache.
export interface UpdateCacheAttribute {
  attributeId: number;
  inc: boolean;
  name: string;
}

export interface UpdateGeocache {
  gcCode: string;
  name: string;
  cacheType: string;
  container: string;
  difficulty: number | null;
  terrain: number | null;
  favoritePoints: number | null;
  lat: number;
  lon: number;
  elevation: number | null;
  hasCorrectedCoords: boolean;
  owner: string | null;
  placedDate: string | null;
  country: string | null;
  state: string | null;
  available: boolean;
  archived: boolean;
  found: boolean;
  userFlag: boolean;
  foundDate: string | null;
  shortDescription: string | null;
  longDescription: string | null;
  encodedHints: string | null;
  url: string | null;
  userData1: string | null;
  userData2: string | null;
  userData3: string | null;
  userData4: string | null;
  personalNote: string | null;
  attributes: UpdateCacheAttribute[];
}

export interface BulkUpdateCachesRequest {
  gcCodes: string[];
  setUserData1: boolean;
  userData1: string | null;
  setUserData2: boolean;
  userData2: string | null;
  setUserData3: boolean;
  userData3: string | null;
  setUserData4: boolean;
  userData4: string | null;
  setFound: boolean;
  found: boolean;
  setFoundDate: boolean;
  foundDate: string | null;
  setStatus: boolean;
  available: boolean;
  archived: boolean;
  setUserFlag: boolean;
  userFlag: boolean;
}

export type TransferMode = "copy" | "move";
export type TransferConflictPolicy = "overwrite" | "newer" | "skip";

export interface TransferCachesRequest {
  gcCodes: string[];
  targetDbPath: string | null;
  newTargetDbName: string | null;
  mode: TransferMode;
  conflictPolicy: TransferConflictPolicy;
}

export interface TransferCachesResult {
  mode: TransferMode;
  targetName: string;
  targetPath: string;
  copied: number;
  updated: number;
  skipped: number;
  deletedFromSource: number;
  waypointsTransferred: number;
  logsTransferred: number;
}

// The answer of import_gc_codes.
export interface ImportGcCodesResult {
  inserted: number;
  alreadyExists: number;
  insertedCodes: string[];
  totalUnique: number;
  totalInDb: number;
}
