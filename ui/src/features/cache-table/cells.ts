// Cell texts of the cache table as the CSV export writes them, and the CSV text itself.
import {
  datePrefix,
  formatBearing,
  formatCoordsDdm,
  formatDistance,
  formatElevation,
  formatRating,
  hasValidCoords,
  haversineKm,
  initialBearingDeg,
  logLetters,
} from "../../lib/geo";
import type { LatLon } from "../../lib/geo";
import type { SortableCache } from "../../lib/sort";
import type { ColumnId } from "./columns";

export interface CellTexts {
  statusArchived: string;
  statusFound: string;
  statusActive: string;
  statusDisabled: string;
}

export interface CsvCache extends SortableCache {
  recentLogs: readonly { logType: string }[];
}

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
  return `"${text.replace(/"/g, "'")}"`;
}

export function formatRatingLocalized(value: number | null | undefined, language: string): string {
  if (value === null || value === undefined || Number.isNaN(value)) return "";
  const text = formatRating(value);
  return language === "de" ? text.replace(".", ",") : text;
}

const YMD = /^(\d{4})-(\d{2})-(\d{2})/;

export function formatDateLocalized(text: string | null | undefined, language: string): string {
  const s = (text ?? "").trim();
  if (s === "") return "";
  if (language !== "de") return s;
  const m = s.match(YMD);
  return m ? `${m[3]}.${m[2]}.${m[1]}` : s;
}

const yesNo = (flag: boolean, language: string) => (flag ? (language === "de" ? "Ja" : "Yes") : "");

export function cacheCellText(
  c: CsvCache,
  column: ColumnId | string,
  language: string,
  texts: CellTexts,
  ref: LatLon | null,
): string {
  switch (column) {
    case "status":
      if (c.archived) return texts.statusArchived;
      if (c.available) return c.found ? texts.statusFound : texts.statusActive;
      return texts.statusDisabled;
    case "gcCode":
    case "name":
    case "container":
      return c[column] ?? "";
    case "cacheType":
      return (c.cacheType ?? "").toLowerCase() === "multi-cache" ? "Multicache" : (c.cacheType ?? "");
    case "difficulty":
    case "terrain":
      return formatRatingLocalized(c[column], language);
    case "waypointCount":
    case "logCount":
      return String(c[column] ?? "");
    case "favoritePoints":
      return c.favoritePoints === null || c.favoritePoints === undefined ? "" : String(c.favoritePoints);
    case "correctedCoords":
      return yesNo(c.hasCorrectedCoords, language);
    case "userFlag":
      return yesNo(c.userFlag, language);
    case "distance":
      return ref && hasValidCoords(c) ? formatDistance(haversineKm(ref.lat, ref.lon, c.lat, c.lon), language) : "";
    case "bearing":
      return ref && hasValidCoords(c) ? formatBearing(initialBearingDeg(ref.lat, ref.lon, c.lat, c.lon), language) : "";
    case "elevation":
      return typeof c.elevation === "number" && Number.isFinite(c.elevation)
        ? formatElevation(c.elevation, language)
        : "";
    case "coords":
      return hasValidCoords(c) ? formatCoordsDdm(c.lat, c.lon) : "";
    case "lat":
    case "lon":
      return hasValidCoords(c) ? c[column].toFixed(6) : "";
    case "owner":
    case "placedBy":
    case "country":
    case "state":
    case "userData1":
    case "userData2":
    case "userData3":
    case "userData4":
    case "personalNote":
      return c[column] ?? "";
    case "placedDate":
    case "foundDate":
    case "lastFoundDate":
      return formatDateLocalized(c[column], language);
    case "importedAt":
      return formatDateLocalized(datePrefix(c.importedAt), language);
    case "recentLogs":
      return logLetters(c.recentLogs);
    default:
      return "";
  }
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
  const lines = caches.map((c) => cols.map((col) => csvQuote(cacheCellText(c, col, language, texts, ref))).join(","));
  return BOM + lines.map((l) => l + CRLF).join("");
}
