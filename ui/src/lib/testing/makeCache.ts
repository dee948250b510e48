// A complete cache record for tests, with the given fields overridden.
import type { CacheRecord, MatchCache } from "../types";

export type TestCache = MatchCache &
  Pick<CacheRecord, "id" | "origLat" | "origLon" | "url" | "attributeCount"> & {
    recentLogs: { logDate: string; logType: string; finder: string }[];
  };

export function makeCache(over: Partial<TestCache> = {}): TestCache {
  return {
    id: 1,
    gcCode: "GC100",
    name: "Cache",
    cacheType: "Traditional Cache",
    container: "Small",
    attributes: [],
    available: true,
    archived: false,
    found: false,
    userFlag: false,
    personalNote: null,
    difficulty: 2,
    terrain: 1.5,
    favoritePoints: null,
    elevation: null,
    lat: 50,
    lon: 8,
    origLat: null,
    origLon: null,
    owner: null,
    placedBy: null,
    country: null,
    state: null,
    userData1: null,
    userData2: null,
    userData3: null,
    userData4: null,
    placedDate: null,
    foundDate: null,
    waypointCount: 0,
    logCount: 0,
    attributeCount: 0,
    encodedHints: null,
    hasCorrectedCoords: false,
    consecutiveDnfCount: 0,
    lastFoundDate: null,
    lastLogDate: null,
    hasNeedsMaintenance: false,
    importedAt: "2024-01-01T00:00:00Z",
    recentLogs: [],
    url: null,
    ...over,
  };
}
