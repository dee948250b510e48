// The database health check's analysis: one pass over the caches, then the sorts and the groups of
// caches at identical coordinates. Runs in the page over the loaded list.
import { daysSince, hasMissingCoords, lastFoundOlderThan } from "../../lib/geo";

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

const byText = (a: string, b: string) => (a < b ? -1 : a > b ? 1 : 0);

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
  const groups = new Map<string, DuplicateGroup<C>>();
  const flagged = new Set<string>();

  for (const c of caches) {
    let issue = false;
    if (c.consecutiveDnfCount >= dnfMinCount) {
      dnfWarning.push(c);
      issue = true;
    }
    if (c.hasNeedsMaintenance) {
      needsMaintenance.push(c);
      issue = true;
    }
    if (c.available && !c.archived && lastFoundOlderThan(c, unfoundDays, now)) {
      longUnfound.push(c);
      issue = true;
    }
    const since = daysSince(c.importedAt, now);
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
      const key = coordKey(c.lat, c.lon);
      const group = groups.get(key);
      if (group) group.caches.push(c);
      else groups.set(key, { key, lat: c.lat, lon: c.lon, caches: [c] });
    }
    if (!(c.logCount > 0)) noLogs.push(c);
    if (issue) flagged.add(c.gcCode);
  }

  dnfWarning.sort((a, b) => b.consecutiveDnfCount - a.consecutiveDnfCount || a.gcCode.localeCompare(b.gcCode));
  longUnfound.sort((a, b) => byText(a.lastFoundDate ?? "", b.lastFoundDate ?? ""));
  staleData.sort((a, b) => byText(a.importedAt ?? "", b.importedAt ?? ""));
  // Map order is the order of each group's first cache; the sort is stable.
  const duplicateCoords = [...groups.values()]
    .filter((g) => g.caches.length >= 2)
    .sort((a, b) => b.caches.length - a.caches.length);

  return {
    totalAnalyzed: caches.length,
    dnfWarning,
    needsMaintenance,
    longUnfound,
    staleData,
    archivedUnfound,
    disabledUnfound,
    missingCoords,
    noLogs,
    duplicateCoords,
    totalIssueCaches: flagged.size,
  };
}

export function cleanPercent(report: { totalAnalyzed: number; totalIssueCaches: number }): number {
  const { totalAnalyzed: total, totalIssueCaches: flagged } = report;
  return total === 0 ? 100 : Math.round(((total - flagged) / total) * 100);
}
