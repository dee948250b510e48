// Pure rules of the file imports and exports: file names and extensions, routing of dropped files, the
// initial progress of an import, default export file names.
import type { LatLon } from "../../lib/geo";
import type { Dictionary } from "../../lib/i18n";
import { importKindOf, MACRO_EXTENSION } from "../../lib/importTypes";
import type { CacheRecord, TransferProgress } from "../../lib/types";
import { buildCsvExport, DEFAULT_CSV_COLUMNS, sortCaches } from "../../features/cache-table";

// The table's current view as the exports read it.
export interface TableView {
  columnIds: string[];
  sortField: string;
  sortDir: "asc" | "desc";
}

// The export codes in the table's sort order.
export function sortedExportGcCodes(caches: readonly CacheRecord[], view: TableView, ref: LatLon | null): string[] {
  return sortCaches(caches, view.sortField, view.sortDir, ref).map((c) => c.gcCode);
}

// The table CSV: the rows in the table's sort order, its visible columns (the default set when none).
export function tableCsv(
  caches: readonly CacheRecord[],
  view: TableView,
  language: string,
  t: Dictionary,
  ref: LatLon | null,
): { content: string; rows: number; columns: number } {
  const rows = sortCaches(caches, view.sortField, view.sortDir, ref);
  const columns = view.columnIds.length > 0 ? view.columnIds : [...DEFAULT_CSV_COLUMNS];
  return { content: buildCsvExport(rows, columns, language, t, ref), rows: rows.length, columns: columns.length };
}

export { MACRO_EXTENSION };

// The text after the last "/" or "\\" (the whole path when that is empty).
export function fileName(path: string): string {
  const cut = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
  const name = path.slice(cut + 1);
  return name === "" ? path : name;
}

// The lower-cased text after the name's last ".", or "" when the name has none.
export function fileExtension(path: string): string {
  const name = fileName(path);
  const dot = name.lastIndexOf(".");
  return dot < 0 ? "" : name.slice(dot + 1).toLowerCase();
}

export interface DropRoutes {
  gpx: string[];
  fieldNotes: string[];
  gsak: string[];
  projectGcCsv: string[];
  macros: string[];
  unsupported: number;
}

// Sorts dropped paths by extension, keeping drop order within each list.
export function routeDrops(paths: readonly string[]): DropRoutes {
  const routes: DropRoutes = { gpx: [], fieldNotes: [], gsak: [], projectGcCsv: [], macros: [], unsupported: 0 };
  for (const path of paths) {
    const kind = importKindOf(fileExtension(path));
    if (kind) routes[kind].push(path);
    else routes.unsupported += 1;
  }
  return routes;
}

export type CacheImportKind = "gpx" | "fieldNotes" | "gsak" | "projectGcCsv";

// The progress an import shows before the back end's first event.
export function initialImportProgress(kind: CacheImportKind, paths: readonly string[]): TransferProgress {
  const first = paths[0] ?? "";
  const stage = kind === "gpx" ? (fileExtension(first) === "zip" ? "extracting" : "parsing") : "reading";
  const many = (kind === "gpx" || kind === "fieldNotes") && paths.length > 1;
  return {
    kind: "import",
    stage,
    current: 0,
    total: 0,
    label: fileName(first),
    fileIndex: many ? 1 : null,
    fileTotal: many ? paths.length : null,
  };
}

// "{db}{suffix}" with "geocaches" for a database without a name.
export function defaultExportName(dbName: string | null, suffix: string): string {
  return `${dbName && dbName.length > 0 ? dbName : "geocaches"}${suffix}`;
}
