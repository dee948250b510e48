// The filter dialog and the health check over a generated 100,000-cache list, beside the default filter
// pass of the same run: the work of opening the dialog (type, container and attribute counts of a new
// list, the opening copy, the first count), one edit's preview count, and the health analysis.
import { bench, describe } from "vitest";
import { applyCacheFilter, defaultCacheFilter, type CacheFilter } from "../src/features/filters";
import { dialogOpening, listFacets, tabBadges } from "../src/features/filters/dialogModel";
import { analyzeDatabaseHealth, DEFAULT_THRESHOLDS } from "../src/features/db-health";
import { generateCaches } from "./generate";

const caches = generateCaches(100_000);
const home = { lat: 50.1, lon: 8.7 };
const base = defaultCacheFilter();
const active: CacheFilter = { ...base, types: ["Traditional Cache", "Multi-cache"], foundStatus: "unfound" };
const edited: CacheFilter = { ...active, ownerQuery: "owner12" };
const now = Date.UTC(2026, 0, 1);
// Warm the per-record search texts as the page has them after its first search.
applyCacheFilter(caches, "x", base, null, home, null);

const opts = { time: 2000, warmupIterations: 3 };

describe("filter dialog, 100k caches", () => {
  bench("default filter pass (for comparison)", () => void applyCacheFilter(caches, "", base, null, home, null), opts);
  bench(
    "opening: counts of a new list, opening copy, badges, first count",
    () => {
      const list = caches.slice();
      listFacets(list);
      const opening = dialogOpening(active, "de");
      tabBadges(opening.filter);
      void applyCacheFilter(list, "", opening.filter, null, home, null);
    },
    opts,
  );
  bench("preview count of one edit", () => void applyCacheFilter(caches, "", edited, null, home, null), opts);
});

describe("health check, 100k caches", () => {
  bench("analysis, default thresholds", () => void analyzeDatabaseHealth(caches, DEFAULT_THRESHOLDS, now), opts);
  bench(
    "analysis, other thresholds",
    () => void analyzeDatabaseHealth(caches, { dnfMinCount: 1, unfoundDays: 90, staleDays: 30 }, now),
    opts,
  );
});
