// Cache predicates, log-type categories and date helpers.

export interface CoordsOf {
  lat: number | null | undefined;
  lon: number | null | undefined;
  cacheType?: string | null;
}

export function isLabType(type: string | null | undefined): boolean {
  return (type ?? "").toLowerCase().includes("lab");
}

export function isLocationlessType(type: string | null | undefined): boolean {
  return (type ?? "").toLowerCase().includes("locationless");
}

const isNum = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);

export function hasValidCoords(c: CoordsOf): boolean {
  if (!isNum(c.lat) || !isNum(c.lon)) return false;
  if (isLabType(c.cacheType) && Math.abs(c.lat) < 0.000001 && Math.abs(c.lon) < 0.000001) return false;
  return true;
}

export function hasMissingCoords(c: CoordsOf): boolean {
  if (!isNum(c.lat) || !isNum(c.lon)) return true;
  if (Math.abs(c.lat) > 90 || Math.abs(c.lon) > 180) return true;
  return Math.abs(c.lat) < 0.00001 && Math.abs(c.lon) < 0.00001;
}

const NON_PHYSICAL = ["virtual", "earth", "webcam", "event", "cito", "mega", "giga", "lab", "locationless"];

export function isPhysicalCacheType(type: string | null | undefined): boolean {
  const lower = (type ?? "").toLowerCase();
  return !NON_PHYSICAL.some((t) => lower.includes(t));
}

export type LogCategory = "found" | "dnf" | "maint" | "owner" | "note";

const FOUND = new Set(["found it", "attended", "webcam photo taken"]);
const DNF = new Set(["didn't find it", "didnt find it", "dnf"]);
const MAINT = new Set([
  "needs maintenance",
  "needs archived",
  "temporarily disable listing",
  "archive",
  "retract listing",
]);
const OWNER = new Set(["owner maintenance", "enable listing", "publish listing"]);
const LETTERS: Record<LogCategory, string> = { found: "F", dnf: "D", maint: "M", owner: "O", note: "N" };

export function logTypeCategory(logType: string | null | undefined): LogCategory {
  const t = (logType ?? "").trim().toLowerCase();
  if (FOUND.has(t) || t.startsWith("found")) return "found";
  if (DNF.has(t)) return "dnf";
  if (MAINT.has(t)) return "maint";
  if (OWNER.has(t)) return "owner";
  return "note";
}

export function logTypeLetter(logType: string | null | undefined): string {
  return LETTERS[logTypeCategory(logType)];
}

export function logLetters(logs: readonly { logType: string | null }[] | null | undefined): string {
  return (logs ?? []).map((l) => logTypeLetter(l.logType)).join("");
}

const DATE_PREFIX = /^(\d{4})-(\d{2})-(\d{2})/;

export function datePrefix(text: string | null | undefined): string | null {
  const m = (text ?? "").trim().match(DATE_PREFIX);
  return m ? m[0] : null;
}

const DAY_MS = 86400000;

// Whole days from midnight UTC of the text's date to now; 0 for the future, none without a valid date.
export function daysSince(text: string | null | undefined, now: number): number | null {
  const m = (text ?? "").trim().match(DATE_PREFIX);
  if (!m) return null;
  const y = Number(m[1]);
  const mo = Number(m[2]);
  const d = Number(m[3]);
  const t = Date.UTC(y, mo - 1, d);
  const check = new Date(t);
  if (check.getUTCFullYear() !== y || check.getUTCMonth() !== mo - 1 || check.getUTCDate() !== d) return null;
  return Math.max(0, Math.floor((now - t) / DAY_MS));
}

export function lastFoundOlderThan(
  cache: { lastFoundDate: string | null | undefined; logCount: number },
  days: number,
  now: number,
): boolean {
  if (cache.lastFoundDate) {
    const since = daysSince(cache.lastFoundDate, now);
    return since !== null && since >= days;
  }
  return cache.logCount > 0;
}
