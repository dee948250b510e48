// The per-database column layout: parsing, saving and its operations.
import { COLUMNS, COLUMN_BY_ID, SORT_FIELDS, type ColumnDef, type ColumnId } from "./columnDefs";

export { COLUMNS, COLUMN_BY_ID, SORT_FIELDS, sortKeyOf } from "./columnDefs";
export type { ColumnDef, ColumnId } from "./columnDefs";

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
