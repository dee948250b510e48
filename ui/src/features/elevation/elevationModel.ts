// The elevation dialog's model: tile names, usable coordinates, the scope statistics, the size and
// progress texts.
import type { CacheRecord, ElevationFetchProgress } from "../../lib/types";

export type ElevationScope = "selected" | "filtered" | "all";
export type ElevationMode = "missing" | "overwrite";

export type ElevationCache = Pick<CacheRecord, "gcCode" | "lat" | "lon" | "elevation">;

function clamp(value: number, low: number, high: number): number {
  return Math.min(high, Math.max(low, value));
}

// The tile of a coordinate (its south-west corner rounded down), as N50E008.
export function demTileName(lat: number, lon: number): string {
  const la = clamp(Math.floor(Number.isFinite(lat) ? lat : 0), -90, 89);
  const lo = clamp(Math.floor(Number.isFinite(lon) ? lon : 0), -180, 179);
  const ns = la >= 0 ? "N" : "S";
  const ew = lo >= 0 ? "E" : "W";
  return `${ns}${String(Math.abs(la)).padStart(2, "0")}${ew}${String(Math.abs(lo)).padStart(3, "0")}`;
}

export function hasElevationCoords(lat: number, lon: number): boolean {
  if (!Number.isFinite(lat) || !Number.isFinite(lon)) return false;
  if (Math.abs(lat) > 90 || Math.abs(lon) > 180) return false;
  return !(Math.abs(lat) <= 0.000001 && Math.abs(lon) <= 0.000001);
}

export interface ScopeStats {
  total: number;
  valid: number;
  missing: number;
  existing: number;
  invalid: number;
  toQuery: number;
  neededTiles: string[];
}

function hasElevation(cache: ElevationCache): boolean {
  return cache.elevation !== null && cache.elevation !== undefined;
}

export function scopeStats(caches: readonly ElevationCache[], mode: ElevationMode): ScopeStats {
  let valid = 0;
  let missing = 0;
  const tiles = new Set<string>();
  for (const cache of caches) {
    if (!hasElevationCoords(cache.lat, cache.lon)) continue;
    valid += 1;
    const without = !hasElevation(cache);
    if (without) missing += 1;
    if (mode === "overwrite" || without) tiles.add(demTileName(cache.lat, cache.lon));
  }
  return {
    total: caches.length,
    valid,
    missing,
    existing: valid - missing,
    invalid: caches.length - valid,
    toQuery: mode === "overwrite" ? valid : missing,
    neededTiles: [...tiles],
  };
}

// The caches of a scope: the selected ones (codes compared upper-cased), the filtered ones or all.
export function scopeCaches<T extends ElevationCache>(
  scope: ElevationScope,
  all: readonly T[],
  filtered: readonly T[],
  selectedCodes: readonly string[],
): readonly T[] {
  if (scope === "all") return all;
  if (scope === "filtered") return filtered;
  const wanted = new Set(selectedCodes.map((c) => c.toUpperCase()));
  return all.filter((c) => wanted.has(c.gcCode.toUpperCase()));
}

export function formatTileCacheSize(bytes: number): string {
  if (!(bytes > 0)) return "0 MB";
  const mb = bytes / 1048576;
  if (mb < 0.1) return "< 0,1 MB";
  return `${mb.toFixed(1)} MB`;
}

// Percent of a progress, rounded and at most 100 (0 without a total).
export function progressPercent(progress: Pick<ElevationFetchProgress, "processed" | "total">): number {
  if (!(progress.total > 0)) return 0;
  return Math.min(100, Math.round((progress.processed / progress.total) * 100));
}

export const REGION_LABEL_KEYS = {
  de: "demRegionDe",
  dach: "demRegionDach",
  benelux: "demRegionBenelux",
  alps: "demRegionAlps",
} as const;

export function regionLabel(
  id: string,
  texts: Record<(typeof REGION_LABEL_KEYS)[keyof typeof REGION_LABEL_KEYS], string>,
): string {
  const key = REGION_LABEL_KEYS[id as keyof typeof REGION_LABEL_KEYS];
  return key ? texts[key] : id.toUpperCase();
}
