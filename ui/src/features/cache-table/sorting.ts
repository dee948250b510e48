// The table's sort orders by saved field name, each the sort key of its column.
import type { LatLon } from "../../lib/geo";
import {
  prepareSortKeyTexts,
  runInSlices,
  sortByKey,
  sortByKeyWithComparison,
  type SortableCache,
  type StepRunner,
} from "../../lib/sort";
import { sortKeyOf } from "./columnDefs";

// A new list ordered by the field; "asc" ascending, anything else descending. Ties keep input order.
export function sortCaches<T extends SortableCache>(
  caches: readonly T[],
  field: string,
  dir: string,
  ref: LatLon | null,
): T[] {
  return sortByKey(caches, sortKeyOf(field), dir, ref);
}

// The same order worked out with localeCompare in every comparison; the reference the ranked sort must match.
export function sortCachesByComparison<T extends SortableCache>(
  caches: readonly T[],
  field: string,
  dir: string,
  ref: LatLon | null,
): T[] {
  return sortByKeyWithComparison(caches, sortKeyOf(field), dir, ref);
}

// Ranks the texts a sort by `field` would need, in slices; returns a cancel function.
export function prepareSortTexts(
  caches: readonly SortableCache[],
  field: string,
  ref: LatLon | null,
  run: StepRunner = runInSlices,
): () => void {
  return prepareSortKeyTexts(caches, sortKeyOf(field), ref, run);
}
