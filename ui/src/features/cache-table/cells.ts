// Cell texts of the cache table as the CSV export writes them, and the CSV text itself.
import type { LatLon } from "../../lib/geo";
import { COLUMN_BY_ID, type CellTexts, type ColumnId, type CsvCache } from "./columnDefs";

export type { CellTexts, CsvCache };
export { formatDateLocalized, formatRatingLocalized } from "./textFormat";

export const DEFAULT_CSV_COLUMNS: readonly ColumnId[] = [
  "status",
  "userFlag",
  "gcCode",
  "name",
  "cacheType",
  "difficulty",
  "terrain",
  "container",
  "waypointCount",
  "favoritePoints",
  "correctedCoords",
  "coords",
  "owner",
  "placedDate",
];

const BOM = "\uFEFF";
const CRLF = "\r\n";

export function csvQuote(text: string): string {
  return `"${text.includes('"') ? text.replace(/"/g, "'") : text}"`;
}

// The column's text of the cache; empty for a name that is no column.
export function cacheCellText(
  c: CsvCache,
  column: ColumnId | string,
  language: string,
  texts: CellTexts,
  ref: LatLon | null,
): string {
  return COLUMN_BY_ID.get(column)?.text(c, { language, texts, ref }) ?? "";
}

// The table CSV: byte-order mark, no header, every value quoted, CR LF after every line.
export function buildCsvExport(
  caches: readonly CsvCache[],
  columns: readonly string[],
  language: string,
  texts: CellTexts,
  ref: LatLon | null,
): string {
  const cols = columns.length > 0 ? columns : DEFAULT_CSV_COLUMNS;
  // Column definitions and the text context are looked up once, not per cell; cells and lines are joined
  // from arrays (half the time of growing one string for 100,000 rows).
  const defs = cols.map((id) => COLUMN_BY_ID.get(id));
  const ctx = { language, texts, ref };
  const lines = new Array<string>(caches.length);
  const cells = new Array<string>(defs.length);
  for (let r = 0; r < caches.length; r++) {
    const c = caches[r]!;
    for (let i = 0; i < defs.length; i++) cells[i] = csvQuote(defs[i]?.text(c, ctx) ?? "");
    lines[r] = cells.join(",");
  }
  return lines.length === 0 ? BOM : BOM + lines.join(CRLF) + CRLF;
}
