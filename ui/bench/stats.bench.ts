// The found statistics over a generated 100,000-cache list: about 30,000 finds, and every cache found.
import { bench, describe } from "vitest";
import { computeFoundStats } from "../src/features/statistics/compute";
import { sortCaches } from "../src/features/cache-table/sorting";
import { generateCaches } from "./generate";

const caches = generateCaches(100_000) as unknown as Parameters<typeof computeFoundStats>[0];
const allFound = caches.map((c) => ({ ...c, found: true, foundDate: c.foundDate ?? c.lastLogDate }));
const home = { lat: 50.1, lon: 8.7 };
const opts = { time: 2000, warmupIterations: 3 };

describe("found statistics", () => {
  bench(
    "30,000 finds among 100,000 caches",
    () => void computeFoundStats(caches, 0, "Lab Cache", "Unknown", home),
    opts,
  );
  bench(
    "100,000 found caches, dated, home set",
    () => void computeFoundStats(allFound, 0, "Lab Cache", "Unknown", home),
    opts,
  );
  bench(
    "sort 100,000 caches by name (for comparison)",
    () => void sortCaches(caches as never, "name", "asc", home),
    opts,
  );
});
