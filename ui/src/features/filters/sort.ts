// Sort orders of the cache table; keys are worked out once per call, the sort is stable.
import { hasValidCoords, haversineKm, initialBearingDeg } from "../../lib/geo";
import type { LatLon } from "../../lib/geo";
import type { MatchCache } from "./match";

export type SortDir = "asc" | "desc";

export interface SortableCache extends MatchCache {
  recentLogs?: readonly unknown[];
}

const text = (v: unknown) => (v === null || v === undefined ? "" : String(v));
const numCmp = (a: number, b: number) => (a < b ? -1 : a > b ? 1 : 0);
const boolNum = (b: boolean) => (b ? 1 : 0);

type Key = { num: Float64Array; str?: string[] } | { str: string[] };

function numbers<T>(caches: readonly T[], f: (c: T) => number): Float64Array {
  const out = new Float64Array(caches.length);
  for (let i = 0; i < caches.length; i++) out[i] = f(caches[i]!);
  return out;
}

function strings<T>(caches: readonly T[], f: (c: T) => unknown): string[] {
  return caches.map((c) => text(f(c)));
}

function keysFor<T extends SortableCache>(caches: readonly T[], field: string, ref: LatLon | null): Key {
  const codes = () => strings(caches, (c) => c.gcCode);
  switch (field) {
    case "difficulty":
      return { num: numbers(caches, (c) => c.difficulty ?? 0) };
    case "terrain":
      return { num: numbers(caches, (c) => c.terrain ?? 0) };
    case "waypointCount":
      return { num: numbers(caches, (c) => c.waypointCount) };
    case "logCount":
      return { num: numbers(caches, (c) => c.logCount) };
    case "favoritePoints":
      return { num: numbers(caches, (c) => c.favoritePoints ?? -1) };
    case "hasCorrectedCoords":
      return { num: numbers(caches, (c) => boolNum(c.hasCorrectedCoords)) };
    case "userFlag":
      return { num: numbers(caches, (c) => boolNum(c.userFlag)) };
    case "distance":
      if (!ref) return { str: codes() };
      return {
        num: numbers(caches, (c) => (hasValidCoords(c) ? haversineKm(ref.lat, ref.lon, c.lat, c.lon) : Infinity)),
        str: codes(),
      };
    case "bearing":
      if (!ref) return { str: codes() };
      return {
        num: numbers(caches, (c) => (hasValidCoords(c) ? initialBearingDeg(ref.lat, ref.lon, c.lat, c.lon) : 999)),
        str: codes(),
      };
    case "elevation":
      return { num: numbers(caches, (c) => (typeof c.elevation === "number" ? c.elevation : -Infinity)), str: codes() };
    case "lat":
      return { num: numbers(caches, (c) => (hasValidCoords(c) ? c.lat : -Infinity)), str: codes() };
    case "lon":
      return { num: numbers(caches, (c) => (hasValidCoords(c) ? c.lon : -Infinity)), str: codes() };
    case "recentLogs":
      return { num: numbers(caches, (c) => c.consecutiveDnfCount), str: strings(caches, (c) => c.lastLogDate) };
    default:
      return { str: strings(caches, (c) => c[field as keyof T]) };
  }
}

// A new list ordered by the field; "asc" ascending, anything else descending. Ties keep input order.
export function sortCaches<T extends SortableCache>(
  caches: readonly T[],
  field: string,
  dir: string,
  ref: LatLon | null,
): T[] {
  const d = dir === "asc" ? 1 : -1;
  const key = keysFor(caches, field, ref);
  const order = Array.from({ length: caches.length }, (_, i) => i);
  const num = "num" in key ? key.num : null;
  const str = key.str ?? null;
  if (num && str) {
    order.sort((a, b) => d * (numCmp(num[a]!, num[b]!) || str[a]!.localeCompare(str[b]!)));
  } else if (num) {
    order.sort((a, b) => d * numCmp(num[a]!, num[b]!));
  } else if (str) {
    order.sort((a, b) => d * str[a]!.localeCompare(str[b]!));
  }
  return order.map((i) => caches[i]!);
}
