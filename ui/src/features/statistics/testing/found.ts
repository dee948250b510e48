// Found cache records for tests and benchmarks, with the given fields overridden.
import type { CacheRecord } from "../../../lib/types";

let nextId = 1;

export function foundCache(over: Partial<CacheRecord> = {}): CacheRecord {
  const id = over.id ?? nextId++;
  return {
    id,
    gcCode: `GC${id.toString(36).toUpperCase()}`,
    name: `Cache ${id}`,
    cacheType: "Traditional Cache",
    container: "Small",
    difficulty: 2,
    terrain: 1.5,
    favoritePoints: null,
    elevation: null,
    lat: 50,
    lon: 8,
    origLat: null,
    origLon: null,
    hasCorrectedCoords: false,
    available: true,
    archived: false,
    found: true,
    foundDate: null,
    foundLogId: null,
    userFlag: false,
    owner: null,
    placedBy: null,
    placedDate: null,
    country: null,
    state: null,
    url: null,
    encodedHints: null,
    personalNote: null,
    userData1: null,
    userData2: null,
    userData3: null,
    userData4: null,
    importedAt: "2024-01-01T00:00:00Z",
    waypointCount: 0,
    logCount: 0,
    attributeCount: 0,
    attributes: [],
    recentLogs: [],
    lastFoundDate: null,
    lastLogDate: null,
    consecutiveDnfCount: 0,
    hasNeedsMaintenance: false,
    ...over,
  };
}

// Found caches on the given dates (ISO texts), one per entry.
export function findsOn(dates: string[], over: Partial<CacheRecord> = {}): CacheRecord[] {
  return dates.map((foundDate) => foundCache({ foundDate, ...over }));
}

// A day number offset as an ISO date, from 2020-01-01.
export function isoDay(offset: number): string {
  return new Date(Date.UTC(2020, 0, 1 + offset)).toISOString().slice(0, 10);
}
