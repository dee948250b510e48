// Filter matching over the whole cache list and the reference point of distances.
import {
  daysSince,
  haversineKm,
  hasMissingCoords,
  hasValidCoords,
  lastFoundOlderThan,
  pointInMapArea,
} from "../../lib/geo";
import type { LatLon, ReferencePoint } from "../../lib/geo";
import type { MatchCache } from "../../lib/types";

export type { MatchCache, ReferencePoint };
import {
  distanceCenter,
  distanceFilterActive,
  effectiveNameGroups,
  effectiveUserDataRules,
  parseMonthDay,
  type CacheFilter,
  type Combinator,
  type NameRule,
  type RuleGroup,
  type UserDataRule,
} from "./model";

// A set of GC codes from the back end's rule matching, or null for no restriction.
export type RuleMatchSet = ReadonlySet<string> | null;

export function referencePoint(filter: CacheFilter, home: LatLon | null): ReferencePoint {
  if (distanceFilterActive(filter)) {
    const centre = distanceCenter(filter, home);
    if (centre) return { point: centre, custom: filter.distanceCenterMode === "custom" };
  }
  return { point: home, custom: false };
}

export function homePoint(settings: { homeLat: number | null; homeLon: number | null }): LatLon | null {
  const { homeLat, homeLon } = settings;
  if (typeof homeLat !== "number" || typeof homeLon !== "number") return null;
  if (!Number.isFinite(homeLat) || !Number.isFinite(homeLon)) return null;
  return { lat: homeLat, lon: homeLon };
}

const lower = (s: string | null | undefined) => (s ?? "").toLowerCase();

function joinWith(combinator: Combinator, acc: boolean, value: boolean): boolean {
  return combinator === "or" ? acc || value : acc && value;
}

// Name rules on an already lower-cased text, evaluated strictly from left to right.
export function ruleGroupsMatch(text: string, groups: readonly RuleGroup<NameRule>[]): boolean {
  let result = true;
  groups.forEach((g, gi) => {
    let value = true;
    g.rules.forEach((r, ri) => {
      const hit = text.includes(r.term.trim().toLowerCase());
      const holds = r.operator === "notContains" ? !hit : hit;
      value = ri === 0 ? holds : joinWith(r.combinator, value, holds);
    });
    result = gi === 0 ? value : joinWith(g.combinator, result, value);
  });
  return result;
}

function userDataValues(cache: MatchCache, rule: UserDataRule): string[] {
  if (rule.field === "any")
    return [cache.userData1, cache.userData2, cache.userData3, cache.userData4].map((v) => v ?? "");
  return [cache[rule.field] ?? ""];
}

export function userDataRuleMatches(cache: MatchCache, rule: UserDataRule): boolean {
  const values = userDataValues(cache, rule);
  if (rule.operator === "isEmpty") return values.every((v) => v.trim() === "");
  if (rule.operator === "isNotEmpty") return values.some((v) => v.trim() !== "");
  const term = rule.term.trim().toLowerCase();
  if (rule.operator === "equals") return values.some((v) => v.trim().toLowerCase() === term);
  const hit = values.some((v) => v.toLowerCase().includes(term));
  return rule.operator === "notContains" ? !hit : hit;
}

// The lower-cased text a search runs over; kept per record, since records are replaced, never changed.
const searchTexts = new WeakMap<MatchCache, string>();

export function searchText(c: MatchCache): string {
  let text = searchTexts.get(c);
  if (text === undefined) {
    const extra = [c.userData1, c.userData2, c.userData3, c.userData4, c.personalNote].filter((v) => v).join(" ");
    text = [c.gcCode, c.name, c.owner, c.placedBy, c.country, c.state, c.cacheType, c.container, extra]
      .map((v) => v ?? "")
      .join(" ")
      .toLowerCase();
    searchTexts.set(c, text);
  }
  return text;
}

// The lower-cased owner and region texts of a list, by position, kept per list (lists are replaced, never
// changed): typing an owner or region query then only scans them.
const ownerTexts = new WeakMap<readonly MatchCache[], string[]>();
const regionTexts = new WeakMap<readonly MatchCache[], string[]>();

function listTexts(
  caches: readonly MatchCache[],
  kept: WeakMap<readonly MatchCache[], string[]>,
  text: (c: MatchCache) => string,
): string[] {
  let texts = kept.get(caches);
  if (!texts) {
    texts = caches.map((c) => text(c).toLowerCase());
    kept.set(caches, texts);
  }
  return texts;
}

const datePart = (s: string | null) => (s ?? "").trim().slice(0, 10);

function monthDayOf(date: string): string {
  if (date[4] === "-" && date[7] === "-") return date.slice(5, 10);
  if (date[2] === "." && date[5] === ".") return parseMonthDay(date.slice(0, 5)) ?? "";
  return "";
}

function inRange(value: number | null, min: number | null, max: number | null): boolean {
  if (min === null && max === null) return true;
  if (value === null || value === undefined) return false;
  return (min === null || value >= min) && (max === null || value <= max);
}

function dateInRange(date: string, from: string, to: string): boolean {
  if (from !== "" && (date === "" || date < from)) return false;
  if (to !== "" && (date === "" || date > to)) return false;
  return true;
}

// A test of one record; `i` is its position in the list (for texts kept per list).
type Test = (c: MatchCache, i: number) => boolean;

function availabilityTest(availability: string): Test | null {
  switch (availability) {
    case "active":
      return (c) => c.available && !c.archived;
    case "disabled":
      return (c) => !c.available && !c.archived;
    case "activeOrDisabled":
      return (c) => !c.archived;
    case "archived":
      return (c) => c.archived;
    case "inactive":
      return (c) => !(c.available && !c.archived);
    default:
      return null;
  }
}

function rangeTest(value: (c: MatchCache) => number | null, min: number | null, max: number | null): Test | null {
  if (min === null && max === null) return null;
  return (c) => inRange(value(c), min, max);
}

// The tests of the filter in their fixed order, only those that can fail; the per-call values are
// worked out once.
function filterTests(
  filter: CacheFilter,
  descriptionSet: RuleMatchSet,
  home: LatLon | null,
  logSet: RuleMatchSet,
  now: number,
  caches: readonly MatchCache[],
): Test[] {
  const f = filter;
  const tests: (Test | null)[] = [];
  const add = (t: Test | null) => tests.push(t);

  if (f.gcCodes.length > 0) {
    const codes = new Set(f.gcCodes.map((c) => c.toUpperCase()));
    add((c) => codes.has(c.gcCode.toUpperCase()));
  }
  if (f.types.length > 0) {
    const types = new Set(f.types);
    add((c) => types.has(c.cacheType));
  }
  if (f.containers.length > 0) {
    const containers = new Set(f.containers);
    add((c) => containers.has(c.container));
  }
  for (const a of f.attributes) {
    add((c) => c.attributes.some((x) => x.attributeId === a.attributeId && x.inc === a.inc));
  }
  add(availabilityTest(f.availability));
  if (f.foundStatus === "found") add((c) => c.found);
  if (f.foundStatus === "unfound") add((c) => !c.found);
  if (f.userFlag === "flagged") add((c) => c.userFlag);
  if (f.userFlag === "unflagged") add((c) => !c.userFlag);
  if (f.personalNoteFilter === "withNote") add((c) => (c.personalNote ?? "").trim() !== "");
  if (f.personalNoteFilter === "withoutNote") add((c) => (c.personalNote ?? "").trim() === "");
  const noteQuery = f.personalNoteQuery.trim().toLowerCase();
  if (noteQuery !== "") add((c) => lower(c.personalNote).includes(noteQuery));
  add(rangeTest((c) => c.difficulty, f.minDifficulty, f.maxDifficulty));
  add(rangeTest((c) => c.terrain, f.minTerrain, f.maxTerrain));
  add(rangeTest((c) => c.favoritePoints, f.minFavorites, f.maxFavorites));
  add(rangeTest((c) => c.elevation, f.minElevation, f.maxElevation));
  const centre = distanceFilterActive(f) ? distanceCenter(f, home) : null;
  if (centre) {
    const { minDistanceKm: min, maxDistanceKm: max } = f;
    add((c) => {
      if (!hasValidCoords(c)) return false;
      const d = haversineKm(centre.lat, centre.lon, c.lat, c.lon);
      return (min === null || d >= min) && (max === null || d <= max);
    });
  }
  const area = f.mapArea;
  if (area) add((c) => hasValidCoords(c) && pointInMapArea(c.lat, c.lon, area));
  const nameGroups = effectiveNameGroups(f);
  if (nameGroups.length > 0) add((c) => ruleGroupsMatch(lower(c.name), nameGroups));
  const owner = f.ownerQuery.trim().toLowerCase();
  if (owner !== "") {
    const texts = listTexts(caches, ownerTexts, (c) => `${c.owner ?? ""} ${c.placedBy ?? ""}`);
    add((_c, i) => texts[i]!.includes(owner));
  }
  const region = f.regionQuery.trim().toLowerCase();
  if (region !== "") {
    const texts = listTexts(caches, regionTexts, (c) => `${c.country ?? ""} ${c.state ?? ""}`);
    add((_c, i) => texts[i]!.includes(region));
  }
  for (const r of effectiveUserDataRules(f)) add((c) => userDataRuleMatches(c, r));
  if (f.placedFrom !== "" || f.placedTo !== "")
    add((c) => dateInRange(datePart(c.placedDate), f.placedFrom, f.placedTo));
  if (f.foundFrom !== "" || f.foundTo !== "") add((c) => dateInRange(datePart(c.foundDate), f.foundFrom, f.foundTo));
  if (f.foundMonthDay !== "") add((c) => monthDayOf(datePart(c.foundDate)) === f.foundMonthDay);
  if (f.onlyWithWaypoints) add((c) => c.waypointCount !== 0);
  if (f.onlyWithHint) add((c) => Boolean(c.encodedHints));
  if (f.onlyCorrectedCoords) add((c) => c.hasCorrectedCoords);
  const minDnfs = f.minConsecutiveDnfs;
  if (minDnfs !== null) add((c) => c.consecutiveDnfCount >= minDnfs);
  const olderThan = f.lastFoundOlderThanDays;
  if (olderThan !== null) add((c) => lastFoundOlderThan(c, olderThan, now));
  if (f.onlyNeedsMaintenance) add((c) => c.hasNeedsMaintenance);
  const stale = f.staleDays;
  if (stale !== null) {
    add((c) => {
      const since = daysSince(c.importedAt, now);
      return since !== null && since >= stale;
    });
  }
  if (f.onlyMissingCoords) add(hasMissingCoords);
  if (f.onlyNoLogs) add((c) => !(c.logCount > 0));
  if (descriptionSet) add((c) => descriptionSet.has(c.gcCode));
  if (logSet) add((c) => logSet.has(c.gcCode));
  return tests.filter((t): t is Test => t !== null);
}

// The joined search texts of a list, kept per list: one text with a NUL between records, and where
// each record starts, so that one scan finds every record that contains the query.
interface SearchIndex {
  text: string;
  starts: Int32Array;
}

const searchIndexes = new WeakMap<readonly MatchCache[], SearchIndex>();

function searchIndex(caches: readonly MatchCache[]): SearchIndex {
  let index = searchIndexes.get(caches);
  if (!index) {
    const starts = new Int32Array(caches.length + 1);
    const parts: string[] = new Array(caches.length);
    let pos = 0;
    for (let i = 0; i < caches.length; i++) {
      starts[i] = pos;
      parts[i] = searchText(caches[i]!);
      pos += parts[i]!.length + 1;
    }
    starts[caches.length] = pos;
    index = { text: parts.join("\0"), starts };
    searchIndexes.set(caches, index);
  }
  return index;
}

// Marks the records of the list whose search text contains the query.
function searchMask(caches: readonly MatchCache[], query: string): Uint8Array {
  const mask = new Uint8Array(caches.length);
  if (query.includes("\0")) {
    for (let i = 0; i < caches.length; i++) mask[i] = searchText(caches[i]!).includes(query) ? 1 : 0;
    return mask;
  }
  const { text, starts } = searchIndex(caches);
  let record = 0;
  for (let at = text.indexOf(query); at >= 0;) {
    while (starts[record + 1]! <= at) record++;
    mask[record] = 1;
    at = text.indexOf(query, starts[record + 1]!);
  }
  return mask;
}

export function applyCacheFilter<T extends MatchCache>(
  caches: readonly T[],
  search: string,
  filter: CacheFilter,
  descriptionSet: RuleMatchSet,
  home: LatLon | null,
  logSet: RuleMatchSet,
  now: number = Date.now(),
): T[] {
  const tests = filterTests(filter, descriptionSet, home, logSet, now, caches);
  const query = search.trim().toLowerCase();
  const mask = query !== "" ? searchMask(caches, query) : null;
  if (tests.length === 0 && !mask) return caches.slice();
  const out: T[] = [];
  outer: for (let i = 0; i < caches.length; i++) {
    const c = caches[i]!;
    for (const t of tests) if (!t(c, i)) continue outer;
    if (mask && mask[i] === 0) continue;
    out.push(c);
  }
  return out;
}
