import { describe, expect, it } from "vitest";
import { defaultCacheFilter, type CacheFilter, type DescriptionRule, type RuleGroup } from "./model";
import {
  addDescriptionRule,
  attributeCounts,
  chipValue,
  countOrNull,
  countPills,
  dialogOpening,
  distanceOrNull,
  listFacets,
  numberOrNull,
  presetToOverwrite,
  resetDisabled,
  tabBadges,
} from "./dialogModel";

const withFilter = (over: Partial<CacheFilter>): CacheFilter => ({ ...defaultCacheFilter(), ...over });
const descRule = (term: string): DescriptionRule => ({
  id: `r_${term}`,
  field: "long",
  operator: "contains",
  term,
  combinator: "and",
});

describe("countPills", () => {
  it("orders by count, largest first, equal counts in order of first occurrence, and skips empty values", () => {
    const types = ["Multi", "Tradi", "", "Mystery", "Tradi", "Multi", "Virtual", "Tradi", "Mystery"];
    expect(countPills(types, (v) => v)).toEqual([
      { value: "Tradi", count: 3 },
      { value: "Multi", count: 2 },
      { value: "Mystery", count: 2 },
      { value: "Virtual", count: 1 },
    ]);
  });

  it("works the facets of a list out once", () => {
    const list = [{ cacheType: "A", container: "Small", attributes: [] }];
    expect(listFacets(list)).toBe(listFacets(list));
  });
});

describe("attributeCounts", () => {
  it("counts caches carrying the attribute in either state, each cache once", () => {
    const counts = attributeCounts([
      { attributes: [{ attributeId: 1 }, { attributeId: 2 }] },
      { attributes: [{ attributeId: 1 }] },
      { attributes: [{ attributeId: 2 }, { attributeId: 2 }] },
      { attributes: [] },
      {},
    ]);
    expect([...counts].sort()).toEqual([
      [1, 2],
      [2, 2],
    ]);
  });
});

describe("tabBadges", () => {
  it.each([
    ["the default filter", {}, { standard: 0, userData: 0, logs: 0, advanced: 0 }],
    [
      "one of each kind",
      {
        types: ["Tradi"],
        foundStatus: "unfound",
        userDataRules: [{ id: "u", field: "any" as const, operator: "isEmpty" as const, term: "" }],
        minConsecutiveDnfs: 2,
        onlyNoLogs: true,
        descriptionRuleGroups: [{ id: "g", combinator: "and" as const, rules: [descRule("x"), descRule("y")] }],
      },
      { standard: 2, userData: 1, logs: 2, advanced: 2 },
    ],
    [
      "blank rules only",
      {
        userDataRules: [{ id: "u", field: "any" as const, operator: "contains" as const, term: " " }],
        descriptionRuleGroups: [{ id: "g", combinator: "and" as const, rules: [descRule("")] }],
      },
      { standard: 0, userData: 0, logs: 0, advanced: 0 },
    ],
  ])("%s", (_name, over, wanted) => {
    expect(tabBadges(withFilter(over))).toEqual(wanted);
  });
});

describe("resetDisabled", () => {
  it.each([
    ["the default filter", {}, true],
    ["a criterion", { onlyWithHint: true }, false],
    [
      "a group holding one blank rule",
      { descriptionRuleGroups: [{ id: "g", combinator: "and" as const, rules: [descRule("")] }] },
      false,
    ],
    [
      "an inactive user-data rule",
      { userDataRules: [{ id: "u", field: "any" as const, operator: "contains" as const, term: "" }] },
      false,
    ],
    ["a custom centre mode without bounds", { distanceCenterMode: "custom" as const }, true],
  ])("%s: %s", (_name, over, wanted) => {
    expect(resetDisabled(withFilter(over))).toBe(wanted);
  });
});

describe("number fields", () => {
  it.each([
    ["", null, null, null],
    ["abc", null, null, null],
    ["0", 0, 0, null],
    ["-3", -3, null, null],
    ["2.7", 2.7, 2.7, 2],
    ["1", 1, 1, 1],
    ["0.5", 0.5, 0.5, null],
  ])("%j → number %j, distance %j, count %j", (text, number, distance, count) => {
    expect(numberOrNull(text)).toBe(number);
    expect(distanceOrNull(text)).toBe(distance);
    expect(countOrNull(text)).toBe(count);
  });

  it("a chip twice leaves none", () => {
    expect(chipValue(chipValue(null, 10), 10)).toBeNull();
    expect(chipValue(25, 10)).toBe(10);
  });
});

describe("dialogOpening", () => {
  it("writes the centre in DDM and the month-day in the page language", () => {
    const f = withFilter({ distanceCenterLat: 50.1109, distanceCenterLon: 8.6821, foundMonthDay: "05-04" });
    expect(dialogOpening(f, "de")).toMatchObject({ centreText: "N 50° 06.654  E 008° 40.926", monthDayText: "04.05." });
    expect(dialogOpening(f, "en").monthDayText).toBe("05-04");
  });

  it("normalises what it is given and leaves the texts empty without a centre", () => {
    const opening = dialogOpening({ distanceCenterLat: 50, foundMonthDay: "31.02." }, "de");
    expect(opening.filter).toEqual(withFilter({ distanceCenterLat: 50 }));
    expect(opening.centreText).toBe("");
    expect(opening.monthDayText).toBe("");
  });
});

describe("addDescriptionRule", () => {
  it("creates the first group with one long-description rule", () => {
    const out = addDescriptionRule([]);
    expect(out).toHaveLength(1);
    expect(out[0]!.id).toMatch(/^desc_grp_\d+_[0-9a-z]{5}$/);
    expect(out[0]!.rules).toEqual([
      expect.objectContaining({ field: "long", operator: "contains", term: "", combinator: "and" }),
    ]);
    expect(out[0]!.rules[0]!.id).toMatch(/^rule_/);
  });

  it("with two groups appends to the second", () => {
    const groups: RuleGroup<DescriptionRule>[] = [
      { id: "a", combinator: "and", rules: [descRule("x")] },
      { id: "b", combinator: "or", rules: [descRule("y")] },
    ];
    const out = addDescriptionRule(groups);
    expect(out.map((g) => g.rules.length)).toEqual([1, 2]);
    expect(out[0]).toBe(groups[0]);
  });
});

describe("presetToOverwrite", () => {
  const presets = [
    { id: "p1", name: "Harz Tradis" },
    { id: "p2", name: "Mysteries" },
  ];
  it.each([
    ["the selected preset's name in other letter case", "p1", "harz TRADIS", "p1"],
    ["the selected preset's name with blanks", "p1", "  Harz Tradis ", "p1"],
    ["a new name", "p1", "Harz Multis", undefined],
    ["another preset's name without selection", "", "Mysteries", undefined],
  ])("%s", (_name, selected, name, wanted) => {
    expect(presetToOverwrite(presets, selected, name)).toBe(wanted);
  });
});
