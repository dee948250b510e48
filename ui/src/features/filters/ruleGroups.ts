// The changes of the rule-group editor as pure functions over a group list: each returns a new list.
// In placeholder mode (no groups yet, a first row always shown) the first change creates real groups.
import type { Combinator, RuleGroup } from "./model";

export type RuleFactory<R> = (combinator: Combinator) => R;

// A prefix, the time in milliseconds and five random base-36 characters, joined by underscores.
export function newRuleId(prefix: string, now: number = Date.now()): string {
  let random = "";
  while (random.length < 5) random += Math.floor(Math.random() * 36).toString(36);
  return `${prefix}_${now}_${random}`;
}

export function newGroup<R>(combinator: Combinator, rules: R[]): RuleGroup<R> {
  return { id: newRuleId("grp"), combinator, rules };
}

// In placeholder mode (the shown placeholder group given) the change gives one "and" group holding the
// changed rule; it keeps the placeholder's group id so that the row stays the same element.
export function changeRule<R>(
  groups: readonly RuleGroup<R>[],
  groupIndex: number,
  ruleIndex: number,
  rule: R,
  placeholder: RuleGroup<R> | null = null,
): RuleGroup<R>[] {
  if (placeholder) return [{ id: placeholder.id, combinator: "and", rules: [rule] }];
  return groups.map((g, gi) =>
    gi === groupIndex ? { ...g, rules: g.rules.map((r, ri) => (ri === ruleIndex ? rule : r)) } : g,
  );
}

export function addRule<R>(
  groups: readonly RuleGroup<R>[],
  groupIndex: number,
  factory: RuleFactory<R>,
  placeholder: boolean,
): RuleGroup<R>[] {
  if (placeholder) return [newGroup("and", [factory("and"), factory("and")])];
  if (groups.length === 0) return [newGroup("and", [factory("and")])];
  return groups.map((g, gi) => (gi === groupIndex ? { ...g, rules: [...g.rules, factory("and")] } : g));
}

export function addGroup<R>(
  groups: readonly RuleGroup<R>[],
  factory: RuleFactory<R>,
  placeholder: boolean,
): RuleGroup<R>[] {
  if (placeholder) return [newGroup("and", [factory("and")]), newGroup("or", [factory("and")])];
  if (groups.length === 0) return [newGroup("and", [factory("and")])];
  return [...groups, newGroup("or", [factory("and")])];
}

// Removing a rule drops the groups it leaves empty.
export function removeRule<R>(groups: readonly RuleGroup<R>[], groupIndex: number, ruleIndex: number): RuleGroup<R>[] {
  return groups
    .map((g, gi) => (gi === groupIndex ? { ...g, rules: g.rules.filter((_, ri) => ri !== ruleIndex) } : g))
    .filter((g) => g.rules.length > 0);
}

export function removeGroup<R>(groups: readonly RuleGroup<R>[], groupIndex: number): RuleGroup<R>[] {
  return groups.filter((_, gi) => gi !== groupIndex);
}

export function setGroupCombinator<R>(
  groups: readonly RuleGroup<R>[],
  groupIndex: number,
  combinator: Combinator,
): RuleGroup<R>[] {
  return groups.map((g, gi) => (gi === groupIndex ? { ...g, combinator } : g));
}

export function setRuleCombinator<R extends { combinator: Combinator }>(
  groups: readonly RuleGroup<R>[],
  groupIndex: number,
  ruleIndex: number,
  combinator: Combinator,
  placeholder: RuleGroup<R> | null = null,
): RuleGroup<R>[] {
  const rule = (placeholder ? [placeholder] : groups)[groupIndex]?.rules[ruleIndex];
  if (!rule) return [...groups];
  return changeRule(groups, groupIndex, ruleIndex, { ...rule, combinator }, placeholder);
}

// Whether a rule has its remove button.
export function showsRemove<R>(
  groups: readonly RuleGroup<R>[],
  groupIndex: number,
  rule: R,
  placeholder: boolean,
  isModified?: (rule: R) => boolean,
): boolean {
  if (groups.length > 1) return true;
  if ((groups[groupIndex]?.rules.length ?? 0) > 1) return true;
  if (placeholder) return false;
  return isModified ? isModified(rule) : true;
}
