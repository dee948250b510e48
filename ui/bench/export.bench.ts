// The exports' work on the page for a 100,000-cache list: the export codes in the table's name order and
// the 16-column table CSV, beside the table's own sort of the same list.
import { bench, describe } from "vitest";
import { dictionaryFor } from "../src/lib/i18n";
import type { CacheRecord } from "../src/lib/types";
import { COLUMN_BY_ID, defaultColumnPrefs, sortCaches, visibleColumns } from "../src/features/cache-table";
import { sortedExportGcCodes, tableCsv, type TableView } from "../src/app/shell/transferRules";
import { generateCaches } from "./generate";

const caches = generateCaches(100_000) as unknown as CacheRecord[];
const home = { lat: 50.1, lon: 8.7 };
const t = dictionaryFor("de");
const columnIds = [
  ...new Set([...visibleColumns(defaultColumnPrefs()).map((c) => c.id as string), ...COLUMN_BY_ID.keys()]),
].slice(0, 16);
const view: TableView = { columnIds, sortField: "name", sortDir: "asc" };

// One timed run of each, in this order, as the page does them (the first name sort ranks the texts).
function once(label: string, run: () => unknown) {
  const t0 = performance.now();
  run();
  const ms = performance.now() - t0;
  console.log(`${label}: ${ms.toFixed(1)} ms`);
  return ms;
}
once("first table sort by name of a new 100k list", () => sortCaches(caches, "name", "asc", home));
const sortMs = once("table sort by name", () => sortCaches(caches, "name", "asc", home));
const codesMs = once("getSortedExportGcCodes, name sort", () => sortedExportGcCodes(caches, view, home));
const csvMs = once(`table CSV, ${columnIds.length} columns`, () => tableCsv(caches, view, "de", t, home));
console.log(
  `export codes minus table sort: ${(codesMs - sortMs).toFixed(1)} ms (target ≤ 50 ms); CSV ${csvMs.toFixed(0)} ms (target ≤ 1000 ms)`,
);

const opts = { time: 2000, warmupIterations: 2 };

describe("exports of 100k caches", () => {
  bench("table sort by name", () => void sortCaches(caches, "name", "asc", home), opts);
  bench("getSortedExportGcCodes, name sort", () => void sortedExportGcCodes(caches, view, home), opts);
  bench(`table CSV, ${columnIds.length} columns`, () => void tableCsv(caches, view, "de", t, home), {
    time: 3000,
    iterations: 3,
  });
});
