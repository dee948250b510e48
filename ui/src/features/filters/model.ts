// The page's cache filter: the record, its default, the tolerant reader of stored or older forms, and the
// values derived from it (effective rules, back-end rule groups, criteria count, canonical form).
import type { LatLon, MapArea } from "../../lib/geo";

export type Combinator = "and" | "or";
export type RuleOperator = "contains" | "notContains";

export interface NameRule {
  id: string;
  operator: RuleOperator;
  term: string;
  combinator: Combinator;
}

export interface DescriptionRule extends NameRule {
  field: "short" | "long" | "both";
}

export interface LogRule extends NameRule {
  logType: string;
}

export interface RuleGroup<R> {
  id: string;
  combinator: Combinator;
  rules: R[];
}

export type UserDataField = "userData1" | "userData2" | "userData3" | "userData4" | "any";
export type UserDataOperator = "contains" | "notContains" | "equals" | "isEmpty" | "isNotEmpty";

export interface UserDataRule {
  id: string;
  field: UserDataField;
  operator: UserDataOperator;
  term: string;
}

export interface AttributeCriterion {
  attributeId: number;
  inc: boolean;
}

export type { MapArea };

export interface CacheFilter {
  types: string[];
  containers: string[];
  attributes: AttributeCriterion[];
  availability: string;
  foundStatus: string;
  userFlag: "all" | "flagged" | "unflagged";
  personalNoteFilter: "all" | "withNote" | "withoutNote";
  personalNoteQuery: string;
  minDifficulty: number | null;
  maxDifficulty: number | null;
  minTerrain: number | null;
  maxTerrain: number | null;
  minFavorites: number | null;
  maxFavorites: number | null;
  minElevation: number | null;
  maxElevation: number | null;
  distanceCenterMode: "home" | "custom";
  distanceCenterLat: number | null;
  distanceCenterLon: number | null;
  distanceCenterLabel: string;
  minDistanceKm: number | null;
  maxDistanceKm: number | null;
  mapArea: MapArea | null;
  gcCodes: string[];
  nameRuleGroups: RuleGroup<NameRule>[];
  ownerQuery: string;
  regionQuery: string;
  placedFrom: string;
  placedTo: string;
  foundFrom: string;
  foundTo: string;
  foundMonthDay: string;
  onlyWithWaypoints: boolean;
  onlyWithHint: boolean;
  onlyCorrectedCoords: boolean;
  descriptionRuleGroups: RuleGroup<DescriptionRule>[];
  userDataRules: UserDataRule[];
  minConsecutiveDnfs: number | null;
  lastFoundOlderThanDays: number | null;
  onlyNeedsMaintenance: boolean;
  logRuleGroups: RuleGroup<LogRule>[];
  staleDays: number | null;
  onlyMissingCoords: boolean;
  onlyNoLogs: boolean;
}

export interface DescriptionFilterGroup {
  combinator: Combinator;
  rules: { field: DescriptionRule["field"]; operator: RuleOperator; term: string; combinator: Combinator }[];
}

export interface LogFilterGroup {
  combinator: Combinator;
  rules: { text: string; operator: RuleOperator; logType: string; combinator: Combinator }[];
}

export const USER_DATA_FIELDS: readonly UserDataField[] = ["userData1", "userData2", "userData3", "userData4", "any"];
export const USER_DATA_OPERATORS: readonly UserDataOperator[] = [
  "contains",
  "notContains",
  "equals",
  "isEmpty",
  "isNotEmpty",
];
const MONTH_LENGTHS = [31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31];

export function defaultCacheFilter(): CacheFilter {
  return {
    types: [],
    containers: [],
    attributes: [],
    availability: "all",
    foundStatus: "all",
    userFlag: "all",
    personalNoteFilter: "all",
    personalNoteQuery: "",
    minDifficulty: null,
    maxDifficulty: null,
    minTerrain: null,
    maxTerrain: null,
    minFavorites: null,
    maxFavorites: null,
    minElevation: null,
    maxElevation: null,
    distanceCenterMode: "home",
    distanceCenterLat: null,
    distanceCenterLon: null,
    distanceCenterLabel: "",
    minDistanceKm: null,
    maxDistanceKm: null,
    mapArea: null,
    gcCodes: [],
    nameRuleGroups: [],
    ownerQuery: "",
    regionQuery: "",
    placedFrom: "",
    placedTo: "",
    foundFrom: "",
    foundTo: "",
    foundMonthDay: "",
    onlyWithWaypoints: false,
    onlyWithHint: false,
    onlyCorrectedCoords: false,
    descriptionRuleGroups: [],
    userDataRules: [],
    minConsecutiveDnfs: null,
    lastFoundOlderThanDays: null,
    onlyNeedsMaintenance: false,
    logRuleGroups: [],
    staleDays: null,
    onlyMissingCoords: false,
    onlyNoLogs: false,
  };
}

type Obj = Record<string, unknown>;

const isObj = (v: unknown): v is Obj => typeof v === "object" && v !== null && !Array.isArray(v);
const isText = (v: unknown): v is string => typeof v === "string";
const isFiniteNum = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);
const isBlank = (v: unknown) => !isText(v) || v.trim() === "";
const truthy = (v: unknown) => Boolean(v);

const newId = (prefix: string, index: number) => `${prefix}_${index}_${Date.now()}`;
const legacyId = (prefix: string) => `${prefix}${Date.now()}`;
const idOf = (v: unknown, prefix: string, index: number) => (isText(v) && v !== "" ? v : newId(prefix, index));
const combinatorOf = (v: unknown): Combinator => (v === "or" ? "or" : "and");
const operatorOf = (v: unknown): RuleOperator => (v === "notContains" ? "notContains" : "contains");
const textOr = (v: unknown, fallback = "") => (isText(v) ? v : fallback);

export function normalizeNameRule(raw: Obj, index: number): NameRule {
  return {
    id: idOf(raw.id, "name_rule", index),
    operator: operatorOf(raw.operator),
    term: textOr(raw.term),
    combinator: combinatorOf(raw.combinator),
  };
}

export function normalizeDescriptionRule(raw: Obj, index: number): DescriptionRule {
  const field = raw.field === "short" || raw.field === "long" || raw.field === "both" ? raw.field : "long";
  return {
    id: idOf(raw.id, "rule", index),
    field,
    operator: operatorOf(raw.operator),
    term: textOr(raw.term),
    combinator: combinatorOf(raw.combinator),
  };
}

export function normalizeLogRule(raw: Obj, index: number): LogRule {
  return {
    id: idOf(raw.id, "log_rule", index),
    logType: isBlank(raw.logType) ? "all" : (raw.logType as string),
    operator: operatorOf(raw.operator),
    term: textOr(raw.term),
    combinator: combinatorOf(raw.combinator),
  };
}

function objects(list: unknown): Obj[] {
  return Array.isArray(list) ? list.filter(isObj) : [];
}

function normalizeGroups<R>(list: unknown[], groupPrefix: string, rule: (raw: Obj, i: number) => R): RuleGroup<R>[] {
  return list.flatMap((g, i) =>
    isObj(g)
      ? [{ id: idOf(g.id, groupPrefix, i), combinator: combinatorOf(g.combinator), rules: objects(g.rules).map(rule) }]
      : [],
  );
}

function legacyGroup<R>(list: unknown, prefix: string, rule: (raw: Obj, i: number) => R): RuleGroup<R>[] {
  if (!Array.isArray(list) || list.length === 0) return [];
  const rules = objects(list).map(rule);
  return rules.length > 0 ? [{ id: legacyId(prefix), combinator: "and", rules }] : [];
}

function nameGroups(raw: Obj): RuleGroup<NameRule>[] {
  if (Array.isArray(raw.nameRuleGroups)) return normalizeGroups(raw.nameRuleGroups, "name_grp", normalizeNameRule);
  if (Array.isArray(raw.nameRules) && raw.nameRules.length > 0) {
    return legacyGroup(raw.nameRules, "name_grp_legacy_", normalizeNameRule);
  }
  if (isText(raw.nameQuery) && raw.nameQuery.trim() !== "") {
    const rule: NameRule = {
      id: legacyId("name_legacy_"),
      operator: operatorOf(raw.nameOperator),
      term: raw.nameQuery,
      combinator: "and",
    };
    return [{ id: legacyId("name_grp_legacy_"), combinator: "and", rules: [rule] }];
  }
  return [];
}

function descriptionGroups(raw: Obj): RuleGroup<DescriptionRule>[] {
  if (Array.isArray(raw.descriptionRuleGroups)) {
    return normalizeGroups(raw.descriptionRuleGroups, "desc_grp", normalizeDescriptionRule);
  }
  return legacyGroup(raw.descriptionRules, "desc_grp_legacy_", normalizeDescriptionRule);
}

function logGroups(raw: Obj): RuleGroup<LogRule>[] {
  if (Array.isArray(raw.logRuleGroups)) return normalizeGroups(raw.logRuleGroups, "log_grp", normalizeLogRule);
  const text = textOr(raw.logTextQuery);
  const logType = isBlank(raw.logTypeFilter) ? "all" : (raw.logTypeFilter as string);
  if (text.trim() === "" && logType === "all") return [];
  const rule: LogRule = {
    id: legacyId("log_legacy_"),
    logType,
    operator: operatorOf(raw.logTextOperator),
    term: text,
    combinator: "and",
  };
  return [{ id: legacyId("log_grp_legacy_"), combinator: "and", rules: [rule] }];
}

function userDataRules(raw: Obj): UserDataRule[] {
  if (Array.isArray(raw.userDataRules)) {
    return objects(raw.userDataRules).map((r, i) => ({
      id: idOf(r.id, "ud_rule", i),
      field: USER_DATA_FIELDS.includes(r.field as UserDataField) ? (r.field as UserDataField) : "userData1",
      operator: USER_DATA_OPERATORS.includes(r.operator as UserDataOperator)
        ? (r.operator as UserDataOperator)
        : "contains",
      term: textOr(r.term),
    }));
  }
  const rules: UserDataRule[] = [];
  if (isText(raw.userDataQuery) && raw.userDataQuery.trim() !== "") {
    rules.push({
      id: legacyId("ud_legacy_query_"),
      field: "any",
      operator: "contains",
      term: raw.userDataQuery.trim(),
    });
  }
  if (raw.onlyWithUserData === true) {
    rules.push({ id: legacyId("ud_legacy_not_empty_"), field: "any", operator: "isNotEmpty", term: "" });
  }
  return rules;
}

export function normalizeMapArea(raw: unknown): MapArea | null {
  if (!isObj(raw)) return null;
  if (raw.kind === "rect") {
    const { south, west, north, east } = raw;
    if (!isFiniteNum(south) || !isFiniteNum(west) || !isFiniteNum(north) || !isFiniteNum(east)) return null;
    return {
      kind: "rect",
      south: Math.min(south, north),
      west: Math.min(west, east),
      north: Math.max(south, north),
      east: Math.max(west, east),
    };
  }
  if (raw.kind === "circle") {
    const { lat, lon, radiusKm } = raw;
    if (!isFiniteNum(lat) || !isFiniteNum(lon) || !isFiniteNum(radiusKm) || radiusKm <= 0) return null;
    return { kind: "circle", lat, lon, radiusKm };
  }
  if (raw.kind === "polygon" && Array.isArray(raw.points)) {
    const points: LatLon[] = raw.points.flatMap((p) =>
      isObj(p) && isFiniteNum(p.lat) && isFiniteNum(p.lon) ? [{ lat: p.lat, lon: p.lon }] : [],
    );
    return points.length >= 3 ? { kind: "polygon", points } : null;
  }
  return null;
}

// "4.5.", "4.5" (day first) or "5-4" (month first) → "05-04"; none for anything else.
export function parseMonthDay(text: string): string | null {
  const s = text.trim();
  if (s === "") return null;
  let month: number;
  let day: number;
  const dotted = s.match(/^(\d{1,2})\.(\d{1,2})\.?$/);
  const dashed = s.match(/^(\d{1,2})-(\d{1,2})$/);
  if (dotted) {
    day = Number(dotted[1]);
    month = Number(dotted[2]);
  } else if (dashed) {
    month = Number(dashed[1]);
    day = Number(dashed[2]);
  } else {
    return null;
  }
  if (month < 1 || month > 12 || day < 1 || day > MONTH_LENGTHS[month - 1]!) return null;
  return `${String(month).padStart(2, "0")}-${String(day).padStart(2, "0")}`;
}

export function formatMonthDay(text: string, language: string): string {
  const md = parseMonthDay(text);
  if (md === null) return "";
  return language === "de" ? `${md.slice(3, 5)}.${md.slice(0, 2)}.` : md;
}

const boundOrNull = (v: unknown) => (isFiniteNum(v) ? v : null);
const countOrNull = (v: unknown) => (isFiniteNum(v) && v >= 1 ? Math.floor(v) : null);
const distanceOrNull = (v: unknown) => (isFiniteNum(v) && v >= 0 ? v : null);

function gcCodeList(v: unknown): string[] {
  if (!Array.isArray(v)) return [];
  const seen = new Set<string>();
  for (const item of v) {
    if (isText(item) && item.trim() !== "") seen.add(item.trim().toUpperCase());
  }
  return [...seen];
}

function attributeList(v: unknown): AttributeCriterion[] {
  return objects(v).map((a) => ({ ...a }) as unknown as AttributeCriterion);
}

// Any JSON value → a complete filter; unknown or malformed fields fall back one by one.
export function normalizeCacheFilter(value: unknown): CacheFilter {
  if (!isObj(value)) return defaultCacheFilter();
  const raw = value;
  const lat = raw.distanceCenterLat;
  const lon = raw.distanceCenterLon;
  return {
    types: Array.isArray(raw.types) ? raw.types.filter(isText) : [],
    containers: Array.isArray(raw.containers) ? raw.containers.filter(isText) : [],
    attributes: attributeList(raw.attributes),
    availability: textOr(raw.availability, "all"),
    foundStatus: textOr(raw.foundStatus, "all"),
    userFlag: raw.userFlag === "flagged" || raw.userFlag === "unflagged" ? raw.userFlag : "all",
    personalNoteFilter:
      raw.personalNoteFilter === "withNote" || raw.personalNoteFilter === "withoutNote"
        ? raw.personalNoteFilter
        : "all",
    personalNoteQuery: textOr(raw.personalNoteQuery),
    minDifficulty: boundOrNull(raw.minDifficulty),
    maxDifficulty: boundOrNull(raw.maxDifficulty),
    minTerrain: boundOrNull(raw.minTerrain),
    maxTerrain: boundOrNull(raw.maxTerrain),
    minFavorites: boundOrNull(raw.minFavorites),
    maxFavorites: boundOrNull(raw.maxFavorites),
    minElevation: boundOrNull(raw.minElevation),
    maxElevation: boundOrNull(raw.maxElevation),
    distanceCenterMode: raw.distanceCenterMode === "custom" ? "custom" : "home",
    distanceCenterLat: isFiniteNum(lat) && lat >= -90 && lat <= 90 ? lat : null,
    distanceCenterLon: isFiniteNum(lon) && lon >= -180 && lon <= 180 ? lon : null,
    distanceCenterLabel: textOr(raw.distanceCenterLabel),
    minDistanceKm: distanceOrNull(raw.minDistanceKm),
    maxDistanceKm: distanceOrNull(raw.maxDistanceKm),
    mapArea: normalizeMapArea(raw.mapArea),
    gcCodes: gcCodeList(raw.gcCodes),
    nameRuleGroups: nameGroups(raw),
    ownerQuery: textOr(raw.ownerQuery),
    regionQuery: textOr(raw.regionQuery),
    placedFrom: textOr(raw.placedFrom),
    placedTo: textOr(raw.placedTo),
    foundFrom: textOr(raw.foundFrom),
    foundTo: textOr(raw.foundTo),
    foundMonthDay: isText(raw.foundMonthDay) ? (parseMonthDay(raw.foundMonthDay) ?? "") : "",
    onlyWithWaypoints: truthy(raw.onlyWithWaypoints),
    onlyWithHint: truthy(raw.onlyWithHint),
    onlyCorrectedCoords: truthy(raw.onlyCorrectedCoords),
    descriptionRuleGroups: descriptionGroups(raw),
    userDataRules: userDataRules(raw),
    minConsecutiveDnfs: countOrNull(raw.minConsecutiveDnfs),
    lastFoundOlderThanDays: countOrNull(raw.lastFoundOlderThanDays),
    onlyNeedsMaintenance: truthy(raw.onlyNeedsMaintenance),
    logRuleGroups: logGroups(raw),
    staleDays: countOrNull(raw.staleDays),
    onlyMissingCoords: truthy(raw.onlyMissingCoords),
    onlyNoLogs: truthy(raw.onlyNoLogs),
  };
}

export const termIsActive = (r: { term: string }) => r.term.trim() !== "";
export const logRuleIsActive = (r: LogRule) => r.term.trim() !== "" || (r.logType !== "" && r.logType !== "all");
export const userDataRuleNeedsTerm = (r: { operator: UserDataOperator }) =>
  r.operator !== "isEmpty" && r.operator !== "isNotEmpty";
export const userDataRuleIsActive = (r: UserDataRule) => !userDataRuleNeedsTerm(r) || r.term.trim() !== "";

// The groups with their inactive rules dropped, empty groups removed and the leading combinators "and".
export function effectiveRuleGroups<R extends { combinator: Combinator }>(
  groups: readonly RuleGroup<R>[],
  isActive: (rule: R) => boolean,
): RuleGroup<R>[] {
  const out: RuleGroup<R>[] = [];
  for (const g of groups) {
    const rules = g.rules.filter(isActive).map((r, i) => (i === 0 ? { ...r, combinator: "and" as const } : r));
    if (rules.length === 0) continue;
    out.push({ ...g, combinator: out.length === 0 ? "and" : g.combinator, rules });
  }
  return out;
}

export function ruleCount(groups: readonly RuleGroup<unknown>[]): number {
  return groups.reduce((n, g) => n + g.rules.length, 0);
}

export function toDescriptionFilterGroups(groups: readonly RuleGroup<DescriptionRule>[]): DescriptionFilterGroup[] {
  return groups.map((g, gi) => ({
    combinator: gi === 0 ? "and" : g.combinator,
    rules: g.rules.map((r, ri) => ({
      field: r.field,
      operator: r.operator,
      term: r.term.trim(),
      combinator: ri === 0 ? "and" : r.combinator,
    })),
  }));
}

export function toLogFilterGroups(groups: readonly RuleGroup<LogRule>[]): LogFilterGroup[] {
  return groups.map((g, gi) => ({
    combinator: gi === 0 ? "and" : g.combinator,
    rules: g.rules.map((r, ri) => ({
      text: r.term.trim(),
      operator: r.operator,
      logType: r.logType === "" ? "all" : r.logType,
      combinator: ri === 0 ? "and" : r.combinator,
    })),
  }));
}

export const effectiveNameGroups = (f: CacheFilter) => effectiveRuleGroups(f.nameRuleGroups, termIsActive);
export const effectiveDescriptionGroups = (f: CacheFilter) =>
  effectiveRuleGroups(f.descriptionRuleGroups, termIsActive);
export const effectiveLogGroups = (f: CacheFilter) => effectiveRuleGroups(f.logRuleGroups, logRuleIsActive);
export const effectiveUserDataRules = (f: CacheFilter) => f.userDataRules.filter(userDataRuleIsActive);

export function distanceFilterActive(f: CacheFilter): boolean {
  return f.minDistanceKm !== null || f.maxDistanceKm !== null;
}

export function distanceCenter(f: CacheFilter, home: LatLon | null): LatLon | null {
  if (f.distanceCenterMode === "custom") {
    return isFiniteNum(f.distanceCenterLat) && isFiniteNum(f.distanceCenterLon)
      ? { lat: f.distanceCenterLat, lon: f.distanceCenterLon }
      : null;
  }
  return home;
}

const notBlank = (s: string) => s.trim() !== "";
const one = (b: boolean) => (b ? 1 : 0);

export function countLogTabCriteria(f: CacheFilter): number {
  return (
    one(f.minConsecutiveDnfs !== null) +
    one(f.lastFoundOlderThanDays !== null) +
    one(f.onlyNeedsMaintenance) +
    ruleCount(effectiveLogGroups(f)) +
    one(f.staleDays !== null) +
    one(f.onlyMissingCoords) +
    one(f.onlyNoLogs)
  );
}

export function countActiveFilterCriteria(f: CacheFilter): number {
  return (
    one(f.types.length > 0) +
    one(f.containers.length > 0) +
    one(f.attributes.length > 0) +
    one(f.availability !== "all") +
    one(f.foundStatus !== "all") +
    one(f.userFlag !== "all") +
    one(f.personalNoteFilter !== "all") +
    one(notBlank(f.personalNoteQuery)) +
    one(f.minDifficulty !== null || f.maxDifficulty !== null) +
    one(f.minTerrain !== null || f.maxTerrain !== null) +
    one(f.minFavorites !== null || f.maxFavorites !== null) +
    one(distanceFilterActive(f)) +
    one(f.minElevation !== null || f.maxElevation !== null) +
    one(f.mapArea !== null) +
    one(f.gcCodes.length > 0) +
    ruleCount(effectiveNameGroups(f)) +
    one(notBlank(f.ownerQuery)) +
    one(notBlank(f.regionQuery)) +
    one(f.placedFrom !== "" || f.placedTo !== "") +
    one(f.foundFrom !== "" || f.foundTo !== "") +
    one(f.foundMonthDay !== "") +
    one(f.onlyWithWaypoints) +
    one(f.onlyWithHint) +
    one(f.onlyCorrectedCoords) +
    ruleCount(effectiveDescriptionGroups(f)) +
    effectiveUserDataRules(f).length +
    countLogTabCriteria(f)
  );
}

const byCodeUnits = (a: string, b: string) => (a < b ? -1 : a > b ? 1 : 0);

// The form in which two filters are compared: order-free lists sorted, ids and labels dropped,
// inactive rules removed.
export function canonicalCacheFilter(f: CacheFilter): Record<string, unknown> {
  const distance = distanceFilterActive(f);
  const custom = distance && f.distanceCenterMode === "custom";
  return {
    types: [...f.types].sort(byCodeUnits),
    containers: [...f.containers].sort(byCodeUnits),
    attributes: f.attributes.map((a) => `${a.attributeId}:${a.inc ? 1 : 0}`).sort(byCodeUnits),
    availability: f.availability,
    foundStatus: f.foundStatus,
    userFlag: f.userFlag,
    personalNoteFilter: f.personalNoteFilter,
    personalNoteQuery: f.personalNoteQuery.trim().toLowerCase(),
    minDifficulty: f.minDifficulty,
    maxDifficulty: f.maxDifficulty,
    minTerrain: f.minTerrain,
    maxTerrain: f.maxTerrain,
    minFavorites: f.minFavorites,
    maxFavorites: f.maxFavorites,
    minElevation: f.minElevation,
    maxElevation: f.maxElevation,
    distanceCenterMode: distance ? f.distanceCenterMode : "home",
    distanceCenterLat: custom ? f.distanceCenterLat : null,
    distanceCenterLon: custom ? f.distanceCenterLon : null,
    minDistanceKm: f.minDistanceKm,
    maxDistanceKm: f.maxDistanceKm,
    mapArea: f.mapArea,
    gcCodes: f.gcCodes.map((c) => c.toUpperCase()).sort(byCodeUnits),
    nameRuleGroups: effectiveNameGroups(f).map((g) => ({
      combinator: g.combinator,
      rules: g.rules.map((r) => ({ operator: r.operator, term: r.term.trim(), combinator: r.combinator })),
    })),
    ownerQuery: f.ownerQuery.trim(),
    regionQuery: f.regionQuery.trim(),
    placedFrom: f.placedFrom,
    placedTo: f.placedTo,
    foundFrom: f.foundFrom,
    foundTo: f.foundTo,
    foundMonthDay: f.foundMonthDay,
    onlyWithWaypoints: f.onlyWithWaypoints,
    onlyWithHint: f.onlyWithHint,
    onlyCorrectedCoords: f.onlyCorrectedCoords,
    descriptionRuleGroups: toDescriptionFilterGroups(effectiveDescriptionGroups(f)),
    userDataRules: effectiveUserDataRules(f).map((r) => ({
      field: r.field,
      operator: r.operator,
      term: userDataRuleNeedsTerm(r) ? r.term.trim() : "",
    })),
    minConsecutiveDnfs: f.minConsecutiveDnfs,
    lastFoundOlderThanDays: f.lastFoundOlderThanDays,
    onlyNeedsMaintenance: f.onlyNeedsMaintenance,
    logRuleGroups: toLogFilterGroups(effectiveLogGroups(f)),
    staleDays: f.staleDays,
    onlyMissingCoords: f.onlyMissingCoords,
    onlyNoLogs: f.onlyNoLogs,
  };
}

export function cacheFiltersEqual(a: CacheFilter, b: CacheFilter): boolean {
  return JSON.stringify(canonicalCacheFilter(a)) === JSON.stringify(canonicalCacheFilter(b));
}

const trimTerm = <R extends { term: string }>(r: R): R => ({ ...r, term: r.term.trim() });

// Applied before a filter is applied or saved: inactive rules dropped, terms trimmed.
export function cleanCacheFilter(f: CacheFilter): CacheFilter {
  const trimGroups = <R extends { term: string }>(groups: RuleGroup<R>[]) =>
    groups.map((g) => ({ ...g, rules: g.rules.map(trimTerm) }));
  return {
    ...f,
    nameRuleGroups: trimGroups(effectiveNameGroups(f)),
    descriptionRuleGroups: trimGroups(effectiveDescriptionGroups(f)),
    logRuleGroups: trimGroups(effectiveLogGroups(f)),
    userDataRules: effectiveUserDataRules(f).map((r) => ({
      ...r,
      term: userDataRuleNeedsTerm(r) ? r.term.trim() : "",
    })),
  };
}
