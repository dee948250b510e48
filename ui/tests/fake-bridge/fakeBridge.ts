// A fake of the platform's `window.__TRVN__` for page tests: an in-memory back end that answers the
// database, settings and error-log commands with the back end's own texts, native dialogs answered from
// queues the test fills, and events the test emits. Installed before the page's script runs.
import type { TrvnBridge, EventCallback, InvokeOptions } from "../../src/lib/bridge";
import type { CommandArgs, CommandName, CommandResult } from "../../src/lib/commands";
import type {
  CacheAttributeRecord,
  CacheLogRecord,
  CacheRecord,
  DbStatus,
  SavedFilter,
  UpdateCheckResult,
  WaypointRecord,
  OwnLogStats,
  TransferCachesRequest,
  TransferCachesResult,
  UpdateGeocache,
} from "../../src/lib/types";
import type { DescriptionFilterGroup, LogFilterGroup } from "../../src/features/filters";
import { matchDescriptions, matchLogs, scripted, type MatchCandidate, type ScriptedMatch } from "./ruleMatch";
import { createFakeMacros, type FakeMacroFixture } from "./fakeMacros";

// The fake's answer to one command, typed by the page's command table: a renamed command or argument
// fails to compile here.
type Handler<K extends CommandName> = (args: CommandArgs<K>) => CommandResult<K> | Promise<CommandResult<K>>;
type Handlers = { [K in CommandName]?: Handler<K> };

// What the detail drawer loads for one cache.
export interface FakeCacheDetail {
  shortDescription?: string;
  longDescription?: string;
  waypoints?: WaypointRecord[];
  attributes?: CacheAttributeRecord[];
  logs?: CacheLogRecord[];
}

export interface FakeDatabase {
  path: string;
  sizeBytes: number;
  caches: Partial<CacheRecord>[];
  details?: Record<string, FakeCacheDetail>;
  tableColumns?: string | null;
  waypointCount?: number;
  logCount?: number;
}

export interface FakeFixture {
  label?: string;
  dataDir?: string;
  databases?: FakeDatabase[];
  // paths of databases (existing or not) in the recent list, newest first
  recent?: string[];
  activePath?: string | null;
  settings?: unknown;
  savedFilters?: SavedFilter[];
  // stored pocket-query settings by database path
  pqSettings?: Record<string, unknown>;
  // command name → error text answered instead of the normal answer
  failures?: Partial<Record<CommandName, string>>;
  // command name → answer given instead of the normal one
  answers?: { [K in CommandName]?: CommandResult<K> };
  // command name → milliseconds before the answer
  delays?: Partial<Record<CommandName, number>>;
  // commands whose calls wait before they run (nothing of theirs happens, no events either) until the
  // test calls release(name): what the page shows meanwhile stays there until the test has seen it
  holds?: CommandName[];
  // command name → number of elements an array answer's first part holds: given to the page's
  // onFirstPart at the call (a held call's too), the whole array at the answer
  firstParts?: Partial<Record<CommandName, number>>;
  updateCheck?: unknown;
  dem?: FakeDem;
  // what get_error_log_info answers; open_error_log and clear_error_log act on it
  errorLogInfo?: { path: string; exists: boolean; sizeBytes: number };
  // the platform's application version
  appVersion?: string;
  // payloads of update-download-progress sent while download_and_install_update runs (it then answers null)
  installProgress?: unknown[];
  // caches a GPX, ZIP or GSAK file holds, by path; import_gpx_files and import_gsak_database add or
  // replace them by code (a path not listed holds none)
  importFiles?: Record<string, Partial<CacheRecord>[]>;
  // answers of match_description_rules and match_log_filter in call order; later calls match the details
  matchScript?: Partial<Record<"match_description_rules" | "match_log_filter", ScriptedMatch[]>>;
  // answers of get_own_log_stats in call order (the last one repeats), each after its delay
  ownLogStats?: { delayMs?: number; answer: unknown }[];
  // what is_detached_map_open answers
  detachedOpen?: boolean;
  // how many of this page's first events to other windows are lost
  dropEmits?: number;
  macros?: FakeMacroFixture;
}

// The elevation tiles of the fake back end.
export interface FakeDem {
  tilesDir?: string;
  // names of the tiles in the tile folder
  cachedTiles?: string[];
  // bytes each cached tile counts in the status
  tileBytes?: number;
  // tiles that no source has
  unavailable?: string[];
  // milliseconds each tile download and each calculated tile takes
  downloadMs?: number;
  tileMs?: number;
  // elevation written for a code (else 100 + its position in the request)
  heights?: Record<string, number>;
}

export interface DialogCall {
  kind: "open" | "save" | "message" | "ask" | "confirm";
  text?: string;
  options: unknown;
}

export interface FakeControl {
  calls: { cmd: string; args: Record<string, unknown> }[];
  // the commands whose calls were answered (or failed), in the order of the answers: what a page does
  // right after an answer has happened once a later script of the test sees the answer here
  answered: string[];
  // calls under way that no hold keeps back
  outstanding(): number;
  errorLog: { source: string; message: string; details: string | null }[];
  dialogs: DialogCall[];
  openResults: (string | string[] | null)[];
  saveResults: (string | null)[];
  askResults: boolean[];
  opened: string[];
  // files written by export_stats_html_file and export_csv_file
  written: { path: string; content: string }[];
  ready: boolean;
  state(): { databases: string[]; recent: string[]; activePath: string | null; settings: unknown };
  emit(event: string, payload?: unknown): void;
  // events this page sent to other windows: (target label, event, payload)
  emitted: { to: string; event: string; payload: unknown }[];
  setFailure(cmd: CommandName, text: string | null): void;
  // Calls of a held command are answered as at their call, but only once released: `release` lets
  // all waiting calls go in call order (and ends the hold), `releaseLast` only the latest one.
  hold(cmd: CommandName): void;
  release(cmd: CommandName): void;
  releaseLast(cmd: CommandName): void;
  released: number; // held calls answered so far
  listenerCount(event: string): number;
  // the stored macros by name
  macros(): { name: string; code: string }[];
}

declare global {
  interface Window {
    __FAKE__?: FakeControl;
  }
}

const INVALID_NAME = 'Der Datenbankname enthält ungültige Zeichen (\\ / : * ? " < > |).';

function baseName(path: string): string {
  const i = path.lastIndexOf("/");
  return i < 0 ? path : path.slice(i + 1);
}

function dirName(path: string): string {
  const i = path.lastIndexOf("/");
  return i <= 0 ? "/" : path.slice(0, i);
}

function displayName(path: string): string {
  return baseName(path).replace(/\.(db|sqlite3?)$/i, "");
}

function validateName(raw: string): string {
  let name = raw.trim();
  for (;;) {
    const before = name;
    name = name
      .replace(/\.db$/, "")
      .replace(/\.sqlite$/, "")
      .replace(/\.sqlite3$/, "");
    if (name === before) break;
  }
  name = name.trim();
  if (name === "") throw "Bitte einen gültigen Datenbanknamen eingeben.";
  // eslint-disable-next-line no-control-regex
  if (name === "." || name === ".." || /[\\/:*?"<>|\u0000-\u001f\u007f-\u009f]/.test(name)) throw INVALID_NAME;
  return name;
}

// The regions' tiles: latitude rows with their west-edge longitudes, both ends included.
const DEM_REGIONS: [string, [number, number, number][]][] = [
  [
    "de",
    [
      [47, 6, 15],
      [48, 6, 15],
      [49, 6, 14],
      [50, 5, 14],
      [51, 5, 15],
      [52, 6, 14],
      [53, 6, 14],
      [54, 8, 13],
    ],
  ],
  [
    "dach",
    [
      [45, 5, 10],
      [46, 5, 16],
      [47, 6, 17],
      [48, 6, 17],
      [49, 6, 15],
      [50, 5, 14],
      [51, 5, 15],
      [52, 6, 14],
      [53, 6, 14],
      [54, 8, 13],
    ],
  ],
  [
    "benelux",
    [
      [49, 3, 6],
      [50, 2, 6],
      [51, 2, 6],
      [52, 3, 7],
      [53, 3, 7],
    ],
  ],
  [
    "alps",
    [
      [44, 5, 11],
      [45, 5, 16],
      [46, 5, 16],
      [47, 5, 16],
      [48, 10, 16],
    ],
  ],
];

function tileName(lat: number, lon: number): string {
  const la = Math.min(89, Math.max(-90, Math.floor(lat)));
  const lo = Math.min(179, Math.max(-180, Math.floor(lon)));
  return `${la >= 0 ? "N" : "S"}${String(Math.abs(la)).padStart(2, "0")}${lo >= 0 ? "E" : "W"}${String(Math.abs(lo)).padStart(3, "0")}`;
}

function regionTiles(id: string): string[] {
  const rows = DEM_REGIONS.find(([r]) => r === id)?.[1] ?? [];
  const out: string[] = [];
  for (const [lat, from, to] of rows) for (let lon = from; lon <= to; lon++) out.push(tileName(lat, lon));
  return out;
}

function usableCoords(lat: number, lon: number): boolean {
  return (
    Number.isFinite(lat) &&
    Number.isFinite(lon) &&
    Math.abs(lat) <= 90 &&
    Math.abs(lon) <= 180 &&
    !(Math.abs(lat) <= 0.000001 && Math.abs(lon) <= 0.000001)
  );
}

function fullCache(partial: Partial<CacheRecord>, id: number): CacheRecord {
  return {
    id,
    gcCode: `GC${id}`,
    name: `Cache ${id}`,
    cacheType: "Traditional Cache",
    container: "Small",
    difficulty: 1.5,
    terrain: 2,
    favoritePoints: 0,
    elevation: null,
    lat: 50.1,
    lon: 8.6,
    origLat: null,
    origLon: null,
    hasCorrectedCoords: false,
    available: true,
    archived: false,
    found: false,
    foundDate: null,
    foundLogId: null,
    userFlag: false,
    owner: "owner",
    placedBy: "owner",
    placedDate: "2020-01-01",
    country: "Germany",
    state: "Hessen",
    url: null,
    encodedHints: null,
    personalNote: null,
    userData1: null,
    userData2: null,
    userData3: null,
    userData4: null,
    importedAt: "2026-01-01T00:00:00Z",
    waypointCount: 0,
    logCount: 0,
    attributeCount: 0,
    attributes: [],
    recentLogs: [],
    lastFoundDate: null,
    lastLogDate: null,
    consecutiveDnfCount: 0,
    hasNeedsMaintenance: false,
    ...partial,
  };
}

export function installFakeBridge(fixture: FakeFixture): FakeControl {
  const dataDir = fixture.dataDir ?? "/home/geo/.local/share/com.trevanto.app";
  const databasesDir = `${dataDir}/databases`;
  const files = new Map<string, FakeDatabase>();
  for (const db of fixture.databases ?? []) files.set(db.path, { ...db });
  let recent = [...(fixture.recent ?? [])];
  let activePath: string | null = fixture.activePath ?? null;
  const pqSettings = new Map<string, unknown>(Object.entries(fixture.pqSettings ?? {}));
  let settings: unknown = fixture.settings ?? {};
  let savedFilters: SavedFilter[] = fixture.savedFilters ?? [];
  const failures: Partial<Record<string, string>> = { ...(fixture.failures ?? {}) };
  const listeners = new Map<string, Set<EventCallback>>();
  const dem = fixture.dem ?? {};
  const demTiles = new Set(dem.cachedTiles ?? []);
  let demCancel = false;
  const emitEvent = (event: string, payload: unknown) => {
    for (const cb of listeners.get(event) ?? []) cb(payload ?? null);
  };
  const progress = (
    stage: string,
    tileName: string | null,
    processed: number,
    total: number,
    updated: number,
    failed: number,
  ) => emitEvent("elevation-fetch-progress", { stage, tileName, processed, total, updated, failed });

  const putRecent = (path: string) => {
    recent = [path, ...recent.filter((p) => p.toLowerCase() !== path.toLowerCase())].slice(0, 15);
  };

  const status = (): DbStatus => {
    const entries: string[] = [];
    for (const p of recent) if (!entries.some((e) => e.toLowerCase() === p.toLowerCase())) entries.push(p);
    const managed = [...files.keys()].filter((p) => dirName(p) === databasesDir).sort();
    for (const p of managed) if (!entries.some((e) => e.toLowerCase() === p.toLowerCase())) entries.push(p);
    const active = activePath ? files.get(activePath) : undefined;
    return {
      databasesDir,
      activePath,
      activeName: activePath ? displayName(activePath) : null,
      cacheCount: active ? active.caches.length : 0,
      waypointCount: active ? (active.waypointCount ?? 0) : 0,
      logCount: active ? (active.logCount ?? 0) : 0,
      recentDatabases: entries.map((path) => ({
        path,
        name: displayName(path),
        exists: files.has(path),
        isManaged: dirName(path).toLowerCase() === databasesDir.toLowerCase(),
        sizeBytes: files.get(path)?.sizeBytes ?? 0,
      })),
    };
  };

  const active = (): FakeDatabase => {
    const db = activePath ? files.get(activePath) : undefined;
    if (!db) throw "Keine aktive Datenbank geöffnet.";
    return db;
  };
  const findCache = (code: string): CacheRecord => {
    const list = active().caches;
    const i = list.findIndex((c, n) => fullCache(c, n + 1).gcCode === code);
    if (i < 0) throw `Cache '${code}' wurde nicht gefunden.`;
    return fullCache(list[i]!, i + 1);
  };
  // The active database's caches with their details, in id order; none without an active database.
  const candidates = (): MatchCandidate[] => {
    const db = activePath ? files.get(activePath) : undefined;
    return (db?.caches ?? []).map((c, i) => {
      const gcCode = fullCache(c, i + 1).gcCode;
      const d = db?.details?.[gcCode];
      return { gcCode, shortDescription: d?.shortDescription, longDescription: d?.longDescription, logs: d?.logs };
    });
  };
  const patchCache = (code: string, patch: Partial<CacheRecord>) => {
    const db = active();
    const i = db.caches.findIndex((c, n) => fullCache(c, n + 1).gcCode === code);
    if (i < 0) throw `Cache '${code}' wurde nicht gefunden.`;
    db.caches[i] = { ...db.caches[i], ...patch };
  };

  // The edit record as the back end reads it: the name and coordinates checked first.
  const editRecord = (data: UpdateGeocache): UpdateGeocache => {
    if (data.name.trim() === "") throw "Der Cache-Name darf nicht leer sein.";
    if (!Number.isFinite(data.lat) || !Number.isFinite(data.lon) || Math.abs(data.lat) > 90 || Math.abs(data.lon) > 180)
      throw "Ungültige Koordinaten (Breitengrad -90..90, Längengrad -180..180).";
    return { ...data, gcCode: data.gcCode.trim(), name: data.name.trim() };
  };

  // Copies or moves caches into another fake database, with `transfer-progress` events on the way.
  const transfer = async (r: TransferCachesRequest): Promise<TransferCachesResult> => {
    if (r.mode !== "copy" && r.mode !== "move") throw "Ungültiger Übertragungsmodus.";
    if (r.gcCodes.length === 0) throw "Keine Caches zum Übertragen ausgewählt.";
    const source = active();
    const newName = (r.newTargetDbName ?? "").trim();
    const path = newName !== "" ? `${databasesDir}/${validateName(newName)}.db` : (r.targetDbPath ?? "").trim();
    if (path === "") throw "Bitte eine Zieldatenbank auswählen oder einen neuen Namen eingeben.";
    if (activePath && path.toLowerCase() === activePath.toLowerCase())
      throw "Quelle und Ziel dürfen nicht dieselbe Datenbank sein.";
    if (newName === "" && !files.has(path)) throw `Zieldatenbank wurde nicht gefunden: ${path}`;
    if (!files.has(path)) files.set(path, { path, sizeBytes: 98304, caches: [] });
    const target = files.get(path)!;
    const label = newName !== "" ? newName : "Datenbank";
    const result: TransferCachesResult = {
      mode: r.mode,
      targetName: displayName(path),
      targetPath: path,
      copied: 0,
      updated: 0,
      skipped: 0,
      deletedFromSource: 0,
      waypointsTransferred: 0,
      logsTransferred: 0,
    };
    const moved = new Set<string>();
    const total = r.gcCodes.length;
    const step = (stage: string, current: number) =>
      emitEvent("transfer-progress", {
        kind: "export",
        stage,
        current,
        total,
        label,
        fileIndex: null,
        fileTotal: null,
      });
    step("loading", 0);
    for (const [n, code] of r.gcCodes.entries()) {
      const i = source.caches.findIndex((c, k) => fullCache(c, k + 1).gcCode === code);
      if (i < 0) continue;
      const cache = fullCache(source.caches[i]!, i + 1);
      const at = target.caches.findIndex((c, k) => fullCache(c, k + 1).gcCode === code);
      if (at >= 0) {
        const old = fullCache(target.caches[at]!, at + 1);
        const replace =
          r.conflictPolicy === "skip"
            ? false
            : r.conflictPolicy === "newer"
              ? (cache.importedAt ?? "") > (old.importedAt ?? "")
              : true;
        if (!replace) {
          result.skipped += 1;
          continue;
        }
        target.caches[at] = { ...cache };
        result.updated += 1;
      } else {
        target.caches.push({ ...cache });
        result.copied += 1;
      }
      moved.add(code);
      step("saving", n + 1);
    }
    step("finalizing", total);
    if (r.mode === "move") {
      source.caches = source.caches.filter((c, k) => !moved.has(fullCache(c, k + 1).gcCode));
      result.deletedFromSource = moved.size;
    }
    putRecent(path);
    if (activePath) putRecent(activePath);
    return result;
  };

  let errorLogInfo = fixture.errorLogInfo ?? { path: `${dataDir}/error.log`, exists: false, sizeBytes: 0 };
  // The GPX and GSAK imports: every listed cache is added or replaces the one with its code.
  const importCaches = (paths: string[]) => {
    if (!activePath) throw "Keine aktive Datenbank geöffnet. Bitte zuerst eine Datenbank anlegen oder öffnen.";
    const db = active();
    let imported = 0;
    let updated = 0;
    paths.forEach((path, i) => {
      const incoming = fixture.importFiles?.[path] ?? [];
      emitEvent("transfer-progress", {
        kind: "import",
        stage: "saving",
        current: 0,
        total: incoming.length,
        label: baseName(path),
        fileIndex: paths.length > 1 ? i + 1 : null,
        fileTotal: paths.length > 1 ? paths.length : null,
      });
      for (const cache of incoming) {
        const at = db.caches.findIndex((c, n) => fullCache(c, n + 1).gcCode === cache.gcCode);
        if (at < 0) {
          db.caches.push(cache);
          imported += 1;
        } else {
          db.caches[at] = { ...db.caches[at], ...cache };
          updated += 1;
        }
      }
    });
    return {
      filesProcessed: paths.length,
      imported,
      updated,
      waypointsImported: 0,
      waypointsUpdated: 0,
      logsImported: 0,
      logsUpdated: 0,
      skipped: 0,
      housekeeping: null,
      totalInDb: db.caches.length,
      warnings: [],
    };
  };
  const exportAnswer = (a: Record<string, unknown>) => {
    const codes = (a.gcCodes as string[]) ?? [];
    if (codes.length === 0) throw "Keine Caches zum Exportieren vorhanden.";
    const db = active();
    const known = codes.filter((code) => db.caches.some((c, n) => fullCache(c, n + 1).gcCode === code));
    const waypoints = known.reduce((sum, code) => sum + (db.details?.[code]?.waypoints?.length ?? 0), 0);
    const logs = known.reduce((sum, code) => sum + (db.details?.[code]?.logs?.length ?? 0), 0);
    return { path: String(a.path), cachesExported: known.length, waypointsExported: waypoints, logsExported: logs };
  };

  const need = (path: string) => {
    if (!files.has(path)) throw `Datenbankdatei '${path}' wurde nicht gefunden.`;
  };

  const written: { path: string; content: string }[] = [];
  const macroStore = createFakeMacros(fixture.macros, dataDir, () => activePath !== null, written);
  const handlers: Handlers = {
    ...macroStore.handlers,
    get_app_settings: () => settings,
    save_app_settings: (a) => {
      settings = a.settings;
      return settings;
    },
    check_for_updates: () => {
      if (fixture.updateCheck === undefined) throw "Versionsprüfung fehlgeschlagen: offline";
      return fixture.updateCheck as UpdateCheckResult;
    },
    download_and_install_update: () => {
      (fixture.installProgress ?? []).forEach((payload, i) =>
        setTimeout(() => control.emit("update-download-progress", payload), 150 * (i + 1)),
      );
      if (!fixture.installProgress)
        control.opened.push(String((fixture.updateCheck as { downloadUrl?: string } | undefined)?.downloadUrl ?? ""));
      return null;
    },
    get_error_log_info: () => ({ ...errorLogInfo }),
    open_error_log: () => {
      control.opened.push(errorLogInfo.exists ? errorLogInfo.path : dataDir);
      return null;
    },
    clear_error_log: () => {
      errorLogInfo = { ...errorLogInfo, exists: false, sizeBytes: 0 };
      return null;
    },
    save_waypoint: (a) => {
      const d = a.data as unknown as Record<string, unknown>;
      const lat = Number(d.lat);
      const lon = Number(d.lon);
      if (!Number.isFinite(lat) || !Number.isFinite(lon) || Math.abs(lat) > 90 || Math.abs(lon) > 180)
        throw "Ungültige Wegpunkt-Koordinaten.";
      const parent = String(d.parentGcCode ?? "").trim();
      if (parent === "") throw "Übergeordneter GC-Code fehlt.";
      const db = active();
      findCache(parent);
      const prefix = String(d.prefix ?? "").toUpperCase() || "WP";
      const code = String(d.code ?? "").toUpperCase() || prefix + parent.toUpperCase().replace(/^GC/, "");
      const details = (db.details ??= {});
      const entry = (details[parent] ??= {});
      const original = typeof d.originalCode === "string" ? d.originalCode.toUpperCase() : null;
      const list = (entry.waypoints ??= []).filter(
        (w) => w.code !== code && (original === null || w.code.toUpperCase() !== original),
      );
      const wp: WaypointRecord = {
        id: list.length + 1,
        code,
        parentGcCode: parent,
        prefix,
        name: String(d.name ?? ""),
        waypointType: String(d.waypointType ?? "") || "Reference Point",
        lat,
        lon,
        comment: (d.comment as string | null) ?? null,
        url: (d.url as string | null) ?? null,
      } as WaypointRecord;
      entry.waypoints = [...list, wp].sort((x, y) => x.code.localeCompare(y.code));
      patchCache(parent, { waypointCount: entry.waypoints.length });
      return wp;
    },
    delete_waypoint: (a) => {
      const db = active();
      const code = String(a.code).toUpperCase();
      for (const [parent, entry] of Object.entries(db.details ?? {})) {
        const before = entry.waypoints?.length ?? 0;
        entry.waypoints = (entry.waypoints ?? []).filter((w) => w.code.toUpperCase() !== code);
        if (entry.waypoints.length !== before) {
          patchCache(parent, { waypointCount: entry.waypoints.length });
          return before - entry.waypoints.length;
        }
      }
      return 0;
    },
    update_cache: (a) => {
      const d = editRecord(a.data);
      const db = active();
      const i = db.caches.findIndex((c, n) => fullCache(c, n + 1).gcCode === d.gcCode);
      if (i < 0) throw `Cache '${d.gcCode}' konnte nicht aktualisiert werden: nicht gefunden`;
      const old = fullCache(db.caches[i]!, i + 1);
      const moved = Math.abs(old.lat - d.lat) > 1e-7 || Math.abs(old.lon - d.lon) > 1e-7;
      const orig = d.hasCorrectedCoords && moved && old.origLat === null ? { origLat: old.lat, origLon: old.lon } : {};
      const { attributes, shortDescription, longDescription, ...fields } = d;
      db.caches[i] = {
        ...db.caches[i],
        ...fields,
        ...orig,
        attributes: attributes.map((x) => ({ attributeId: x.attributeId, inc: x.inc })),
        attributeCount: attributes.length,
      };
      const details = (db.details ??= {});
      details[d.gcCode] = {
        ...details[d.gcCode],
        shortDescription: shortDescription ?? undefined,
        longDescription: longDescription ?? undefined,
        attributes,
      };
      return { ...fullCache(db.caches[i]!, i + 1), shortDescription, longDescription };
    },
    create_cache: (a) => {
      const d = editRecord(a.data);
      const code = d.gcCode.trim().toUpperCase();
      if (!/^[A-Za-z0-9_-]{1,20}$/.test(code))
        throw "Ungültiger GC-Code (1–20 Zeichen, nur Buchstaben, Ziffern, '-' oder '_').";
      const db = active();
      if (db.caches.some((c, n) => fullCache(c, n + 1).gcCode.toUpperCase() === code))
        throw `Ein Cache mit dem Code '${code}' existiert bereits in dieser Datenbank.`;
      const { attributes, shortDescription, longDescription, ...fields } = d;
      db.caches.push({
        ...fields,
        gcCode: code,
        id: db.caches.length + 1,
        attributes: attributes.map((x) => ({ attributeId: x.attributeId, inc: x.inc })),
        attributeCount: attributes.length,
        importedAt: "2026-06-01T00:00:00Z",
      });
      (db.details ??= {})[code] = {
        shortDescription: shortDescription ?? undefined,
        longDescription: longDescription ?? undefined,
        attributes,
      };
      return fullCache(db.caches[db.caches.length - 1]!, db.caches.length);
    },
    bulk_update_caches: (a) => {
      const r = a.request;
      const db = active();
      const wanted = new Set(r.gcCodes);
      let n = 0;
      db.caches = db.caches.map((c, i) => {
        if (!wanted.has(fullCache(c, i + 1).gcCode)) return c;
        n += 1;
        const next: Partial<CacheRecord> = { ...c };
        for (const k of [1, 2, 3, 4] as const) if (r[`setUserData${k}`]) next[`userData${k}`] = r[`userData${k}`];
        if (r.setFound) next.found = r.found;
        if (r.setFoundDate) next.foundDate = r.foundDate;
        if (r.setStatus) {
          next.available = r.available;
          next.archived = r.archived;
        }
        if (r.setUserFlag) next.userFlag = r.userFlag;
        return next;
      });
      return n;
    },
    transfer_caches_to_database: async (a) => transfer(a.request),
    export_gpx_file: (a) => exportAnswer(a),
    import_gpx_files: (a) => importCaches(a.paths),
    // in-app browser: one tab list; quick adds and site jobs answer through their events
    ...fakeBrowser((event, payload) => control.emit(event, payload)),
    import_gsak_database: (a) => importCaches([a.path]),
    import_field_notes: (a) => {
      const db = active();
      return {
        entriesRead: 0,
        foundUpdated: 0,
        alreadyFound: 0,
        notesSaved: 0,
        otherLogs: 0,
        notInDb: 0,
        notFoundCodes: [],
        skipped: 0,
        filesProcessed: a.paths.length,
        totalInDb: db.caches.length,
        warnings: [],
      };
    },
    import_macro_files: (a) =>
      a.paths.map((path, i) => {
        const name = baseName(path).replace(/\.lua$/i, "");
        return { name, path: `/macros/${name}.lua`, code: "", updatedAt: i };
      }),
    export_html_tour_file: (a) => exportAnswer(a),
    export_ggz_file: (a) => exportAnswer(a),
    export_kml_file: (a) => exportAnswer(a),
    export_geojson_file: (a) => exportAnswer(a),
    export_garmin_poi_csv_file: (a) => exportAnswer(a),
    get_saved_filters: () => savedFilters,
    save_filter_preset: (a) => {
      const preset = a.preset as SavedFilter;
      if (!preset.name.trim()) throw "Bitte einen Filternamen eingeben.";
      savedFilters = [
        ...savedFilters.filter((f) => f.id !== preset.id && f.name.toLowerCase() !== preset.name.toLowerCase()),
        preset,
      ];
      return savedFilters;
    },
    delete_filter_preset: (a) => {
      savedFilters = savedFilters.filter((f) => f.id !== a.id);
      return savedFilters;
    },
    log_frontend_error: (a) => {
      control.errorLog.push({
        source: String(a.source),
        message: String(a.message),
        details: (a.details as string | null) ?? null,
      });
      return null;
    },
    is_detached_map_open: () => fixture.detachedOpen === true,
    set_detached_map_title: () => null,
    open_detached_map_window: () => null,
    close_detached_map_window: () => null,
    focus_main_window: () => null,
    get_table_columns: () => active().tableColumns ?? null,
    save_table_columns: (a) => {
      active().tableColumns = String(a.configJson);
      return null;
    },
    get_cache_detail: (a) => {
      const c = findCache(String(a.gcCode));
      const d = active().details?.[String(a.gcCode)];
      return { ...c, shortDescription: d?.shortDescription ?? null, longDescription: d?.longDescription ?? null };
    },
    get_waypoints: (a) => (activePath ? (active().details?.[String(a.parentGcCode)]?.waypoints ?? []) : []),
    get_cache_attributes: (a) => active().details?.[String(a.gcCode)]?.attributes ?? [],
    get_cache_logs: (a) => active().details?.[String(a.gcCode)]?.logs ?? [],
    set_cache_user_flag: (a) => {
      patchCache(String(a.gcCode), { userFlag: a.userFlag === true });
      return true;
    },
    set_cache_personal_note: (a) => {
      const note = typeof a.personalNote === "string" && a.personalNote.trim() !== "" ? a.personalNote.trim() : null;
      patchCache(String(a.gcCode), { personalNote: note });
      return note;
    },
    // cache toolbar, row menus and the GC-code import
    delete_cache: (a) => {
      const db = active();
      const before = db.caches.length;
      db.caches = db.caches.filter((c, n) => fullCache(c, n + 1).gcCode !== String(a.gcCode));
      if (db.caches.length === before) throw `Cache '${String(a.gcCode)}' wurde nicht gefunden.`;
      return before - db.caches.length;
    },
    delete_caches: (a) => {
      const db = active();
      const gone = new Set(a.gcCodes);
      const before = db.caches.length;
      db.caches = db.caches.filter((c, n) => !gone.has(fullCache(c, n + 1).gcCode));
      return before - db.caches.length;
    },
    clear_all_user_flags: () => {
      const db = active();
      let n = 0;
      db.caches = db.caches.map((c, i) => {
        if (!fullCache(c, i + 1).userFlag) return c;
        n += 1;
        return { ...c, userFlag: false };
      });
      return n;
    },
    import_gc_codes: (a) => {
      if (!activePath) throw "Keine aktive Datenbank geöffnet. Bitte zuerst eine Datenbank anlegen oder öffnen.";
      const db = active();
      const codes = [
        ...new Set(a.gcCodes.map((c) => c.trim().toUpperCase()).filter((c) => /^GC[A-Z0-9]{1,8}$/.test(c))),
      ];
      const stored = new Set(db.caches.map((c, i) => fullCache(c, i + 1).gcCode.toUpperCase()));
      const insertedCodes = codes.filter((c) => !stored.has(c));
      const userData1 = typeof a.userData1 === "string" && a.userData1.trim() !== "" ? a.userData1.trim() : null;
      for (const code of insertedCodes) {
        db.caches.push({
          gcCode: code,
          name: code,
          cacheType: "Unknown",
          container: "Unknown",
          lat: 0,
          lon: 0,
          url: `https://coord.info/${code}`,
          userData1,
        });
      }
      return {
        totalUnique: codes.length,
        inserted: insertedCodes.length,
        alreadyExists: codes.length - insertedCodes.length,
        insertedCodes,
        totalInDb: db.caches.length,
      };
    },
    get_db_status: () => status(),
    get_caches: () => {
      const db = activePath ? files.get(activePath) : undefined;
      return (db?.caches ?? []).map((c, i) => fullCache(c, i + 1));
    },
    create_database: (a) => {
      const name = validateName(String(a.name));
      const path = `${databasesDir}/${name}.db`;
      if (files.has(path)) throw `Eine Datenbank mit dem Namen '${name}' existiert bereits.`;
      files.set(path, { path, sizeBytes: 98304, caches: [] });
      activePath = path;
      putRecent(path);
      return status();
    },
    open_database: (a) => {
      const path = String(a.path);
      need(path);
      activePath = path;
      putRecent(path);
      return status();
    },
    rename_database: (a) => {
      const path = String(a.path);
      const name = validateName(String(a.newName));
      need(path);
      const ext = /\.(db|sqlite3?)$/i.exec(path)?.[0] ?? "";
      const target = `${dirName(path)}/${name}${ext}`;
      if (files.has(target)) throw `Eine Datenbank mit dem Namen '${name}' existiert bereits.`;
      const db = files.get(path)!;
      files.delete(path);
      files.set(target, { ...db, path: target });
      recent = recent.filter((p) => p.toLowerCase() !== path.toLowerCase());
      if (activePath === path) activePath = target;
      putRecent(target);
      return status();
    },
    delete_database: (a) => {
      const path = String(a.path);
      if (activePath === path) activePath = null;
      files.delete(path);
      recent = recent.filter((p) => p.toLowerCase() !== path.toLowerCase());
      return status();
    },
    backup_database: (a) => {
      const source = String(a.sourcePath);
      const target = String(a.targetPath);
      need(source);
      if (source === target) throw "Zielpfad für das Backup darf nicht mit der Quelldatenbank identisch sein.";
      files.set(target, { ...files.get(source)!, path: target });
      return null;
    },
    remove_recent_database: (a) => {
      const path = String(a.path);
      recent = recent.filter((p) => p.toLowerCase() !== path.toLowerCase());
      if (activePath && activePath.toLowerCase() === path.toLowerCase()) activePath = null;
      return status();
    },
    match_description_rules: async (a) => {
      const n = control.calls.filter((c) => c.cmd === "match_description_rules").length - 1;
      const groups = a.groups as DescriptionFilterGroup[];
      return (
        (await scripted(fixture.matchScript?.match_description_rules, n)) ?? matchDescriptions(candidates(), groups)
      );
    },
    match_log_filter: async (a) => {
      const n = control.calls.filter((c) => c.cmd === "match_log_filter").length - 1;
      const groups = a.groups as LogFilterGroup[];
      return (await scripted(fixture.matchScript?.match_log_filter, n)) ?? matchLogs(candidates(), groups);
    },
    get_own_log_stats: async () => {
      const list = fixture.ownLogStats ?? [];
      const n = control.calls.filter((c) => c.cmd === "get_own_log_stats").length;
      const entry = list[Math.min(n - 1, list.length - 1)];
      if (!entry)
        return {
          totalLogs: 0,
          totalWords: 0,
          totalChars: 0,
          avgWords: 0,
          medianWords: 0,
          longestLog: null,
          shortestLog: null,
          tftcCount: 0,
          tftcPct: 0,
          topWords: [],
          matchedFinder: null,
        };
      await wait(entry.delayMs ?? 0);
      return entry.answer as OwnLogStats;
    },
    export_stats_html_file: (a) => {
      control.written.push({ path: String(a.path), content: String(a.content) });
      return String(a.path);
    },
    export_csv_file: (a) => {
      control.written.push({ path: a.path, content: a.content });
      return a.path;
    },
    submit_macro_ui_response: () => null,
    get_dem_status: (a) => {
      const needed = new Set((a.neededTiles as string[]).filter((n) => n !== "").map((n) => n.toUpperCase()));
      const neededCached = [...needed].filter((n) => demTiles.has(n)).length;
      return {
        tilesDir: dem.tilesDir ?? `${dataDir}/dem_tiles`,
        cachedTileCount: demTiles.size,
        cachedSizeBytes: demTiles.size * (dem.tileBytes ?? 900000),
        neededTilesTotal: needed.size,
        neededTilesCached: neededCached,
        neededTilesMissing: needed.size - neededCached,
        regions: DEM_REGIONS.map(([id]) => {
          const tiles = regionTiles(id);
          return {
            id,
            tileCount: tiles.length,
            cachedCount: tiles.filter((n) => demTiles.has(n)).length,
            estMb: Math.max(1, Math.ceil(0.4 * tiles.length)),
          };
        }),
      };
    },
    clear_dem_tiles: () => {
      const n = demTiles.size;
      demTiles.clear();
      return n;
    },
    cancel_elevation_fetch: () => {
      demCancel = true;
      return null;
    },
    download_dem_region: async (a) => {
      const id = String(a.regionId);
      const tiles = regionTiles(id);
      if (tiles.length === 0) throw `Unbekannte DEM-Region '${id}'.`;
      demCancel = false;
      const cached = tiles.filter((n) => demTiles.has(n)).length;
      const missing = tiles.filter((n) => !demTiles.has(n));
      let downloaded = 0;
      let cancelled = false;
      progress("downloading", null, cached, tiles.length, 0, 0);
      for (const [i, name] of missing.entries()) {
        if (demCancel) {
          cancelled = true;
          break;
        }
        progress("downloading", name, cached + i, tiles.length, downloaded, 0);
        await downloadWait();
        if (!(dem.unavailable ?? []).includes(name)) {
          demTiles.add(name);
          downloaded += 1;
        }
      }
      if (missing.length > 0) progress("downloading", null, downloaded + cached, tiles.length, downloaded, 0);
      return { regionId: id, totalTiles: tiles.length, alreadyCached: cached, downloaded, failed: 0, cancelled };
    },
    fetch_elevations: async (a) => {
      demCancel = false;
      const request = a.request as { gcCodes: string[]; overwrite?: boolean; autoDownloadTiles?: boolean };
      const db = active();
      const wanted = new Set(request.gcCodes.map((c) => c.toUpperCase()));
      const result = {
        totalRequested: request.gcCodes.length,
        queried: 0,
        updated: 0,
        skippedExisting: 0,
        skippedInvalid: 0,
        missingTiles: 0,
        downloadedTiles: 0,
        failed: 0,
        cancelled: false,
      };
      const byTile = new Map<string, number[]>();
      db.caches.forEach((partial, i) => {
        const c = fullCache(partial, i + 1);
        if (!wanted.has(c.gcCode.toUpperCase())) return;
        if (!usableCoords(c.lat, c.lon)) result.skippedInvalid += 1;
        else if (c.elevation !== null && request.overwrite !== true) result.skippedExisting += 1;
        else {
          const name = tileName(c.lat, c.lon);
          byTile.set(name, [...(byTile.get(name) ?? []), i]);
        }
      });
      const total = [...byTile.values()].reduce((n, list) => n + list.length, 0);
      progress("calculating", null, 0, total, 0, 0);
      const names = [...byTile.keys()].sort();
      const missing = names.filter((n) => !demTiles.has(n));
      if (request.autoDownloadTiles !== false) {
        for (const [i, name] of missing.entries()) {
          if (demCancel) {
            result.cancelled = true;
            break;
          }
          progress("downloading", name, i, missing.length, result.downloadedTiles, result.missingTiles);
          await downloadWait();
          if (demCancel) {
            result.missingTiles += 1;
            continue;
          }
          if ((dem.unavailable ?? []).includes(name)) result.missingTiles += 1;
          else {
            demTiles.add(name);
            result.downloadedTiles += 1;
          }
        }
      }
      for (const name of names) {
        if (demCancel) {
          result.cancelled = true;
          break;
        }
        const rows = byTile.get(name)!;
        if (!demTiles.has(name)) {
          if (request.autoDownloadTiles === false) result.missingTiles += 1;
          result.failed += rows.length;
        } else {
          for (const i of rows) {
            const code = fullCache(db.caches[i]!, i + 1).gcCode;
            db.caches[i] = { ...db.caches[i], elevation: dem.heights?.[code] ?? 100 + request.gcCodes.indexOf(code) };
            result.updated += 1;
          }
        }
        result.queried += rows.length;
        progress("calculating", name, result.queried, total, result.updated, result.failed);
        await wait(dem.tileMs ?? 0);
      }
      return result;
    },
    // the pocket-query job's stored settings of the active database
    get_pq_housekeeping_settings: () => {
      if (!activePath) throw "Keine aktive Datenbank geöffnet. Bitte zuerst eine Datenbank anlegen oder öffnen.";
      return pqSettings.get(activePath) ?? {};
    },
  };

  const wait = (ms: number) => new Promise((ok) => setTimeout(ok, ms));
  const held = new Map<string, (() => void)[]>();
  // A tile download takes dem.downloadMs; a cancel stops it under way, as the back end's does.
  const downloadWait = async () => {
    const end = Date.now() + (dem.downloadMs ?? 0);
    while (Date.now() < end && !demCancel) await wait(Math.min(50, end - Date.now()));
  };

  // Calls of the fixture's `holds` wait before they run, until release.
  const waiting = new Map<string, (() => void)[]>((fixture.holds ?? []).map((cmd) => [cmd, []]));

  let running = 0; // calls not answered yet
  let holding = 0; // of them, the ones a hold keeps back
  const channel = typeof BroadcastChannel === "function" ? new BroadcastChannel("trvn-fake-windows") : null;
  const bridge: TrvnBridge = {
    label: fixture.label ?? "main",
    async invoke<T>(cmd: string, args: object = {}, options?: InvokeOptions): Promise<T> {
      const a = args as Record<string, unknown>;
      control.calls.push({ cmd, args: JSON.parse(JSON.stringify(a)) as Record<string, unknown> });
      running += 1;
      const heldBack = async (gate: (() => void)[]) => {
        holding += 1;
        try {
          await new Promise<void>((ok) => gate.push(ok));
        } finally {
          holding -= 1;
        }
      };
      try {
        if (waiting.has(cmd)) await heldBack(waiting.get(cmd)!);
        const delay = (fixture.delays as Record<string, number> | undefined)?.[cmd];
        await wait(delay ?? 1);
        if (failures[cmd] !== undefined) throw failures[cmd];
        if (fixture.answers && cmd in fixture.answers) return (fixture.answers as Record<string, unknown>)[cmd] as T;
        const handler = (handlers as Record<string, ((args: Record<string, unknown>) => unknown) | undefined>)[cmd];
        if (!handler) throw `command ${cmd} not found`;
        const answer = (await handler(a)) as T;
        const firstPart = (fixture.firstParts as Record<string, number> | undefined)?.[cmd];
        if (firstPart !== undefined && Array.isArray(answer) && answer.length > firstPart)
          options?.onFirstPart?.(answer.slice(0, firstPart));
        const gate = held.get(cmd);
        if (gate) {
          await heldBack(gate);
          control.released += 1;
        }
        return answer;
      } finally {
        running -= 1;
        control.answered.push(cmd);
      }
    },
    listen(event, cb) {
      let set = listeners.get(event);
      if (!set) listeners.set(event, (set = new Set()));
      set.add(cb);
      return () => set.delete(cb);
    },
    unlisten(event, cb) {
      listeners.get(event)?.delete(cb);
    },
    // Events to another window go to the pages of the same test over a broadcast channel.
    async emitTo(to, event, payload) {
      const copy = payload === undefined ? null : (JSON.parse(JSON.stringify(payload)) as unknown);
      control.emitted.push({ to, event, payload: copy });
      if (control.emitted.length <= (fixture.dropEmits ?? 0)) return;
      channel?.postMessage({ to, event, payload: copy });
    },
    ready() {
      control.ready = true;
    },
    async openDialog(options) {
      control.dialogs.push({ kind: "open", options });
      return control.openResults.shift() ?? null;
    },
    async saveDialog(options) {
      control.dialogs.push({ kind: "save", options });
      return control.saveResults.shift() ?? null;
    },
    async message(text, options) {
      control.dialogs.push({ kind: "message", text, options });
    },
    async ask(text, options) {
      control.dialogs.push({ kind: "ask", text, options });
      return control.askResults.shift() ?? false;
    },
    async confirm(text, options) {
      control.dialogs.push({ kind: "confirm", text, options });
      return control.askResults.shift() ?? false;
    },
    async openUrl(url) {
      control.opened.push(url);
    },
    async openPath(path) {
      control.opened.push(path);
    },
    async revealItemInDir(path) {
      control.opened.push(path);
    },
    async appVersion() {
      return fixture.appVersion ?? "0.4.20-alpha";
    },
  };

  const control: FakeControl = {
    calls: [],
    answered: [],
    outstanding: () => running - holding,
    errorLog: [],
    dialogs: [],
    openResults: [],
    saveResults: [],
    written,
    askResults: [],
    opened: [],
    ready: false,
    emitted: [],
    state: () => ({ databases: [...files.keys()].sort(), recent: [...recent], activePath, settings }),
    emit: emitEvent,
    setFailure(cmd, text) {
      if (text === null) delete failures[cmd];
      else failures[cmd] = text;
    },
    hold(cmd) {
      if (!held.has(cmd)) held.set(cmd, []);
    },
    release(cmd) {
      const gate = held.get(cmd);
      held.delete(cmd);
      for (const ok of gate ?? []) ok();
      const before = waiting.get(cmd);
      waiting.delete(cmd);
      for (const ok of before ?? []) ok();
    },
    releaseLast(cmd) {
      held.get(cmd)?.pop()?.();
    },
    released: 0,
    listenerCount: (event) => listeners.get(event)?.size ?? 0,
    macros: macroStore.files,
  };

  if (channel)
    channel.onmessage = (e: MessageEvent) => {
      const m = e.data as { to?: string; event?: string; payload?: unknown };
      if (m && m.to === bridge.label && typeof m.event === "string") emitEvent(m.event, m.payload);
    };
  window.__TRVN__ = bridge;
  window.__FAKE__ = control;
  return control;
}

// The in-app browser's commands: a tab list that open_url and new_tab extend, a quick add that "downloads"
// the active cache's GPX file, and site jobs that report their start and, on cancel, their end.
function fakeBrowser(
  emit: (event: string, payload: unknown) => void,
): Record<string, (a: Record<string, unknown>) => unknown> {
  type Tab = {
    id: number;
    url: string;
    title: string;
    loading: boolean;
    hasGpxDownload: boolean;
    quickAddKind: string | null;
    gcCode: string | null;
  };
  let tabs: Tab[] = [];
  let activeTabId: number | null = null;
  let nextId = 1;
  const report = () => emit("gc-browser-tabs-changed", { tabs, activeTabId });
  const open = (url: string) => {
    if (!/^https?:\/\//i.test(url)) throw "Es werden nur http- und https-URLs unterstützt.";
    const same = tabs.find((t) => t.url.toLowerCase() === url.toLowerCase());
    if (same) activeTabId = same.id;
    else {
      const code = /GC[A-Z0-9]+/i.exec(url)?.[0]?.toUpperCase() ?? null;
      const list = /\/lists?\//i.test(url);
      tabs = [
        ...tabs,
        {
          id: nextId,
          url,
          title: code ?? "",
          loading: false,
          hasGpxDownload: code !== null || list,
          quickAddKind: list ? "list" : code ? "cache" : null,
          gcCode: list ? null : code,
        },
      ];
      activeTabId = nextId++;
    }
    report();
    return null;
  };
  const job = (event: string, payload: Record<string, unknown>) => () => {
    setTimeout(() => emit(event, { ...payload, active: true }), 1);
    return null;
  };
  return {
    gc_browser_sync: () => {
      if (tabs.length === 0) open("https://www.geocaching.com/");
      return null;
    },
    gc_browser_open_url: (a) => open(String(a.url)),
    gc_browser_new_tab: (a) => open(typeof a.url === "string" ? a.url : "https://www.geocaching.com/"),
    gc_browser_open_preset: (a) => {
      if (a.site === "geocaching") return open("https://www.geocaching.com/");
      if (a.site === "project-gc") return open("https://project-gc.com/");
      throw `Unbekannte Webseite: ${String(a.site)}`;
    },
    gc_browser_select_tab: (a) => {
      activeTabId = Number(a.tabId);
      report();
      return null;
    },
    gc_browser_close_tab: (a) => {
      const at = tabs.findIndex((t) => t.id === Number(a.tabId));
      tabs = tabs.filter((t) => t.id !== Number(a.tabId));
      activeTabId = tabs[Math.min(at, tabs.length - 1)]?.id ?? null;
      report();
      return null;
    },
    gc_browser_reload: () => null,
    gc_browser_go_back: () => null,
    gc_browser_go_forward: () => null,
    gc_browser_quick_add_cache: () => {
      const tab = tabs.find((t) => t.id === activeTabId);
      if (!tab) throw "Browser-Tab ist nicht geöffnet.";
      const name = `${(tab.gcCode ?? "cache").toLowerCase()}.gpx`;
      setTimeout(
        () =>
          emit("gc-browser-gpx-downloaded", {
            paths: [`/downloads/${name}`],
            gpxNames: [name],
            fileName: name,
            fromZip: false,
            cleanupPath: `/downloads/${name}`,
            autoImport: true,
            pageFavoritePoints: null,
            pageFavoriteGcCode: tab.gcCode,
            url: tab.url,
          }),
        1,
      );
      return null;
    },
    gc_browser_quick_add_list: () => {
      setTimeout(
        () =>
          emit("gc-browser-gpx-downloaded", {
            paths: ["/downloads/list.gpx"],
            gpxNames: ["list.gpx"],
            fileName: "list.gpx",
            fromZip: false,
            cleanupPath: "/downloads/list.gpx",
            autoImport: true,
            pageFavoritePoints: null,
            pageFavoriteGcCode: null,
            url: "",
          }),
        1,
      );
      return null;
    },
    cleanup_browser_download: () => null,
    import_project_gc_csv: () => ({
      rowsRead: 1,
      matchedInDb: 1,
      notInDb: 0,
      updated: 1,
      skipped: 0,
      foundUpdated: 0,
      fpUpdated: 1,
      archivedUpdated: 0,
      disabledUpdated: 0,
      filesProcessed: 1,
      totalInDb: 1,
      warnings: [],
    }),
    gc_browser_start_pgc_vgps_import: (a) =>
      job("gc-browser-pgc-status", {
        stage: "opening",
        listName: a.listName,
        currentBatch: 0,
        totalBatches: 1,
        importedCodes: 0,
        totalCodes: (a.gcCodes as unknown[]).length,
        error: null,
      })(),
    gc_browser_cancel_pgc_vgps_import: () => {
      setTimeout(
        () =>
          emit("gc-browser-pgc-status", {
            active: false,
            stage: "cancelled",
            listName: "",
            currentBatch: 0,
            totalBatches: 0,
            importedCodes: 0,
            totalCodes: 0,
            error: null,
          }),
        1,
      );
      return null;
    },
    gc_browser_start_labs_import: job("gc-browser-labs-status", {
      stage: "opening",
      pagesVisited: 0,
      scrapedCount: 0,
      importedCount: 0,
      skippedCount: 0,
      error: null,
    }),
    gc_browser_cancel_labs_import: () => {
      setTimeout(
        () =>
          emit("gc-browser-labs-status", {
            active: false,
            stage: "cancelled",
            pagesVisited: 0,
            scrapedCount: 0,
            importedCount: 0,
            skippedCount: 0,
            error: null,
          }),
        1,
      );
      return null;
    },
    gc_browser_start_pq_import: job("gc-browser-pq-status", {
      stage: "opening",
      currentPqIndex: 0,
      totalPqs: 0,
      currentPqName: "",
      error: null,
      summary: null,
    }),
    gc_browser_cancel_pq_import: () => {
      setTimeout(
        () =>
          emit("gc-browser-pq-status", {
            active: false,
            stage: "cancelled",
            currentPqIndex: 0,
            totalPqs: 0,
            currentPqName: "",
            error: null,
            summary: null,
          }),
        1,
      );
      return null;
    },
  };
}
