// The database health check's analysis: one pass over the caches, then the sorts and the groups of
// caches at identical coordinates. Runs in the page over the loaded list.
import { daysSince, hasMissingCoords } from "../../lib/geo";

export interface HealthCache {
  gcCode: string;
  consecutiveDnfCount: number;
  hasNeedsMaintenance: boolean;
  available: boolean;
  archived: boolean;
  found: boolean;
  lastFoundDate: string | null;
  logCount: number;
  importedAt: string | null;
  lat: number;
  lon: number;
}

export interface HealthThresholds {
  dnfMinCount: number;
  unfoundDays: number;
  staleDays: number;
}

export const DEFAULT_THRESHOLDS: HealthThresholds = { dnfMinCount: 2, unfoundDays: 365, staleDays: 180 };
export const DNF_CHOICES = [1, 2, 3, 4, 5] as const;
export const UNFOUND_CHOICES = [90, 180, 365, 730] as const;
export const STALE_CHOICES = [30, 90, 180, 365] as const;

export interface DuplicateGroup<C> {
  key: string;
  lat: number;
  lon: number;
  caches: C[];
}

export interface DbHealthReport<C> {
  totalAnalyzed: number;
  dnfWarning: C[];
  needsMaintenance: C[];
  longUnfound: C[];
  staleData: C[];
  archivedUnfound: C[];
  disabledUnfound: C[];
  missingCoords: C[];
  noLogs: C[];
  duplicateCoords: DuplicateGroup<C>[];
  totalIssueCaches: number;
}

// Latitude and longitude with five decimals, rounded to nearest, joined by a comma.
export function coordKey(lat: number, lon: number): string {
  const five = (v: number) => (Math.round(v * 100000) / 100000).toFixed(5);
  return `${five(lat)},${five(lon)}`;
}

// Days since a date text, worked out once per date: a text that starts with "YYYY-MM-DD" is looked up by
// those digits alone, so import times of the same day share one entry; other texts by their whole text.
function daysCounter(now: number) {
  const byDigits = new Map<number, number | null>();
  const byText = new Map<string, number | null>();
  return (text: string | null | undefined): number | null => {
    if (!text) return null;
    let key = 0;
    if (text.length >= 10 && text.charCodeAt(4) === 45 && text.charCodeAt(7) === 45) {
      for (let i = 0; i < 10; i++) {
        if (i === 4 || i === 7) continue;
        const digit = text.charCodeAt(i) - 48;
        if (digit < 0 || digit > 9) {
          key = -1;
          break;
        }
        key = key * 10 + digit;
      }
    } else {
      key = -1;
    }
    const memo: Map<number | string, number | null> = (key >= 0 ? byDigits : byText) as Map<
      number | string,
      number | null
    >;
    const k = key >= 0 ? key : text;
    let days = memo.get(k);
    if (days === undefined) {
      days = daysSince(key >= 0 ? text.slice(0, 10) : text, now);
      memo.set(k, days);
    }
    return days;
  };
}

// The grid cell of a point at five decimals as one number (rounded latitude and longitude side by side).
const cellOf = (lat: number, lon: number) => Math.round(lat * 100000) * 40000000 + Math.round(lon * 100000);

const byText = (a: string, b: string) => (a < b ? -1 : a > b ? 1 : 0);

// A stable sort by a text key: the items are bucketed by key (few distinct dates) and the buckets joined
// in key order, so equal keys keep their input order.
function sortByText<C>(list: C[], keyOf: (c: C) => string): C[] {
  const buckets = new Map<string, C[]>();
  for (const c of list) {
    const key = keyOf(c);
    const bucket = buckets.get(key);
    if (bucket) bucket.push(c);
    else buckets.set(key, [c]);
  }
  const out: C[] = [];
  for (const key of [...buckets.keys()].sort(byText)) for (const c of buckets.get(key)!) out.push(c);
  return out;
}
// Locale-aware comparison of GC codes; a collator is much faster than localeCompare per pair.
const collator = new Intl.Collator();

export function analyzeDatabaseHealth<C extends HealthCache>(
  caches: readonly C[],
  thresholds: HealthThresholds,
  now: number,
): DbHealthReport<C> {
  const { dnfMinCount, unfoundDays, staleDays } = thresholds;
  const dnfWarning: C[] = [];
  const needsMaintenance: C[] = [];
  const longUnfound: C[] = [];
  const staleData: C[] = [];
  const archivedUnfound: C[] = [];
  const disabledUnfound: C[] = [];
  const missingCoords: C[] = [];
  const noLogs: C[] = [];
  const cells = new Float64Array(caches.length).fill(Number.NaN);
  const days = daysCounter(now);
  // GC codes are unique within a cache list, so each flagged cache counts once.
  let flagged = 0;

  for (let i = 0; i < caches.length; i++) {
    const c = caches[i]!;
    let issue = false;
    if (c.consecutiveDnfCount >= dnfMinCount) {
      dnfWarning.push(c);
      issue = true;
    }
    if (c.hasNeedsMaintenance) {
      needsMaintenance.push(c);
      issue = true;
    }
    // The last find at least that many days ago, or never found but with logs.
    const unfound = c.lastFoundDate ? (days(c.lastFoundDate) ?? -1) >= unfoundDays : c.logCount > 0;
    if (c.available && !c.archived && unfound) {
      longUnfound.push(c);
      issue = true;
    }
    const since = days(c.importedAt);
    if (since !== null && since >= staleDays) {
      staleData.push(c);
      issue = true;
    }
    if (c.archived && !c.found) {
      archivedUnfound.push(c);
      issue = true;
    }
    if (!c.available && !c.archived && !c.found) {
      disabledUnfound.push(c);
      issue = true;
    }
    if (hasMissingCoords(c)) {
      missingCoords.push(c);
      issue = true;
    } else {
      cells[i] = cellOf(c.lat, c.lon);
    }
    if (!(c.logCount > 0)) noLogs.push(c);
    if (issue) flagged++;
  }

  // Streaks descending, equal streaks by GC code: the list usually comes ordered by code, so each
  // streak's run is sorted only when it is not already.
  const streaks = new Map<number, C[]>();
  for (const c of dnfWarning) {
    const run = streaks.get(c.consecutiveDnfCount);
    if (run) run.push(c);
    else streaks.set(c.consecutiveDnfCount, [c]);
  }
  const byCode = (a: C, b: C) => collator.compare(a.gcCode, b.gcCode);
  const sortedDnf: C[] = [];
  for (const n of [...streaks.keys()].sort((a, b) => b - a)) {
    const run = streaks.get(n)!;
    for (let i = 1; i < run.length; i++) {
      if (byCode(run[i - 1]!, run[i]!) > 0) {
        run.sort(byCode);
        break;
      }
    }
    for (const c of run) sortedDnf.push(c);
  }

  // Cells that occur more than once, found on a sorted copy; then their caches in input order.
  const sortedCells = cells.slice().sort();
  const repeated = new Set<number>();
  for (let i = 1; i < sortedCells.length; i++) {
    if (sortedCells[i] === sortedCells[i - 1]) repeated.add(sortedCells[i]!);
  }
  const groups = new Map<number, C[]>();
  if (repeated.size > 0) {
    for (let i = 0; i < caches.length; i++) {
      const cell = cells[i]!;
      if (!repeated.has(cell)) continue;
      const group = groups.get(cell);
      if (group) group.push(caches[i]!);
      else groups.set(cell, [caches[i]!]);
    }
  }
  // Map order is the order of each group's first cache; the sort is stable.
  const duplicateCoords: DuplicateGroup<C>[] = [];
  for (const list of groups.values()) {
    const first = list[0]!;
    duplicateCoords.push({ key: coordKey(first.lat, first.lon), lat: first.lat, lon: first.lon, caches: list });
  }
  duplicateCoords.sort((a, b) => b.caches.length - a.caches.length);

  return {
    totalAnalyzed: caches.length,
    dnfWarning: sortedDnf,
    needsMaintenance,
    longUnfound: sortByText(longUnfound, (c) => c.lastFoundDate ?? ""),
    staleData: sortByText(staleData, (c) => c.importedAt ?? ""),
    archivedUnfound,
    disabledUnfound,
    missingCoords,
    noLogs,
    duplicateCoords,
    totalIssueCaches: flagged,
  };
}

export function cleanPercent(report: { totalAnalyzed: number; totalIssueCaches: number }): number {
  const { totalAnalyzed: total, totalIssueCaches: flagged } = report;
  return total === 0 ? 100 : Math.round(((total - flagged) / total) * 100);
}
