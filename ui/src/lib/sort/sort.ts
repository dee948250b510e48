// The sort engine of the cache table: keys worked out once per call, texts compared by collation ranks, and a
// stable sort. What a field sorts by is the table column's sort key.
import type { LatLon } from "../geo";
import type { MatchCache } from "../types";

export type SortDir = "asc" | "desc";

export interface SortableCache extends MatchCache {
  recentLogs?: readonly unknown[];
}

const text = (v: unknown) => (v === null || v === undefined ? "" : String(v));
const numCmp = (a: number, b: number) => (a < b ? -1 : a > b ? 1 : 0);

// Numbers and/or texts to order by; `strField` names the rank table of the texts.
export type SortKeys = { num: Float64Array; str?: string[]; strField?: string } | { str: string[]; strField: string };

// The keys of a list of caches for one sort order; `ref` is the reference point of distances and bearings.
export type SortKey = (caches: readonly SortableCache[], ref: LatLon | null) => SortKeys;

export function numbers<T>(caches: readonly T[], f: (c: T) => number): Float64Array {
  const out = new Float64Array(caches.length);
  for (let i = 0; i < caches.length; i++) out[i] = f(caches[i]!);
  return out;
}

export function strings<T>(caches: readonly T[], f: (c: T) => unknown): string[] {
  return caches.map((c) => text(f(c)));
}

// Ordered by the text of `field` (null and missing values as empty texts).
export const textKey =
  (field: string): SortKey =>
  (caches) => ({ str: strings(caches, (c) => (c as unknown as Record<string, unknown>)[field]), strField: field });

// Ordered by a number alone.
export const numberKey =
  (f: (c: SortableCache) => number): SortKey =>
  (caches) => ({ num: numbers(caches, f) });

// Ordered by a number, ties by GC code.
export const numberThenCodeKey =
  (f: (c: SortableCache) => number): SortKey =>
  (caches) => ({ num: numbers(caches, f), str: strings(caches, (c) => c.gcCode), strField: "gcCode" });

// Collation ranks of every text seen so far, one table per sort field (codes, names, owners, ...): texts that
// compare equal share a rank, so comparing ranks gives exactly what localeCompare gives. A table's sorted
// key list lets later lists add only their new texts by merging; keeping fields apart keeps each merge
// as small as the texts of its own field.
interface RankTable {
  rankOf: Map<string, number>;
  texts: string[];
}
const tables = new Map<string, RankTable>();
const RANK_TABLE_LIMIT = 400_000;

const collate = (a: string, b: string) => a.localeCompare(b);

function rebuildRanks(table: RankTable, sorted: string[]): void {
  table.texts = sorted;
  table.rankOf.clear();
  let rank = 0;
  for (let i = 0; i < sorted.length; i++) {
    if (i > 0 && collate(sorted[i - 1]!, sorted[i]!) !== 0) rank++;
    table.rankOf.set(sorted[i]!, rank);
  }
}

function mergeSorted(a: string[], b: string[]): string[] {
  const out = new Array<string>(a.length + b.length);
  let i = 0;
  let j = 0;
  let k = 0;
  while (i < a.length && j < b.length) out[k++] = collate(a[i]!, b[j]!) <= 0 ? a[i++]! : b[j++]!;
  while (i < a.length) out[k++] = a[i++]!;
  while (j < b.length) out[k++] = b[j++]!;
  return out;
}

function addTexts(table: RankTable, values: readonly string[]): void {
  const fresh = new Set<string>();
  for (const v of values) if (!table.rankOf.has(v)) fresh.add(v);
  if (fresh.size === 0) return;
  const added = [...fresh].sort(collate);
  if (table.texts.length + added.length > RANK_TABLE_LIMIT) {
    rebuildRanks(table, [...new Set(values)].sort(collate));
    return;
  }
  rebuildRanks(table, mergeSorted(table.texts, added));
}

function tableFor(field: string): RankTable {
  let table = tables.get(field);
  if (!table) tables.set(field, (table = { rankOf: new Map(), texts: [] }));
  return table;
}

// Ranks of the values in the table of `field`; ranks of one table compare like the texts.
export function collationRanks(values: readonly string[], field = ""): Int32Array {
  const table = tableFor(field);
  addTexts(table, values);
  const out = new Int32Array(values.length);
  for (let i = 0; i < values.length; i++) out[i] = table.rankOf.get(values[i]!)!;
  return out;
}

// The same work as addTexts in small steps: a generator that yields every few thousand operations and, at
// its end, puts the new table in place at once. If a sort changed the table meanwhile, it drops its result
// (that sort has ranked what it needed; the next one ranks the rest).
const STEP_OPS = 4096;
const RUN = 1024;

function* mergeSteps(a: string[], b: string[]): Generator<void, string[], void> {
  const out = new Array<string>(a.length + b.length);
  let i = 0;
  let j = 0;
  let k = 0;
  while (i < a.length && j < b.length) {
    out[k++] = collate(a[i]!, b[j]!) <= 0 ? a[i++]! : b[j++]!;
    if (k % STEP_OPS === 0) yield;
  }
  while (i < a.length) out[k++] = a[i++]!;
  while (j < b.length) out[k++] = b[j++]!;
  return out;
}

function* addTextsSteps(field: string, values: readonly string[]): Generator<void, void, void> {
  const table = tableFor(field);
  const base = table.texts;
  const fresh = new Set<string>();
  for (let i = 0; i < values.length; i++) {
    if (!table.rankOf.has(values[i]!)) fresh.add(values[i]!);
    if (i % STEP_OPS === STEP_OPS - 1) yield;
  }
  if (fresh.size === 0 || base.length + fresh.size > RANK_TABLE_LIMIT) return;
  const all = [...fresh];
  let runs: string[][] = [];
  for (let i = 0; i < all.length; i += RUN) {
    runs.push(all.slice(i, i + RUN).sort(collate));
    yield;
  }
  while (runs.length > 1) {
    const next: string[][] = [];
    for (let i = 0; i < runs.length; i += 2)
      next.push(i + 1 < runs.length ? yield* mergeSteps(runs[i]!, runs[i + 1]!) : runs[i]!);
    runs = next;
  }
  const merged = yield* mergeSteps(base, runs[0]!);
  const rankOf = new Map<string, number>();
  let rank = 0;
  for (let i = 0; i < merged.length; i++) {
    if (i > 0 && collate(merged[i - 1]!, merged[i]!) !== 0) rank++;
    rankOf.set(merged[i]!, rank);
    if (i % STEP_OPS === STEP_OPS - 1) yield;
  }
  if (table.texts !== base) return;
  table.texts = merged;
  table.rankOf = rankOf;
}

export type StepRunner = (step: () => boolean) => () => void;

// Runs steps in slices of about 8 ms between the page's other work: in idle periods where the browser has
// them, else after a timeout. Returns a cancel function.
export const runInSlices: StepRunner = (step) => {
  let cancelled = false;
  let handle = 0;
  const idle = typeof requestIdleCallback === "function";
  const next = () => {
    if (cancelled) return;
    const end = performance.now() + 8;
    while (performance.now() < end) if (!step()) return;
    handle = idle ? requestIdleCallback(next, { timeout: 1000 }) : window.setTimeout(next, 0);
  };
  handle = idle ? requestIdleCallback(next, { timeout: 1000 }) : window.setTimeout(next, 0);
  return () => {
    cancelled = true;
    if (idle) cancelIdleCallback(handle);
    else window.clearTimeout(handle);
  };
};

// Ranks the texts a sort by `key` would need, in slices, so the first such sort of a new list finds them
// ranked; nothing for a key of numbers alone. Returns a cancel function.
export function prepareSortKeyTexts(
  caches: readonly SortableCache[],
  key: SortKey,
  ref: LatLon | null,
  run: StepRunner = runInSlices,
): () => void {
  // The key of an empty list tells whether the order sorts by texts; the texts themselves are read in the
  // first slice, off the path of whatever made the new list.
  const shape = key([], ref);
  if (!shape.str) return () => {};
  function* steps(): Generator<void, void, void> {
    yield* addTextsSteps(shape.strField ?? "", key(caches, ref).str!);
  }
  const pending = steps();
  return run(() => !pending.next().done);
}

// Sorts packed (rank, position) numbers without a comparator; the position keeps ties in input order.
function byRank<T>(caches: readonly T[], rank: Int32Array, d: number): T[] {
  const n = caches.length;
  let top = 0;
  for (let i = 0; i < n; i++) if (rank[i]! > top) top = rank[i]!;
  const packed = new Float64Array(n);
  for (let i = 0; i < n; i++) packed[i] = (d > 0 ? rank[i]! : top - rank[i]!) * n + i;
  packed.sort();
  const out = new Array<T>(n);
  for (let k = 0; k < n; k++) out[k] = caches[packed[k]! % n]!;
  return out;
}

// A new list ordered by the key; "asc" ascending, anything else descending. Ties keep input order.
export function sortByKey<T extends SortableCache>(
  caches: readonly T[],
  sortKey: SortKey,
  dir: string,
  ref: LatLon | null,
): T[] {
  const d = dir === "asc" ? 1 : -1;
  const key = sortKey(caches, ref);
  const num = "num" in key ? key.num : null;
  const rank = key.str ? collationRanks(key.str, key.strField) : null;
  if (rank && !num) return byRank(caches, rank, d);
  const order = Array.from({ length: caches.length }, (_, i) => i);
  if (num && rank) {
    order.sort((a, b) => d * (numCmp(num[a]!, num[b]!) || rank[a]! - rank[b]!));
  } else if (num) {
    order.sort((a, b) => d * numCmp(num[a]!, num[b]!));
  } else if (rank) {
    order.sort((a, b) => d * (rank[a]! - rank[b]!));
  }
  return order.map((i) => caches[i]!);
}

// The same order worked out with localeCompare in every comparison; the reference the ranked sort must match.
export function sortByKeyWithComparison<T extends SortableCache>(
  caches: readonly T[],
  sortKey: SortKey,
  dir: string,
  ref: LatLon | null,
): T[] {
  const d = dir === "asc" ? 1 : -1;
  const key = sortKey(caches, ref);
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
