// The found statistics: every figure, table and series of the statistics tab and the exported page,
// computed in one pass over the found caches of the scope (plus a pass per active day). Pure: today's
// date is passed in.
import { cacheTypeBadge, type CacheTypeBadge } from "../../lib/cacheTypes";
import { haversineKm, initialBearingDeg, isLabType, isLocationlessType } from "../../lib/geo";
import type { CacheRecord } from "../../lib/types";
import { civilFromDays, daysFromCivil, isoFromDays, localDayNumber, readDate, sortTime, type ReadDate } from "./dates";

export type StatsCache = CacheRecord;

export interface Streak {
  days: number;
  startIso: string;
  endIso: string;
}

export interface CountEntry {
  count: number;
  pct: number;
}

export interface TypeEntry extends CountEntry {
  type: string;
  meta: CacheTypeBadge;
}

export interface StateEntry extends CountEntry {
  state: string;
}

export interface CountryEntry extends CountEntry {
  country: string;
  states: StateEntry[];
}

export interface ContainerEntry extends CountEntry {
  container: string;
  color: string;
}

export interface Band extends CountEntry {
  key: string;
  labelDe: string;
  labelEn: string;
  color: string;
}

export interface YearEntry {
  year: number;
  count: number;
  months: number[];
}

export interface Milestone {
  number: number;
  iso: string;
  cache: StatsCache;
}

export interface Window {
  count: number;
  days: number;
  startIso: string;
  endIso: string;
}

export interface CompassSector extends CountEntry {
  key: string;
  labelDe: string;
  labelEn: string;
  maxKm: number;
}

export interface DistanceStats {
  count: number;
  avgKm: number;
  nearest: { km: number; cache: StatsCache };
  farthest: { km: number; cache: StatsCache };
  bands: Band[];
  maxBandCount: number;
}

export interface FoundStats {
  dbFoundCount: number;
  appliedLabFinds: number;
  totalFound: number;
  totalInScope: number;
  byType: TypeEntry[];
  maxTypeCount: number;
  dCounts: number[];
  tCounts: number[];
  maxDCount: number;
  maxTCount: number;
  avgD: number | null;
  avgT: number | null;
  matrix: StatsCache[][][];
  matrixFilled: number;
  matrixMaxCell: number;
  matrixLoops: number;
  matrixRowSums: number[];
  matrixColSums: number[];
  matrixTotal: number;
  years: YearEntry[];
  maxYearCount: number;
  withDate: number;
  withoutDate: number;
  firstIso: string | null;
  lastIso: string | null;
  calendar: (StatsCache[] | null)[][];
  calendarFilled: number;
  calendarMaxCell: number;
  calendarLoops: number;
  activeDays: number;
  avgPerActiveDay: number | null;
  longestStreak: Streak | null;
  currentStreak: Streak | null;
  longestGap: Streak | null;
  recordDay: { iso: string; count: number; caches: StatsCache[] } | null;
  milestones: Milestone[];
  byCountry: CountryEntry[];
  maxCountryCount: number;
  distinctCountryCount: number;
  distinctStateCount: number;
  byContainer: ContainerEntry[];
  maxContainerCount: number;
  byPlacedYear: { year: number; count: number }[];
  maxPlacedYearCount: number;
  oldestPlacedCache: { iso: string; cache: StatsCache } | null;
  elevationCount: number;
  elevationAvg: number | null;
  highestCache: StatsCache | null;
  lowestCache: StatsCache | null;
  elevationBands: Band[];
  maxElevationBandCount: number;
  byWeekday: { dayIndex: number; count: number; pct: number }[];
  maxWeekdayCount: number;
  cumulativeByYear: { year: number; count: number; cumulative: number }[];
  jasmer: { rows: { year: number; months: (number | null)[] }[]; filled: number; total: number; maxCell: number };
  distanceStats: DistanceStats | null;
  mostCountriesInDay: { count: number; iso: string; names: string[] } | null;
  mostStatesInDay: { count: number; iso: string; names: string[] } | null;
  maxDistanceInDay: { km: number; cacheCount: number; iso: string } | null;
  last365Days: { finds: number; activeDays: number; activePct: number };
  overallAverages: { perActiveDay: number; perDay: number; perWeek: number; perMonth: number } | null;
  fastest100: Window | null;
  last100: Window | null;
  fastest1000: Window | null;
  last1000: Window | null;
  bestMonth: { year: number; month: number; count: number } | null;
  bestWeek: { isoYear: number; isoWeek: number; startIso: string; endIso: string; count: number } | null;
  compassStats: { count: number; sectors: CompassSector[]; maxSectorCount: number } | null;
  geoExtremes: { north: StatsCache; south: StatsCache; east: StatsCache; west: StatsCache } | null;
  topOwners: { owner: string; count: number; pct: number }[];
  distinctOwnerCount: number;
  topAttributes: { attributeId: number; inc: boolean; count: number; pct: number }[];
  distinctAttributeCount: number;
  favoriteStats: {
    count: number;
    withFavoritesCount: number;
    total: number;
    avg: number;
    median: number;
    topCaches: StatsCache[];
  } | null;
  oldestCaches: { iso: string; cache: StatsCache; ageDaysAtFind: number | null }[];
  avgCacheAgeDaysAtFind: number | null;
}

export interface Home {
  lat: number;
  lon: number;
}

const ELEVATION_BANDS: [string, string, string, number, string][] = [
  ["lt100", "< 100 m", "< 100 m", 100, "#06b6d4"],
  ["100_250", "100 – 250 m", "100 – 250 m", 250, "#10b981"],
  ["250_500", "250 – 500 m", "250 – 500 m", 500, "#84cc16"],
  ["500_1000", "500 – 1.000 m", "500 – 1,000 m", 1000, "#f59e0b"],
  ["1000_2000", "1.000 – 2.000 m", "1,000 – 2,000 m", 2000, "#f97316"],
  ["gt2000", "> 2.000 m", "> 2,000 m", Infinity, "#ef4444"],
];

const DISTANCE_BANDS: [string, string, string, number, string][] = [
  ["lt10", "< 10 km", "< 10 km", 10, "#10b981"],
  ["10_50", "10 – 50 km", "10 – 50 km", 50, "#06b6d4"],
  ["50_200", "50 – 200 km", "50 – 200 km", 200, "#3b82f6"],
  ["200_500", "200 – 500 km", "200 – 500 km", 500, "#8b5cf6"],
  ["500_1000", "500 – 1.000 km", "500 – 1,000 km", 1000, "#f59e0b"],
  ["gt1000", "> 1.000 km", "> 1,000 km", Infinity, "#ef4444"],
];

export const COMPASS_SECTORS: [string, string, string][] = [
  ["N", "Nord (N)", "North (N)"],
  ["NE", "Nordost (NO)", "Northeast (NE)"],
  ["E", "Ost (O)", "East (E)"],
  ["SE", "Südost (SO)", "Southeast (SE)"],
  ["S", "Süd (S)", "South (S)"],
  ["SW", "Südwest (SW)", "Southwest (SW)"],
  ["W", "West (W)", "West (W)"],
  ["NW", "Nordwest (NW)", "Northwest (NW)"],
];

const collator = new Intl.Collator();
const byName = (a: string, b: string) => collator.compare(a, b);

export function containerColor(container: string): string {
  const c = container.toLowerCase();
  if (c.includes("micro")) return "#3b82f6";
  if (c.includes("small") || c.includes("klein")) return "#10b981";
  if (c.includes("regular") || c.includes("normal")) return "#f59e0b";
  if (c.includes("large") || c.includes("groß")) return "#ef4444";
  if (c.includes("virtual")) return "#8b5cf6";
  if (c.includes("other") || c.includes("andere")) return "#06b6d4";
  return "#64748b";
}

// Index 0..8 for 1, 1.5 … 5 after rounding to the nearest half (halves up); none otherwise.
export function dtIndex(value: number | null | undefined): number | null {
  if (typeof value !== "number" || !Number.isFinite(value)) return null;
  const half = Math.floor(value * 2 + 0.5) / 2;
  const index = Math.round((half - 1) * 2);
  return index >= 0 && index <= 8 ? index : null;
}

export function milestoneNumbers(limit: number): number[] {
  const out: number[] = [];
  const fixed = [1, 50, 100, 200, 250, 500, 750, 1000, 1500, 2000, 2500, 3000];
  for (const n of fixed) if (n <= limit) out.push(n);
  for (let n = 4000; n <= 10000 && n <= limit; n += 1000) out.push(n);
  for (let n = 12500; n <= limit; n += 2500) out.push(n);
  return out;
}

const isNum = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);

// A position these figures use: finite and not the 0/0 placeholder of caches imported by code alone.
export function hasUsablePosition(c: { lat: number | null; lon: number | null }): boolean {
  if (!isNum(c.lat) || !isNum(c.lon)) return false;
  return !(Math.abs(c.lat) < 0.000001 && Math.abs(c.lon) < 0.000001);
}

const trimmed = (v: string | null | undefined) => (v ?? "").trim();

function logIdKey(id: string | null | undefined): number | string | null {
  if (id === null || id === undefined || id === "") return null;
  const n = Number(id);
  return Number.isFinite(n) ? n : id;
}

// Log ids ascending (numbers by value), none last.
function compareLogIds(a: number | string | null, b: number | string | null): number {
  if (a === b) return 0;
  if (a === null) return 1;
  if (b === null) return -1;
  if (typeof a === "number" && typeof b === "number") return a - b;
  const sa = String(a);
  const sb = String(b);
  return sa < sb ? -1 : sa > sb ? 1 : 0;
}

interface Find {
  date: ReadDate;
  time: number;
  lab: boolean;
  locationless: boolean;
  logId: number | string | null;
  cache: StatsCache;
}

function compareFindsInDay(a: Find, b: Find): number {
  return (
    compareLogIds(a.logId, b.logId) ||
    a.time - b.time ||
    a.cache.id - b.cache.id ||
    (a.cache.gcCode < b.cache.gcCode ? -1 : a.cache.gcCode > b.cache.gcCode ? 1 : 0)
  );
}

// Finds of one day: non-Labs first, then by found log, time, row id and code.
function compareFindsOfDay(a: Find, b: Find): number {
  if (a.lab !== b.lab) return a.lab ? 1 : -1;
  return compareFindsInDay(a, b);
}

// The first k items in cmp order, without sorting the whole list; stable for equal items.
export function topK<T>(items: readonly T[], k: number, cmp: (a: T, b: T) => number): T[] {
  const out: T[] = [];
  for (const item of items) {
    if (out.length === k && cmp(item, out[k - 1]!) >= 0) continue;
    let i = out.length;
    while (i > 0 && cmp(item, out[i - 1]!) < 0) i--;
    out.splice(i, 0, item);
    if (out.length > k) out.pop();
  }
  return out;
}

interface Day {
  iso: string;
  dayNumber: number;
  finds: Find[];
}

function counted<K>(map: Map<K, number>, key: K) {
  map.set(key, (map.get(key) ?? 0) + 1);
}

function bands(table: [string, string, string, number, string][], values: number[]): { bands: Band[]; max: number } {
  const counts = table.map(() => 0);
  for (const v of values) {
    let i = 0;
    while (i < table.length - 1 && !(v < table[i]![3])) i++;
    counts[i]!++;
  }
  const total = values.length;
  const out = table.map(([key, labelDe, labelEn, , color], i) => ({
    key,
    labelDe,
    labelEn,
    color,
    count: counts[i]!,
    pct: total > 0 ? (counts[i]! / total) * 100 : 0,
  }));
  return { bands: out, max: Math.max(1, ...counts) };
}

function windows(finds: Find[], n: number): { fastest: Window | null; last: Window | null } {
  if (finds.length < n) return { fastest: null, last: null };
  const span = (i: number) => Math.max(1, finds[i + n - 1]!.date.dayNumber - finds[i]!.date.dayNumber + 1);
  let best = 0;
  let bestDays = span(0);
  for (let i = 1; i + n <= finds.length; i++) {
    const d = span(i);
    if (d < bestDays) {
      bestDays = d;
      best = i;
    }
  }
  const make = (i: number, days: number): Window => ({
    count: n,
    days,
    startIso: finds[i]!.date.iso,
    endIso: finds[i + n - 1]!.date.iso,
  });
  const lastStart = finds.length - n;
  return { fastest: make(best, bestDays), last: make(lastStart, span(lastStart)) };
}

// The ISO week of a Monday: its year is the year of the week's Thursday.
export function isoWeekOfMonday(mondayDay: number): { isoYear: number; isoWeek: number } {
  const thursday = mondayDay + 3;
  const year = civilFromDays(thursday).year;
  return { isoYear: year, isoWeek: Math.floor((thursday - daysFromCivil(year, 1, 1)) / 7) + 1 };
}

export function computeFoundStats(
  caches: readonly StatsCache[],
  labFinds: number,
  labTypeLabel: string,
  unknownLabel: string,
  home: Home | null,
  now: Date = new Date(),
): FoundStats {
  const today = localDayNumber(now);
  // Date texts repeat across caches: read each once.
  const dateMemo = new Map<string, ReadDate | null>();
  const dateOf = (text: string | null | undefined): ReadDate | null => {
    if (!text) return null;
    let d = dateMemo.get(text);
    if (d === undefined) dateMemo.set(text, (d = readDate(text)));
    return d;
  };
  const appliedLabFinds = isNum(labFinds) && labFinds > 0 ? Math.floor(labFinds) : 0;

  const typeCounts = new Map<string, number>();
  const containerCounts = new Map<string, number>();
  const countryCounts = new Map<string, { count: number; states: Map<string, number> }>();
  const dCounts = new Array<number>(9).fill(0);
  const tCounts = new Array<number>(9).fill(0);
  let dSum = 0;
  let dN = 0;
  let tSum = 0;
  let tN = 0;
  const matrix: StatsCache[][][] = Array.from({ length: 9 }, () => Array.from({ length: 9 }, () => []));
  const yearCounts = new Map<number, number[]>();
  let firstDay: ReadDate | null = null;
  let lastDay: ReadDate | null = null;
  const calendar: (StatsCache[] | null)[][] = Array.from({ length: 12 }, (_, m) =>
    Array.from({ length: 31 }, (_, d) => (d < [31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31][m]! ? [] : null)),
  );
  const days = new Map<number, Day>(); // keyed by year * 10000 + month * 100 + day
  const kinds = new Map<string, { key: string; lab: boolean; locationless: boolean }>();
  const weekday = new Array<number>(7).fill(0);
  const finds: Find[] = [];
  let withoutDate = 0;
  const placedYears = new Map<number, number>();
  const placedMonths = new Map<number, number>(); // year * 12 + month - 1
  let oldestPlaced: { date: ReadDate; cache: StatsCache } | null = null;
  let elevationCount = 0;
  let elevationSum = 0;
  let highest: StatsCache | null = null;
  let lowest: StatsCache | null = null;
  const elevations: number[] = [];
  // Owner groups by lower-case name, and each spelling with its group and count.
  const owners = new Map<string, { count: number; best: string; bestCount: number }>();
  const spellings = new Map<string, { group: { count: number; best: string; bestCount: number }; count: number }>();
  let ownerNamed = 0;
  const attributeCounts = new Map<number, number>(); // attributeId * 2 + (inc ? 1 : 0)
  let attributeCaches = 0;
  const favorites: number[] = [];
  const favoriteCaches: StatsCache[] = [];
  const oldest: { iso: string; cache: StatsCache; ageDaysAtFind: number | null }[] = [];
  const positioned: StatsCache[] = [];
  let dbFoundCount = 0;

  for (const c of caches) {
    if (!c.found) continue;
    dbFoundCount++;
    let kind = kinds.get(c.cacheType);
    if (!kind) {
      const type = trimmed(c.cacheType);
      kinds.set(
        c.cacheType,
        (kind = { key: type || unknownLabel, lab: isLabType(type), locationless: isLocationlessType(type) }),
      );
    }
    const { lab, locationless } = kind;
    counted(typeCounts, kind.key);
    if (!lab) counted(containerCounts, trimmed(c.container) || unknownLabel);
    if (!lab && !locationless) {
      const country = trimmed(c.country) || unknownLabel;
      let entry = countryCounts.get(country);
      if (!entry) countryCounts.set(country, (entry = { count: 0, states: new Map() }));
      entry.count++;
      const state = trimmed(c.state);
      if (state) counted(entry.states, state);
    }
    const di = dtIndex(c.difficulty);
    const ti = dtIndex(c.terrain);
    if (di !== null) {
      dCounts[di]!++;
      dSum += 1 + di / 2;
      dN++;
    }
    if (ti !== null) {
      tCounts[ti]!++;
      tSum += 1 + ti / 2;
      tN++;
    }
    if (di !== null && ti !== null) matrix[di]![ti]!.push(c);

    const found = dateOf(c.foundDate);
    if (found) {
      let months = yearCounts.get(found.year);
      if (!months) yearCounts.set(found.year, (months = new Array<number>(12).fill(0)));
      months[found.month - 1]!++;
      if (
        !firstDay ||
        found.dayNumber < firstDay.dayNumber ||
        (found.dayNumber === firstDay.dayNumber && found.iso < firstDay.iso)
      )
        firstDay = found;
      if (
        !lastDay ||
        found.dayNumber > lastDay.dayNumber ||
        (found.dayNumber === lastDay.dayNumber && found.iso > lastDay.iso)
      )
        lastDay = found;
      calendar[found.month - 1]![found.day - 1]!.push(c);
      weekday[(((found.dayNumber + 4) % 7) + 7 + 6) % 7]!++;
      const find: Find = {
        date: found,
        time: c.foundDate!.length > 10 ? sortTime(c.foundDate, found) : found.dayNumber * 86400000,
        lab,
        locationless,
        logId: logIdKey(c.foundLogId),
        cache: c,
      };
      finds.push(find);
      const dayKey = found.year * 10000 + found.month * 100 + found.day;
      let day = days.get(dayKey);
      if (!day) days.set(dayKey, (day = { iso: found.iso, dayNumber: found.dayNumber, finds: [] }));
      day.finds.push(find);
    } else {
      withoutDate++;
    }

    const placed = dateOf(c.placedDate);
    if (placed) {
      counted(placedYears, placed.year);
      counted(placedMonths, placed.year * 12 + placed.month - 1);
      if (!oldestPlaced || placed.iso < oldestPlaced.date.iso) oldestPlaced = { date: placed, cache: c };
      if (!lab) {
        const age = found && found.dayNumber - placed.dayNumber >= 0 ? found.dayNumber - placed.dayNumber : null;
        oldest.push({ iso: placed.iso, cache: c, ageDaysAtFind: age });
      }
    }

    if (isNum(c.elevation)) {
      elevationCount++;
      elevationSum += c.elevation;
      elevations.push(c.elevation);
      if (!highest || c.elevation > highest.elevation!) highest = c;
      if (!lowest || c.elevation < lowest.elevation!) lowest = c;
    }

    const ownerName = trimmed(trimmed(c.owner) ? c.owner : c.placedBy);
    if (ownerName) {
      ownerNamed++;
      let spelling = spellings.get(ownerName);
      if (!spelling) {
        const key = ownerName.toLowerCase();
        let g = owners.get(key);
        if (!g) owners.set(key, (g = { count: 0, best: ownerName, bestCount: 0 }));
        spellings.set(ownerName, (spelling = { group: g, count: 0 }));
      }
      const group = spelling.group;
      group.count++;
      const n = ++spelling.count;
      if (n > group.bestCount) {
        group.bestCount = n;
        group.best = ownerName;
      }
    }

    const attrs = c.attributes;
    if (attrs && attrs.length > 0) {
      attributeCaches++;
      if (attrs.length === 1) {
        counted(attributeCounts, attrs[0]!.attributeId * 2 + (attrs[0]!.inc ? 1 : 0));
      } else {
        const seen = new Set<number>();
        for (const a of attrs) seen.add(a.attributeId * 2 + (a.inc ? 1 : 0));
        for (const k of seen) counted(attributeCounts, k);
      }
    }

    if (isNum(c.favoritePoints) && c.favoritePoints >= 0) {
      favorites.push(c.favoritePoints);
      if (c.favoritePoints > 0) favoriteCaches.push(c);
    }

    if (!locationless && hasUsablePosition(c)) positioned.push(c);
  }

  if (appliedLabFinds > 0) typeCounts.set(labTypeLabel, (typeCounts.get(labTypeLabel) ?? 0) + appliedLabFinds);
  const totalFound = dbFoundCount + appliedLabFinds;

  // Types.
  const byType: TypeEntry[] = [...typeCounts]
    .map(([type, count]) => ({
      type,
      count,
      pct: totalFound > 0 ? (count / totalFound) * 100 : 0,
      meta: cacheTypeBadge(type),
    }))
    .sort((a, b) => b.count - a.count || byName(a.type, b.type));

  // D/T matrix.
  let matrixFilled = 0;
  let matrixMaxCell = 0;
  let matrixMin = Infinity;
  const matrixRowSums = new Array<number>(9).fill(0);
  const matrixColSums = new Array<number>(9).fill(0);
  for (let d = 0; d < 9; d++) {
    for (let t = 0; t < 9; t++) {
      const n = matrix[d]![t]!.length;
      if (n > 0) matrixFilled++;
      matrixMaxCell = Math.max(matrixMaxCell, n);
      matrixMin = Math.min(matrixMin, n);
      matrixRowSums[d]! += n;
      matrixColSums[t]! += n;
    }
  }
  const matrixTotal = matrixRowSums.reduce((a, b) => a + b, 0);

  // Years.
  const years: YearEntry[] = [];
  if (firstDay && lastDay) {
    for (let y = firstDay.year; y <= lastDay.year; y++) {
      const months = yearCounts.get(y) ?? new Array<number>(12).fill(0);
      years.push({ year: y, count: months.reduce((a, b) => a + b, 0), months });
    }
  }
  const withDate = finds.length;

  // Calendar.
  let calendarFilled = 0;
  let calendarMaxCell = 0;
  let calendarMin = Infinity;
  for (const month of calendar) {
    for (const cell of month) {
      if (!cell) continue;
      if (cell.length > 0) calendarFilled++;
      calendarMaxCell = Math.max(calendarMaxCell, cell.length);
      calendarMin = Math.min(calendarMin, cell.length);
    }
  }

  const lowerMemo = new Map<string, string>();
  const lower = (text: string) => {
    let l = lowerMemo.get(text);
    if (l === undefined) lowerMemo.set(text, (l = text.toLowerCase()));
    return l;
  };

  // Active days.
  const dayList = [...days.values()].sort((a, b) => (a.iso < b.iso ? -1 : a.iso > b.iso ? 1 : 0));
  let recordDay: FoundStats["recordDay"] = null;
  // The names are sorted once at the end.
  let mostCountries: { iso: string; names: Set<string> } | null = null;
  let mostStates: { iso: string; names: Map<string, string> } | null = null;
  let maxDistanceInDay: FoundStats["maxDistanceInDay"] = null;
  let recentFinds = 0;
  let recentDays = 0;
  for (const day of dayList) {
    const n = day.finds.length;
    if (!recordDay || n >= recordDay.count)
      recordDay = { iso: day.iso, count: n, caches: day.finds.map((f) => f.cache) };

    const countries = new Set<string>();
    const states = new Map<string, string>();
    const route: Find[] = [];
    for (const f of day.finds) {
      const locationless = f.locationless;
      if (!f.lab && !locationless) {
        const country = trimmed(f.cache.country);
        if (country) {
          countries.add(country);
          const state = trimmed(f.cache.state);
          if (state) {
            const key = `${lower(country)}\u0000${lower(state)}`;
            if (!states.has(key)) states.set(key, state);
          }
        }
      }
      if (!locationless && hasUsablePosition(f.cache)) route.push(f);
    }
    if (countries.size > 0 && (!mostCountries || countries.size >= mostCountries.names.size)) {
      mostCountries = { iso: day.iso, names: countries };
    }
    if (states.size > 0 && (!mostStates || states.size >= mostStates.names.size)) {
      mostStates = { iso: day.iso, names: states };
    }
    if (route.length >= 2) {
      route.sort(compareFindsInDay);
      let km = 0;
      for (let i = 1; i < route.length; i++) {
        const a = route[i - 1]!.cache;
        const b = route[i]!.cache;
        const leg = haversineKm(a.lat, a.lon, b.lat, b.lon);
        if (Number.isFinite(leg)) km += leg;
      }
      if (km > 0 && (!maxDistanceInDay || km >= maxDistanceInDay.km))
        maxDistanceInDay = { km, cacheCount: route.length, iso: day.iso };
    }
    if (day.dayNumber >= today - 364 && day.dayNumber <= today) {
      recentFinds += n;
      recentDays++;
    }
  }

  const mc = mostCountries as { iso: string; names: Set<string> } | null;
  const ms = mostStates as { iso: string; names: Map<string, string> } | null;
  const mostCountriesInDay: FoundStats["mostCountriesInDay"] = mc
    ? { count: mc.names.size, iso: mc.iso, names: [...mc.names].sort(byName) }
    : null;
  const mostStatesInDay: FoundStats["mostStatesInDay"] = ms
    ? { count: ms.names.size, iso: ms.iso, names: [...ms.names.values()].sort(byName) }
    : null;

  // Streaks and the longest gap.
  let longestStreak: Streak | null = null;
  let longestGap: Streak | null = null;
  const runs: Streak[] = [];
  {
    let runStart: Day | null = null;
    let prev: Day | null = null;
    const finish = () => {
      if (!runStart || !prev) return;
      const run = { days: prev.dayNumber - runStart.dayNumber + 1, startIso: runStart.iso, endIso: prev.iso };
      runs.push(run);
      if (!longestStreak || run.days > longestStreak.days) longestStreak = run;
    };
    for (const day of dayList) {
      if (prev && day.dayNumber - prev.dayNumber > 1) {
        finish();
        const gap = day.dayNumber - prev.dayNumber - 1;
        if (!longestGap || gap > longestGap.days) longestGap = { days: gap, startIso: prev.iso, endIso: day.iso };
        runStart = day;
      } else if (!runStart) {
        runStart = day;
      }
      prev = day;
    }
    finish();
  }
  let currentStreak: Streak | null = null;
  const lastRun = runs[runs.length - 1];
  if (lastRun && dayList.length > 0) {
    const lastActive = dayList[dayList.length - 1]!.dayNumber;
    if (lastActive === today || lastActive === today - 1) currentStreak = lastRun;
  }

  // Milestones, with a Lab's milestone moved to a free non-Lab find of its day.
  // Sorted by date, then non-Labs first, then log id, time, row id and code: the days in order, each sorted.
  finds.length = 0;
  for (const day of dayList) {
    if (day.finds.length > 1) day.finds.sort(compareFindsOfDay);
    for (const f of day.finds) finds.push(f);
  }
  const numbers = milestoneNumbers(finds.length);
  const holder = numbers.map((n) => n - 1);
  const held = new Set(holder);
  const labMilestonesByDay = new Map<string, number[]>();
  numbers.forEach((_, i) => {
    const f = finds[holder[i]!]!;
    if (!f.lab) return;
    const list = labMilestonesByDay.get(f.date.iso);
    if (list) list.push(i);
    else labMilestonesByDay.set(f.date.iso, [i]);
  });
  for (const [iso, labMilestones] of labMilestonesByDay) {
    const nonLab: number[] = [];
    // The day's entries are contiguous in the sorted list; its non-Lab ones come first.
    const firstIndex = holder[labMilestones[0]!]!;
    let start = firstIndex;
    while (start > 0 && finds[start - 1]!.date.iso === iso) start--;
    for (let i = start; i < finds.length && finds[i]!.date.iso === iso; i++) if (!finds[i]!.lab) nonLab.push(i);
    if (nonLab.length === 0) continue;
    const free = nonLab.filter((i) => !held.has(i));
    const candidates = free.length > 0 ? free : nonLab;
    const s = candidates.length;
    const o = labMilestones.length;
    labMilestones.forEach((m, e) => {
      holder[m] = candidates[Math.min(s - 1, Math.max(0, s - o) + e)]!;
    });
  }
  const milestones: Milestone[] = numbers.map((number, i) => {
    const f = finds[holder[i]!]!;
    return { number, iso: f.date.iso, cache: f.cache };
  });

  const w100 = windows(finds, 100);
  const w1000 = windows(finds, 1000);

  // Countries.
  const countrySum = [...countryCounts.values()].reduce((a, e) => a + e.count, 0);
  let distinctStateCount = 0;
  const byCountry: CountryEntry[] = [...countryCounts]
    .map(([country, e]) => {
      distinctStateCount += e.states.size;
      const states = [...e.states]
        .map(([state, count]) => ({ state, count, pct: (count / e.count) * 100 }))
        .sort((a, b) => b.count - a.count || byName(a.state, b.state));
      return { country, count: e.count, pct: countrySum > 0 ? (e.count / countrySum) * 100 : 0, states };
    })
    .sort((a, b) => b.count - a.count || byName(a.country, b.country));
  const distinctCountryCount = byCountry.filter((c) => c.country !== unknownLabel).length;

  // Containers.
  const containerSum = [...containerCounts.values()].reduce((a, b) => a + b, 0);
  const byContainer: ContainerEntry[] = [...containerCounts]
    .map(([container, count]) => ({
      container,
      count,
      pct: containerSum > 0 ? (count / containerSum) * 100 : 0,
      color: containerColor(container),
    }))
    .sort((a, b) => b.count - a.count || byName(a.container, b.container));

  // Placed years.
  const byPlacedYear: { year: number; count: number }[] = [];
  if (placedYears.size > 0) {
    const ys = [...placedYears.keys()];
    const lo = Math.min(...ys);
    const hi = Math.max(...ys);
    for (let y = lo; y <= hi; y++) byPlacedYear.push({ year: y, count: placedYears.get(y) ?? 0 });
  }

  // Elevation.
  const elevationBands = bands(ELEVATION_BANDS, elevations);

  // Weekdays.
  const byWeekday = weekday.map((count, dayIndex) => ({
    dayIndex,
    count,
    pct: withDate > 0 ? (count / withDate) * 100 : 0,
  }));

  let running = 0;
  const cumulativeByYear = years.map((y) => ({ year: y.year, count: y.count, cumulative: (running += y.count) }));

  // Jasmer grid, May 2000 to the later of this month and the latest placed month.
  const nowMonth = now.getFullYear() * 12 + now.getMonth();
  const lastMonth = Math.max(nowMonth, ...(placedMonths.size > 0 ? [...placedMonths.keys()] : [nowMonth]));
  const lastYear = Math.floor(lastMonth / 12);
  const jasmerRows: { year: number; months: (number | null)[] }[] = [];
  let jasmerFilled = 0;
  let jasmerTotal = 0;
  let jasmerMax = 0;
  for (let y = 2000; y <= lastYear; y++) {
    const months: (number | null)[] = [];
    for (let m = 0; m < 12; m++) {
      const key = y * 12 + m;
      if (key < 2000 * 12 + 4 || key > lastMonth) {
        months.push(null);
        continue;
      }
      const n = placedMonths.get(key) ?? 0;
      months.push(n);
      jasmerTotal++;
      if (n > 0) jasmerFilled++;
      jasmerMax = Math.max(jasmerMax, n);
    }
    jasmerRows.push({ year: y, months });
  }

  // Distances from home.
  let distanceStats: DistanceStats | null = null;
  // Distances from home, by index into the positioned caches (for the compass too).
  const homeKm = new Float64Array(positioned.length);
  const homeOk = home !== null && isNum(home.lat) && isNum(home.lon);
  if (homeOk) {
    const ds: number[] = [];
    let nearest: { km: number; cache: StatsCache } | null = null;
    let farthest: { km: number; cache: StatsCache } | null = null;
    for (let i = 0; i < positioned.length; i++) {
      const c = positioned[i]!;
      const d = haversineKm(home.lat, home.lon, c.lat, c.lon);
      homeKm[i] = d;
      if (!Number.isFinite(d)) continue;
      ds.push(d);
      if (!nearest || d < nearest.km) nearest = { km: d, cache: c };
      if (!farthest || d > farthest.km) farthest = { km: d, cache: c };
    }
    if (ds.length > 0 && nearest && farthest) {
      const b = bands(DISTANCE_BANDS, ds);
      distanceStats = {
        count: ds.length,
        avgKm: ds.reduce((a, v) => a + v, 0) / ds.length,
        nearest,
        farthest,
        bands: b.bands,
        maxBandCount: b.max,
      };
    }
  }

  // Best month and ISO week.
  let bestMonth: FoundStats["bestMonth"] = null;
  for (const y of years) {
    y.months.forEach((count, m) => {
      if (count > 0 && (!bestMonth || count > bestMonth.count)) bestMonth = { year: y.year, month: m + 1, count };
    });
  }
  let bestWeek: FoundStats["bestWeek"] = null;
  {
    const weeks = new Map<number, number>();
    for (const day of dayList) {
      const monday = day.dayNumber - ((((day.dayNumber + 4) % 7) + 7 + 6) % 7);
      weeks.set(monday, (weeks.get(monday) ?? 0) + day.finds.length);
    }
    let bestMonday = 0;
    let bestCount = 0;
    for (const [monday, count] of weeks) {
      if (count > bestCount || (count === bestCount && monday < bestMonday)) {
        bestMonday = monday;
        bestCount = count;
      }
    }
    if (bestCount > 0) {
      const w = isoWeekOfMonday(bestMonday);
      bestWeek = {
        isoYear: w.isoYear,
        isoWeek: w.isoWeek,
        startIso: isoFromDays(bestMonday),
        endIso: isoFromDays(bestMonday + 6),
        count: bestCount,
      };
    }
  }

  // Extremes and compass.
  let geoExtremes: FoundStats["geoExtremes"] = null;
  let compassStats: FoundStats["compassStats"] = null;
  if (positioned.length > 0) {
    let north = positioned[0]!;
    let south = north;
    let east = north;
    let west = north;
    for (const c of positioned) {
      if (c.lat > north.lat) north = c;
      if (c.lat < south.lat) south = c;
      if (c.lon > east.lon) east = c;
      if (c.lon < west.lon) west = c;
    }
    geoExtremes = { north, south, east, west };
    if (homeOk) {
      const counts = new Array<number>(8).fill(0);
      const maxKm = new Array<number>(8).fill(0);
      let n = 0;
      for (let i = 0; i < positioned.length; i++) {
        const c = positioned[i]!;
        const b = initialBearingDeg(home.lat, home.lon, c.lat, c.lon);
        const d = homeKm[i]!;
        if (!Number.isFinite(b) || !Number.isFinite(d)) continue;
        const s = Math.floor(((((b + 22.5) % 360) + 360) % 360) / 45) % 8;
        counts[s]!++;
        maxKm[s] = Math.max(maxKm[s]!, d);
        n++;
      }
      if (n > 0) {
        compassStats = {
          count: n,
          maxSectorCount: Math.max(1, ...counts),
          sectors: COMPASS_SECTORS.map(([key, labelDe, labelEn], i) => ({
            key,
            labelDe,
            labelEn,
            count: counts[i]!,
            pct: (counts[i]! / n) * 100,
            maxKm: maxKm[i]!,
          })),
        };
      }
    }
  }

  // Owners.
  const ownerGroups = [...owners.values()]
    .map((g) => ({ owner: g.best, count: g.count, pct: ownerNamed > 0 ? (g.count / ownerNamed) * 100 : 0 }))
    .sort((a, b) => b.count - a.count || byName(a.owner, b.owner));

  // Attributes.
  const topAttributes = [...attributeCounts]
    .map(([k, count]) => ({
      attributeId: Math.floor(k / 2),
      inc: k % 2 === 1,
      count,
      pct: (count / attributeCaches) * 100,
    }))
    .sort((a, b) => b.count - a.count || a.attributeId - b.attributeId || (a.inc === b.inc ? 0 : a.inc ? -1 : 1));

  // Favourite points.
  let favoriteStats: FoundStats["favoriteStats"] = null;
  if (favorites.length > 0) {
    const sorted = Float64Array.from(favorites).sort();
    const mid = sorted.length >> 1;
    const median = sorted.length % 2 === 1 ? sorted[mid]! : (sorted[mid - 1]! + sorted[mid]!) / 2;
    const total = favorites.reduce((a, b) => a + b, 0);
    const topCaches = topK(favoriteCaches, 10, (a, b) => {
      const d = b.favoritePoints! - a.favoritePoints!;
      if (d !== 0) return d;
      const fa = a.foundDate ?? "";
      const fb = b.foundDate ?? "";
      if (fa !== fb) return fa < fb ? -1 : 1;
      return a.gcCode < b.gcCode ? -1 : a.gcCode > b.gcCode ? 1 : 0;
    });
    favoriteStats = {
      count: favorites.length,
      withFavoritesCount: favoriteCaches.length,
      total,
      avg: total / favorites.length,
      median,
      topCaches,
    };
  }

  // Oldest caches.
  let ageSum = 0;
  let ageN = 0;
  for (const e of oldest) {
    if (e.ageDaysAtFind !== null) {
      ageSum += e.ageDaysAtFind;
      ageN++;
    }
  }
  const oldestCaches = topK(oldest, 10, (a, b) =>
    a.iso !== b.iso
      ? a.iso < b.iso
        ? -1
        : 1
      : a.cache.gcCode < b.cache.gcCode
        ? -1
        : a.cache.gcCode > b.cache.gcCode
          ? 1
          : 0,
  );

  const fd = firstDay as ReadDate | null;
  const overallAverages =
    fd && withDate > 0 && dayList.length > 0
      ? (() => {
          const perDay = withDate / Math.max(1, today - fd.dayNumber + 1);
          return { perActiveDay: withDate / dayList.length, perDay, perWeek: perDay * 7, perMonth: perDay * 30.436875 };
        })()
      : null;

  return {
    dbFoundCount,
    appliedLabFinds,
    totalFound,
    totalInScope: caches.length,
    byType,
    maxTypeCount: Math.max(1, ...byType.map((e) => e.count)),
    dCounts,
    tCounts,
    maxDCount: Math.max(1, ...dCounts),
    maxTCount: Math.max(1, ...tCounts),
    avgD: dN > 0 ? dSum / dN : null,
    avgT: tN > 0 ? tSum / tN : null,
    matrix,
    matrixFilled,
    matrixMaxCell,
    matrixLoops: matrixFilled === 81 ? matrixMin : 0,
    matrixRowSums,
    matrixColSums,
    matrixTotal,
    years,
    maxYearCount: Math.max(1, ...years.map((y) => y.count)),
    withDate,
    withoutDate,
    firstIso: fd ? fd.iso : null,
    lastIso: lastDay ? (lastDay as ReadDate).iso : null,
    calendar,
    calendarFilled,
    calendarMaxCell,
    calendarLoops: calendarFilled === 366 ? calendarMin : 0,
    activeDays: dayList.length,
    avgPerActiveDay: dayList.length > 0 ? withDate / dayList.length : null,
    longestStreak,
    currentStreak,
    longestGap,
    recordDay,
    milestones,
    byCountry,
    maxCountryCount: Math.max(1, ...byCountry.map((c) => c.count)),
    distinctCountryCount,
    distinctStateCount,
    byContainer,
    maxContainerCount: Math.max(1, ...byContainer.map((c) => c.count)),
    byPlacedYear,
    maxPlacedYearCount: Math.max(1, ...byPlacedYear.map((y) => y.count)),
    oldestPlacedCache: oldestPlaced
      ? { iso: (oldestPlaced as { date: ReadDate }).date.iso, cache: (oldestPlaced as { cache: StatsCache }).cache }
      : null,
    elevationCount,
    elevationAvg: elevationCount > 0 ? elevationSum / elevationCount : null,
    highestCache: highest,
    lowestCache: lowest,
    elevationBands: elevationBands.bands,
    maxElevationBandCount: elevationBands.max,
    byWeekday,
    maxWeekdayCount: Math.max(1, ...weekday),
    cumulativeByYear,
    jasmer: { rows: jasmerRows, filled: jasmerFilled, total: jasmerTotal, maxCell: jasmerMax },
    distanceStats,
    mostCountriesInDay,
    mostStatesInDay,
    maxDistanceInDay,
    last365Days: { finds: recentFinds, activeDays: recentDays, activePct: (recentDays / 365) * 100 },
    overallAverages,
    fastest100: w100.fastest,
    last100: w100.last,
    fastest1000: w1000.fastest,
    last1000: w1000.last,
    bestMonth,
    bestWeek,
    compassStats,
    geoExtremes,
    topOwners: ownerGroups.slice(0, 15),
    distinctOwnerCount: ownerGroups.length,
    topAttributes: topAttributes.slice(0, 30),
    distinctAttributeCount: topAttributes.length,
    favoriteStats,
    oldestCaches,
    avgCacheAgeDaysAtFind: ageN > 0 ? ageSum / ageN : null,
  };
}
