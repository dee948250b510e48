import { describe, expect, it } from "vitest";
import type { NameRule, RuleGroup } from "./model";
import {
  addGroup,
  addRule,
  changeRule,
  newRuleId,
  removeGroup,
  removeRule,
  setGroupCombinator,
  setRuleCombinator,
  showsRemove,
} from "./ruleGroups";

let n = 0;
const factory = (combinator: "and" | "or"): NameRule => ({
  id: `r${++n}`,
  operator: "contains",
  term: "",
  combinator,
});
const rule = (id: string, term = "", combinator: "and" | "or" = "and"): NameRule => ({
  id,
  operator: "contains",
  term,
  combinator,
});
const group = (id: string, combinator: "and" | "or", ...rules: NameRule[]): RuleGroup<NameRule> => ({
  id,
  combinator,
  rules,
});
// The shape without ids: combinators and terms only.
const shape = (groups: RuleGroup<NameRule>[]) =>
  groups.map((g) => [g.combinator, g.rules.map((r) => `${r.combinator}:${r.term}`)]);

describe("newRuleId", () => {
  it("joins the prefix, the time and five base-36 characters with underscores", () => {
    expect(newRuleId("name_rule", 1700000000123)).toMatch(/^name_rule_1700000000123_[0-9a-z]{5}$/);
    expect(newRuleId("grp")).toMatch(/^grp_\d{13}_[0-9a-z]{5}$/);
  });

  it("gives two ids of the same millisecond apart", () => {
    const ids = new Set(Array.from({ length: 50 }, () => newRuleId("rule", 1)));
    expect(ids.size).toBe(50);
  });
});

describe("placeholder mode", () => {
  const placeholder = group("grp_p", "and", rule("p1"));

  it("a change of the placeholder rule gives one and-group carrying it, with the placeholder's ids", () => {
    const out = changeRule([], 0, 0, { ...rule("p1"), term: "x" }, placeholder);
    expect(out).toEqual([group("grp_p", "and", rule("p1", "x"))]);
  });

  it.each([
    ["add rule", () => addRule<NameRule>([], 0, factory, true), [["and", ["and:", "and:"]]]],
    [
      "add group",
      () => addGroup<NameRule>([], factory, true),
      [
        ["and", ["and:"]],
        ["or", ["and:"]],
      ],
    ],
  ])("%s creates real groups", (_name, run, wanted) => {
    expect(shape(run())).toEqual(wanted);
  });

  it("shows no remove button at the only placeholder rule, however modified", () => {
    expect(showsRemove([placeholder], 0, rule("p1", "x"), true, () => true)).toBe(false);
  });
});

describe("changes of real groups", () => {
  const two = [group("g1", "and", rule("a", "x"), rule("b", "y", "or")), group("g2", "or", rule("c", "z"))];

  it.each([
    [
      "add rule to the second group",
      () => addRule(two, 1, factory, false),
      [
        ["and", ["and:x", "or:y"]],
        ["or", ["and:z", "and:"]],
      ],
    ],
    [
      "add group appends an or-group with one rule",
      () => addGroup(two, factory, false),
      [
        ["and", ["and:x", "or:y"]],
        ["or", ["and:z"]],
        ["or", ["and:"]],
      ],
    ],
    ["add group with no groups gives one and-group", () => addGroup<NameRule>([], factory, false), [["and", ["and:"]]]],
    [
      "add rule with no groups gives one and-group",
      () => addRule<NameRule>([], 0, factory, false),
      [["and", ["and:"]]],
    ],
    [
      "remove a rule keeps its group while others remain",
      () => removeRule(two, 0, 1),
      [
        ["and", ["and:x"]],
        ["or", ["and:z"]],
      ],
    ],
    ["remove the last rule of a group drops the group", () => removeRule(two, 1, 0), [["and", ["and:x", "or:y"]]]],
    ["remove a group drops it whole", () => removeGroup(two, 0), [["or", ["and:z"]]]],
    [
      "group combinator",
      () => setGroupCombinator(two, 1, "and"),
      [
        ["and", ["and:x", "or:y"]],
        ["and", ["and:z"]],
      ],
    ],
    [
      "rule combinator",
      () => setRuleCombinator(two, 0, 1, "and"),
      [
        ["and", ["and:x", "and:y"]],
        ["or", ["and:z"]],
      ],
    ],
    [
      "change a rule",
      () => changeRule(two, 1, 0, rule("c", "new")),
      [
        ["and", ["and:x", "or:y"]],
        ["or", ["and:new"]],
      ],
    ],
  ])("%s", (_name, run, wanted) => {
    const before = JSON.stringify(two);
    expect(shape(run())).toEqual(wanted);
    expect(JSON.stringify(two)).toBe(before);
  });

  it("keeps the ids of untouched rules and groups", () => {
    const out = addRule(two, 1, factory, false);
    expect(out[0]).toBe(two[0]);
    expect(out[1]!.id).toBe("g2");
    expect(out[1]!.rules[0]!.id).toBe("c");
  });

  it.each([
    ["two groups", two, 1, rule("c"), undefined, true],
    ["a group of two rules", [two[0]!], 0, rule("a"), () => false, true],
    ["one unmodified rule", [group("g", "and", rule("a"))], 0, rule("a"), () => false, false],
    ["one modified rule", [group("g", "and", rule("a", "x"))], 0, rule("a", "x"), (r: NameRule) => r.term !== "", true],
    ["one rule without a test", [group("g", "and", rule("a"))], 0, rule("a"), undefined, true],
  ])("remove button with %s: %s", (_name, groups, gi, r, test, wanted) => {
    expect(showsRemove(groups, gi, r, false, test)).toBe(wanted);
  });
});
