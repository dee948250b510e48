// Filtering and sorting the whole cache list of a 100,000-cache database.
import { bench, describe } from "vitest";
import { applyCacheFilter, defaultCacheFilter, type CacheFilter } from "../src/features/filters";
import { sortCaches } from "../src/features/cache-table/sorting";
import { generateCaches } from "./generate";

const caches = generateCaches(100_000);
const home = { lat: 50.1, lon: 8.7 };
const base = defaultCacheFilter();
const tenCriteria: CacheFilter = {
  ...base,
  types: ["Traditional Cache", "Multi-cache", "Unknown Cache"],
  containers: ["Small", "Regular", "Micro"],
  availability: "active",
  foundStatus: "unfound",
  minDifficulty: 1.5,
  maxTerrain: 4,
  ownerQuery: "owner",
  onlyWithHint: true,
  placedFrom: "2005-01-01",
  nameRuleGroups: [
    { id: "g", combinator: "and", rules: [{ id: "r", operator: "notContains", term: "zzz", combinator: "and" }] },
  ],
  mapArea: {
    kind: "polygon",
    points: [
      { lat: 47, lon: 6 },
      { lat: 55, lon: 6 },
      { lat: 55, lon: 15 },
      { lat: 47, lon: 15 },
    ],
  },
  maxDistanceKm: 400,
};
// The search text is built once per record and then reused; warm it as the page does after the first keystroke.
applyCacheFilter(caches, "x", base, null, home, null);

// The first sort by name of a new list pays for collating its texts; later sorts reuse the ranks.
{
  const t0 = performance.now();
  sortCaches(caches, "name", "asc", home);
  console.log(`first sort by name of a new 100k list: ${(performance.now() - t0).toFixed(1)} ms`);
}

const opts = { time: 2000, warmupIterations: 3 };

describe("filter 100k caches", () => {
  bench("default filter", () => void applyCacheFilter(caches, "", base, null, home, null), opts);
  bench("search keystroke", () => void applyCacheFilter(caches, "bridge mi", base, null, home, null), opts);
  bench(
    "10 criteria, polygon and distance",
    () => void applyCacheFilter(caches, "", tenCriteria, null, home, null),
    opts,
  );
});

describe("sort 100k caches", () => {
  bench("by name", () => void sortCaches(caches, "name", "asc", home), opts);
  bench("by distance", () => void sortCaches(caches, "distance", "asc", home), opts);
  bench("by elevation", () => void sortCaches(caches, "elevation", "desc", home), opts);
});
