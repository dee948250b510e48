// The table's 32 column definitions and the per-database column layout: parsing, saving, operations.

export type ColumnId =
  | "status"
  | "userFlag"
  | "gcCode"
  | "name"
  | "cacheType"
  | "difficulty"
  | "terrain"
  | "container"
  | "waypointCount"
  | "favoritePoints"
  | "correctedCoords"
  | "recentLogs"
  | "distance"
  | "bearing"
  | "elevation"
  | "coords"
  | "lat"
  | "lon"
  | "owner"
  | "placedBy"
  | "placedDate"
  | "foundDate"
  | "lastFoundDate"
  | "importedAt"
  | "country"
  | "state"
  | "logCount"
  | "userData1"
  | "userData2"
  | "userData3"
  | "userData4"
  | "personalNote";

export interface ColumnDef {
  id: ColumnId;
  width: number;
  minWidth: number;
  shown: boolean;
  sortField: string | null;
  header: string;
  menu: string;
}

const col = (
  id: ColumnId,
  header: string,
  menu: string,
  width: number,
  minWidth: number,
  shown: boolean,
  sortField: string | null,
): ColumnDef => ({
  id,
  header,
  menu,
  width,
  minWidth,
  shown,
  sortField,
});

// Header and menu labels are dictionary keys.
export const COLUMNS: readonly ColumnDef[] = [
  col("status", "colStatusShort", "colStatusTitle", 38, 32, true, null),
  col("userFlag", "colUserFlagShort", "colUserFlagTitle", 38, 32, true, "userFlag"),
  col("gcCode", "colCode", "colCode", 94, 70, true, "gcCode"),
  col("name", "colName", "colName", 260, 110, true, "name"),
  col("cacheType", "colType", "colType", 96, 66, true, "cacheType"),
  col("difficulty", "colDiff", "editFieldDifficulty", 48, 40, true, "difficulty"),
  col("terrain", "colTerr", "editFieldTerrain", 48, 40, true, "terrain"),
  col("container", "colSize", "colSize", 88, 62, true, "container"),
  col("waypointCount", "colWp", "colWpTitle", 56, 44, true, "waypointCount"),
  col("favoritePoints", "colFav", "colFavTitle", 66, 48, true, "favoritePoints"),
  col("correctedCoords", "colCorr", "colCorrTitle", 54, 42, true, "hasCorrectedCoords"),
  col("recentLogs", "colRecentLogs", "colRecentLogsTitle", 90, 72, true, "recentLogs"),
  col("distance", "colDistance", "colDistanceTitle", 78, 56, true, "distance"),
  col("bearing", "colBearing", "colBearingTitle", 78, 56, false, "bearing"),
  col("elevation", "colElevation", "colElevationTitle", 78, 56, false, "elevation"),
  col("coords", "colCoords", "colCoords", 220, 130, true, null),
  col("lat", "colLat", "colLat", 108, 78, false, "lat"),
  col("lon", "colLon", "colLon", 108, 78, false, "lon"),
  col("owner", "colOwner", "colOwner", 135, 75, true, "owner"),
  col("placedBy", "colPlacedBy", "colPlacedBy", 150, 75, false, "placedBy"),
  col("placedDate", "colPlaced", "colPlaced", 98, 78, true, "placedDate"),
  col("foundDate", "colFoundDate", "colFoundDate", 98, 78, false, "foundDate"),
  col("lastFoundDate", "colLastFoundDate", "colLastFoundDate", 108, 82, false, "lastFoundDate"),
  col("importedAt", "colImportedAt", "colImportedAt", 104, 82, false, "importedAt"),
  col("country", "colCountry", "colCountry", 115, 70, false, "country"),
  col("state", "colState", "colState", 130, 70, false, "state"),
  col("logCount", "colLogs", "colLogs", 62, 46, false, "logCount"),
  col("userData1", "colUserData1", "colUserData1", 135, 80, false, "userData1"),
  col("userData2", "colUserData2", "colUserData2", 135, 80, false, "userData2"),
  col("userData3", "colUserData3", "colUserData3", 135, 80, false, "userData3"),
  col("userData4", "colUserData4", "colUserData4", 135, 80, false, "userData4"),
  col("personalNote", "colPersonalNote", "colPersonalNoteTitle", 180, 90, false, "personalNote"),
];

export const COLUMN_BY_ID: ReadonlyMap<string, ColumnDef> = new Map(COLUMNS.map((c) => [c.id, c]));
export const SORT_FIELDS: ReadonlySet<string> = new Set(COLUMNS.flatMap((c) => (c.sortField ? [c.sortField] : [])));

export const MAX_COLUMN_WIDTH = 900;
export const MIN_DETAIL_WIDTH = 260;
export const MAX_DETAIL_WIDTH = 900;
export const DEFAULT_DETAIL_WIDTH = 360;

export interface TableColumnPrefs {
  order: ColumnId[];
  hidden: ColumnId[];
  widths: Partial<Record<ColumnId, number>>;
  detailWidth?: number;
  sortField: string;
  sortDir: "asc" | "desc";
}

export function defaultColumnPrefs(): TableColumnPrefs {
  return {
    order: COLUMNS.map((c) => c.id),
    hidden: COLUMNS.filter((c) => !c.shown).map((c) => c.id),
    widths: {},
    sortField: "gcCode",
    sortDir: "asc",
  };
}

const isKnown = (v: unknown): v is ColumnId => typeof v === "string" && COLUMN_BY_ID.has(v);
const isFiniteNum = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);
const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

export function clampColumnWidth(id: ColumnId, width: number): number {
  return Math.round(clamp(width, COLUMN_BY_ID.get(id)!.minWidth, MAX_COLUMN_WIDTH));
}

// Stored prefs from get_table_columns; unknown columns are dropped and bad values repaired.
export function parseColumnPrefs(text: string | null | undefined): TableColumnPrefs {
  if (!text) return defaultColumnPrefs();
  let raw: unknown;
  try {
    raw = JSON.parse(text);
  } catch {
    return defaultColumnPrefs();
  }
  if (typeof raw !== "object" || raw === null || Array.isArray(raw)) return defaultColumnPrefs();
  const r = raw as Record<string, unknown>;
  const stored = Array.isArray(r.order) ? [...new Set(r.order.filter(isKnown))] : [];
  const missing = COLUMNS.map((c) => c.id).filter((id) => !stored.includes(id));
  const order = [...stored, ...missing];
  const hidden = new Set<ColumnId>(
    Array.isArray(r.hidden) ? r.hidden.filter(isKnown) : COLUMNS.filter((c) => !c.shown).map((c) => c.id),
  );
  if (stored.length > 0) {
    for (const id of missing) if (!COLUMN_BY_ID.get(id)!.shown) hidden.add(id);
  }
  if (order.every((id) => hidden.has(id))) hidden.delete("gcCode");
  const widths: Partial<Record<ColumnId, number>> = {};
  if (typeof r.widths === "object" && r.widths !== null) {
    for (const [id, w] of Object.entries(r.widths as Record<string, unknown>)) {
      if (isKnown(id) && isFiniteNum(w)) widths[id] = clampColumnWidth(id, w);
    }
  }
  const prefs: TableColumnPrefs = {
    order,
    hidden: order.filter((id) => hidden.has(id)),
    widths,
    sortField: typeof r.sortField === "string" && SORT_FIELDS.has(r.sortField) ? r.sortField : "gcCode",
    sortDir: r.sortDir === "desc" ? "desc" : "asc",
  };
  if (isFiniteNum(r.detailWidth))
    prefs.detailWidth = Math.round(clamp(r.detailWidth, MIN_DETAIL_WIDTH, MAX_DETAIL_WIDTH));
  return prefs;
}

export function serializeColumnPrefs(p: TableColumnPrefs): string {
  const out: Record<string, unknown> = { order: p.order, hidden: p.hidden, widths: p.widths };
  if (p.detailWidth !== undefined) out.detailWidth = p.detailWidth;
  out.sortField = p.sortField;
  out.sortDir = p.sortDir;
  return JSON.stringify(out);
}

export function visibleColumns(p: TableColumnPrefs): ColumnDef[] {
  const hidden = new Set(p.hidden);
  return p.order.filter((id) => !hidden.has(id)).map((id) => COLUMN_BY_ID.get(id)!);
}

export function columnWidth(p: TableColumnPrefs, id: ColumnId): number {
  return p.widths[id] ?? COLUMN_BY_ID.get(id)!.width;
}

export function toggleColumn(p: TableColumnPrefs, id: ColumnId): TableColumnPrefs {
  if (p.hidden.includes(id)) return { ...p, hidden: p.hidden.filter((h) => h !== id) };
  if (visibleColumns(p).length <= 1) return p;
  return { ...p, hidden: p.order.filter((o) => o === id || p.hidden.includes(o)) };
}

export function moveColumn(p: TableColumnPrefs, id: ColumnId, step: -1 | 1): TableColumnPrefs {
  const i = p.order.indexOf(id);
  const j = i + step;
  if (i < 0 || j < 0 || j >= p.order.length) return p;
  const order = [...p.order];
  [order[i], order[j]] = [order[j]!, order[i]!];
  return { ...p, order };
}

export function dropColumn(p: TableColumnPrefs, id: ColumnId, target: ColumnId, after: boolean): TableColumnPrefs {
  if (id === target) return p;
  const order = p.order.filter((o) => o !== id);
  const at = order.indexOf(target);
  if (at < 0) return p;
  order.splice(after ? at + 1 : at, 0, id);
  return { ...p, order };
}

export function resetColumns(p: TableColumnPrefs): TableColumnPrefs {
  return { ...defaultColumnPrefs(), sortField: p.sortField, sortDir: p.sortDir };
}

export function setColumnWidth(p: TableColumnPrefs, id: ColumnId, width: number | null): TableColumnPrefs {
  const widths = { ...p.widths };
  if (width === null) delete widths[id];
  else widths[id] = clampColumnWidth(id, width);
  return { ...p, widths };
}

export function setDetailWidth(p: TableColumnPrefs, width: number | null, upper = MAX_DETAIL_WIDTH): TableColumnPrefs {
  const next = { ...p };
  if (width === null) delete next.detailWidth;
  else next.detailWidth = Math.round(clamp(width, MIN_DETAIL_WIDTH, upper));
  return next;
}

export function toggleSort(p: TableColumnPrefs, field: string): TableColumnPrefs {
  if (p.sortField === field) return { ...p, sortDir: p.sortDir === "asc" ? "desc" : "asc" };
  return { ...p, sortField: field, sortDir: "asc" };
}

export function detailWidthUpperBound(containerWidth: number): number {
  return Math.max(320, Math.min(MAX_DETAIL_WIDTH, containerWidth - 240));
}
