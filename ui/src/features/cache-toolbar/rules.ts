// Pure rules of the cache toolbar and the row menus: Project-GC eligibility, which row menu opens, where
// it is placed and what its copy entries copy.
import { formatCoordsDdm } from "../../lib/geo";

export interface ToolbarCache {
  gcCode: string;
  name: string;
  cacheType: string;
  lat: number;
  lon: number;
  url: string | null;
  userFlag: boolean;
}

const PGC_CODE = /^GC[A-Z0-9]+$/i;

// A cache Project-GC can list: not a Lab cache, and a code of "GC" followed by letters or digits.
export function isProjectGcEligible(c: Pick<ToolbarCache, "gcCode" | "cacheType">): boolean {
  return !(c.cacheType ?? "").toLowerCase().includes("lab") && PGC_CODE.test((c.gcCode ?? "").trim());
}

// Counted among the checked caches when there are any, else among the filtered caches.
export function projectGcEligibleCount(
  filtered: readonly Pick<ToolbarCache, "gcCode" | "cacheType">[],
  checked: readonly Pick<ToolbarCache, "gcCode" | "cacheType">[],
): number {
  const scope = checked.length > 0 ? checked : filtered;
  let n = 0;
  for (const c of scope) if (isProjectGcEligible(c)) n += 1;
  return n;
}

export type RowMenuKind = "single" | "multi";

// The multi-selection menu only opens on a row that is one of several checked rows.
export function rowMenuKind(checkedCodes: readonly string[], code: string): RowMenuKind {
  return checkedCodes.length > 1 && checkedCodes.includes(code) ? "multi" : "single";
}

export const ROW_MENU_WIDTH = 244;
// The checked caches in cache-list order.
export function checkedInListOrder<T extends { gcCode: string }>(caches: readonly T[], checked: readonly string[]) {
  const set = new Set(checked);
  return caches.filter((c) => set.has(c.gcCode));
}

export const multiCopyCodes = (caches: readonly Pick<ToolbarCache, "gcCode">[]) =>
  caches.map((c) => c.gcCode).join("\n");

export const multiCopyCoords = (caches: readonly Pick<ToolbarCache, "gcCode" | "lat" | "lon">[]) =>
  caches.map((c) => `${c.gcCode}  ${formatCoordsDdm(c.lat, c.lon)}`).join("\n");
