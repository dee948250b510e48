// Filter matching over the whole cache list and the reference point of distances.
import { daysSince, haversineKm, hasMissingCoords, hasValidCoords, lastFoundOlderThan, pointInMapArea } from "../../lib/geo";
import type { LatLon } from "../../lib/geo";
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

// The fields of a cache record that filtering and sorting read.
export interface MatchCache {
  gcCode: string;
  name: string;
  cacheType: string;
  container: string;
  attributes: readonly { attributeId: number; inc: boolean }[];
  available: boolean;
  archived: boolean;
  found: boolean;
  userFlag: boolean;
  personalNote: string | null;
  difficulty: number | null;
  terrain: number | null;
  favoritePoints: number | null;
  elevation: number | null;
  lat: number;
  lon: number;
  owner: string | null;
  placedBy: string | null;
  country: string | null;
  state: string | null;
  userData1: string | null;
  userData2: string | null;
  userData3: string | null;
  userData4: string | null;
  placedDate: string | null;
  foundDate: string | null;
  waypointCount: number;
  logCount: number;
  encodedHints: string | null;
  hasCorrectedCoords: boolean;
  consecutiveDnfCount: number;
  lastFoundDate: string | null;
  lastLogDate: string | null;
  hasNeedsMaintenance: boolean;
  importedAt: string | null;
}

// A set of GC codes from the back end's rule matching, or null for no restriction.
export type RuleMatchSet = ReadonlySet<string> | null;

export interface ReferencePoint {
  point: LatLon | null;
  custom: boolean;
}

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
  if (rule.field === "any") return [cache.userData1, cache.userData2, cache.userData3, cache.userData4].map((v) => v ?? "");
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

// Every test of the filter as one predicate; the per-call values are worked out once.
export function compileCacheFilter(
  search: string,
  filter: CacheFilter,
  descriptionSet: RuleMatchSet,
  home: LatLon | null,
  logSet: RuleMatchSet,
  now: number = Date.now(),
): (c: MatchCache) => boolean {
  const query = search.trim().toLowerCase();
  const nameGroups = effectiveNameGroups(filter);
  const owner = filter.ownerQuery.trim().toLowerCase();
  const region = filter.regionQuery.trim().toLowerCase();
  const noteQuery = filter.personalNoteQuery.trim().toLowerCase();
  const udRules = effectiveUserDataRules(filter);
  const types = filter.types.length > 0 ? new Set(filter.types) : null;
  const containers = filter.containers.length > 0 ? new Set(filter.containers) : null;
  const codes = filter.gcCodes.length > 0 ? new Set(filter.gcCodes.map((c) => c.toUpperCase())) : null;
  const centre = distanceFilterActive(filter) ? distanceCenter(filter, home) : null;
  const { minDistanceKm, maxDistanceKm, mapArea, availability, attributes } = filter;
  const f = filter;

  return (c) => {
    if (codes && !codes.has(c.gcCode.toUpperCase())) return false;
    if (types && !types.has(c.cacheType)) return false;
    if (containers && !containers.has(c.container)) return false;
    for (const a of attributes) {
      if (!c.attributes.some((x) => x.attributeId === a.attributeId && x.inc === a.inc)) return false;
    }
    switch (availability) {
      case "active":
        if (!c.available || c.archived) return false;
        break;
      case "disabled":
        if (c.available || c.archived) return false;
        break;
      case "activeOrDisabled":
        if (c.archived) return false;
        break;
      case "archived":
        if (!c.archived) return false;
        break;
      case "inactive":
        if (c.available && !c.archived) return false;
        break;
    }
    if (f.foundStatus === "found" && !c.found) return false;
    if (f.foundStatus === "unfound" && c.found) return false;
    if (f.userFlag === "flagged" && !c.userFlag) return false;
    if (f.userFlag === "unflagged" && c.userFlag) return false;
    if (f.personalNoteFilter !== "all" || noteQuery !== "") {
      const note = c.personalNote ?? "";
      const hasNote = note.trim() !== "";
      if (f.personalNoteFilter === "withNote" && !hasNote) return false;
      if (f.personalNoteFilter === "withoutNote" && hasNote) return false;
      if (noteQuery !== "" && !note.toLowerCase().includes(noteQuery)) return false;
    }
    if (!inRange(c.difficulty, f.minDifficulty, f.maxDifficulty)) return false;
    if (!inRange(c.terrain, f.minTerrain, f.maxTerrain)) return false;
    if (!inRange(c.favoritePoints, f.minFavorites, f.maxFavorites)) return false;
    if (!inRange(c.elevation, f.minElevation, f.maxElevation)) return false;
    if (centre) {
      if (!hasValidCoords(c)) return false;
      const d = haversineKm(centre.lat, centre.lon, c.lat, c.lon);
      if (minDistanceKm !== null && d < minDistanceKm) return false;
      if (maxDistanceKm !== null && d > maxDistanceKm) return false;
    }
    if (mapArea && (!hasValidCoords(c) || !pointInMapArea(c.lat, c.lon, mapArea))) return false;
    if (nameGroups.length > 0 && !ruleGroupsMatch(lower(c.name), nameGroups)) return false;
    if (owner !== "" && !`${c.owner ?? ""} ${c.placedBy ?? ""}`.toLowerCase().includes(owner)) return false;
    if (region !== "" && !`${c.country ?? ""} ${c.state ?? ""}`.toLowerCase().includes(region)) return false;
    for (const r of udRules) if (!userDataRuleMatches(c, r)) return false;
    if (f.placedFrom !== "" || f.placedTo !== "") {
      if (!dateInRange(datePart(c.placedDate), f.placedFrom, f.placedTo)) return false;
    }
    if (f.foundFrom !== "" || f.foundTo !== "" || f.foundMonthDay !== "") {
      const found = datePart(c.foundDate);
      if (!dateInRange(found, f.foundFrom, f.foundTo)) return false;
      if (f.foundMonthDay !== "" && monthDayOf(found) !== f.foundMonthDay) return false;
    }
    if (f.onlyWithWaypoints && c.waypointCount === 0) return false;
    if (f.onlyWithHint && !c.encodedHints) return false;
    if (f.onlyCorrectedCoords && !c.hasCorrectedCoords) return false;
    if (f.minConsecutiveDnfs !== null && !(c.consecutiveDnfCount >= f.minConsecutiveDnfs)) return false;
    if (f.lastFoundOlderThanDays !== null && !lastFoundOlderThan(c, f.lastFoundOlderThanDays, now)) return false;
    if (f.onlyNeedsMaintenance && !c.hasNeedsMaintenance) return false;
    if (f.staleDays !== null) {
      const since = daysSince(c.importedAt, now);
      if (since === null || since < f.staleDays) return false;
    }
    if (f.onlyMissingCoords && !hasMissingCoords(c)) return false;
    if (f.onlyNoLogs && c.logCount > 0) return false;
    if (descriptionSet && !descriptionSet.has(c.gcCode)) return false;
    if (logSet && !logSet.has(c.gcCode)) return false;
    if (query !== "" && !searchText(c).includes(query)) return false;
    return true;
  };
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
  return caches.filter(compileCacheFilter(search, filter, descriptionSet, home, logSet, now));
}
