// The filter dialog's rules that need no component: fixed choices, the state on opening, tab badges,
// the type and container pills and the attribute counts of a list, number fields and new rules.
import { formatCoordsDdm } from "../../lib/geo";
import {
  countActiveFilterCriteria,
  countLogTabCriteria,
  effectiveDescriptionGroups,
  effectiveUserDataRules,
  formatMonthDay,
  normalizeCacheFilter,
  ruleCount,
  type CacheFilter,
  type Combinator,
  type DescriptionRule,
  type LogRule,
  type NameRule,
  type RuleGroup,
  type UserDataRule,
} from "./model";
import { newRuleId } from "./ruleGroups";

export type FilterTab = "standard" | "userData" | "logs" | "advanced";

export const RATING_CHOICES = [1, 1.5, 2, 2.5, 3, 3.5, 4, 4.5, 5] as const;
export const RADIUS_CHIPS = [5, 10, 25, 50, 100] as const;
export const DNF_CHIPS = [1, 2, 3, 4, 5] as const;
export const LAST_FOUND_CHIPS = [90, 180, 365, 730] as const;
export const STALE_CHIPS = [30, 90, 180, 365] as const;
export const LOG_TYPES = [
  "all",
  "Found it",
  "Didn't find it",
  "Needs Maintenance",
  "Needs Archived",
  "Owner Maintenance",
  "Write note",
  "Temporarily Disable Listing",
] as const;

export interface DialogOpening {
  filter: CacheFilter;
  centreText: string;
  monthDayText: string;
}

// The texts that go with a filter loaded into the dialog (on opening and when a preset is loaded).
export function dialogOpening(filter: unknown, language: string): DialogOpening {
  const f = normalizeCacheFilter(filter);
  const lat = f.distanceCenterLat;
  const lon = f.distanceCenterLon;
  return {
    filter: f,
    centreText: lat !== null && lon !== null ? formatCoordsDdm(lat, lon) : "",
    monthDayText: formatMonthDay(f.foundMonthDay, language),
  };
}

export interface TabBadges {
  standard: number;
  userData: number;
  logs: number;
  advanced: number;
}

export function tabBadges(f: CacheFilter): TabBadges {
  const userData = effectiveUserDataRules(f).length;
  const logs = countLogTabCriteria(f);
  const advanced = ruleCount(effectiveDescriptionGroups(f));
  return { standard: Math.max(0, countActiveFilterCriteria(f) - userData - logs - advanced), userData, logs, advanced };
}

// Reset does nothing for a filter without criteria and without any rule, inactive ones included.
export function resetDisabled(f: CacheFilter): boolean {
  return (
    countActiveFilterCriteria(f) === 0 &&
    f.nameRuleGroups.length === 0 &&
    f.descriptionRuleGroups.length === 0 &&
    f.logRuleGroups.length === 0 &&
    f.userDataRules.length === 0
  );
}

export interface Pill {
  value: string;
  count: number;
}

// Distinct non-empty values by their number of caches, largest first, ties in order of first occurrence.
export function countPills<T>(caches: readonly T[], valueOf: (c: T) => string | null | undefined): Pill[] {
  const counts = new Map<string, number>();
  for (const c of caches) {
    const v = valueOf(c);
    if (v) counts.set(v, (counts.get(v) ?? 0) + 1);
  }
  // Map keeps insertion order and the sort is stable: ties stay in order of first occurrence.
  return [...counts].map(([value, count]) => ({ value, count })).sort((a, b) => b.count - a.count);
}

// The number of caches that carry each attribute, in either state.
export function attributeCounts(caches: readonly { attributes?: readonly { attributeId: number }[] }[]) {
  const counts = new Map<number, number>();
  for (const c of caches) {
    const attrs = c.attributes;
    if (!attrs || attrs.length === 0) continue;
    if (attrs.length === 1) {
      const id = attrs[0]!.attributeId;
      counts.set(id, (counts.get(id) ?? 0) + 1);
      continue;
    }
    const seen = new Set<number>();
    for (const a of attrs) {
      if (seen.has(a.attributeId)) continue;
      seen.add(a.attributeId);
      counts.set(a.attributeId, (counts.get(a.attributeId) ?? 0) + 1);
    }
  }
  return counts;
}

export interface ListFacets {
  types: Pill[];
  containers: Pill[];
  attributes: Map<number, number>;
}

const facetCache = new WeakMap<object, ListFacets>();

// Worked out once per cache list: the list is replaced, never changed in place.
export function listFacets(
  caches: readonly { cacheType: string; container: string; attributes?: readonly { attributeId: number }[] }[],
): ListFacets {
  let facets = facetCache.get(caches);
  if (!facets) {
    facets = {
      types: countPills(caches, (c) => c.cacheType),
      containers: countPills(caches, (c) => c.container),
      attributes: attributeCounts(caches),
    };
    facetCache.set(caches, facets);
  }
  return facets;
}

export function toggleInList(list: readonly string[], value: string): string[] {
  return list.includes(value) ? list.filter((v) => v !== value) : [...list, value];
}

// A number field: empty or not a number means none.
export function numberOrNull(text: string): number | null {
  if (text.trim() === "") return null;
  const n = Number(text);
  return Number.isFinite(n) ? n : null;
}

// Distances: negative means none.
export function distanceOrNull(text: string): number | null {
  const n = numberOrNull(text);
  return n === null || n < 0 ? null : n;
}

// DNF and day counts: below 1 means none, others rounded down.
export function countOrNull(text: string): number | null {
  const n = numberOrNull(text);
  return n === null || n < 1 ? null : Math.floor(n);
}

export const fieldText = (n: number | null) => (n === null ? "" : String(n));

// A chip sets its value, or none when it already has it.
export const chipValue = (current: number | null, chip: number) => (current === chip ? null : chip);

export const newNameRule = (combinator: Combinator): NameRule => ({
  id: newRuleId("name_rule"),
  operator: "contains",
  term: "",
  combinator,
});

export const newDescriptionRule = (combinator: Combinator): DescriptionRule => ({
  id: newRuleId("rule"),
  field: "long",
  operator: "contains",
  term: "",
  combinator,
});

export const newLogRule = (combinator: Combinator): LogRule => ({
  id: newRuleId("log_rule"),
  logType: "all",
  operator: "contains",
  term: "",
  combinator,
});

export const newUserDataRule = (): UserDataRule => ({
  id: newRuleId("ud_rule"),
  field: "userData1",
  operator: "contains",
  term: "",
});

export const nameRuleModified = (r: NameRule) => r.term !== "" || r.operator !== "contains";
export const logRuleModified = (r: LogRule) =>
  r.term !== "" || r.operator !== "contains" || (r.logType !== "" && r.logType !== "all");

// The description heading's add button: a rule at the end of the last group, or the first group.
export function addDescriptionRule(groups: readonly RuleGroup<DescriptionRule>[]): RuleGroup<DescriptionRule>[] {
  if (groups.length === 0)
    return [{ id: newRuleId("desc_grp"), combinator: "and", rules: [newDescriptionRule("and")] }];
  const last = groups.length - 1;
  return groups.map((g, i) => (i === last ? { ...g, rules: [...g.rules, newDescriptionRule("and")] } : g));
}

// The preset to overwrite when saving: the selected one when its name equals the new name ignoring case.
export function presetToOverwrite(
  presets: readonly { id: string; name: string }[],
  selectedId: string,
  name: string,
): string | undefined {
  const selected = presets.find((p) => p.id === selectedId);
  return selected && selected.name.toLowerCase() === name.trim().toLowerCase() ? selected.id : undefined;
}
