import { describe, expect, it } from "vitest";
import {
  cacheFiltersEqual,
  canonicalCacheFilter,
  cleanCacheFilter,
  countActiveFilterCriteria,
  defaultCacheFilter,
  effectiveRuleGroups,
  formatMonthDay,
  normalizeCacheFilter,
  normalizeMapArea,
  parseMonthDay,
  termIsActive,
  toDescriptionFilterGroups,
  toLogFilterGroups,
  effectiveLogGroups,
  type CacheFilter,
} from ".";

const withFilter = (over: Partial<CacheFilter>): CacheFilter => ({ ...defaultCacheFilter(), ...over });
const rule = (id: string, term: string, combinator: "and" | "or" = "and") => ({
  id,
  operator: "contains" as const,
  term,
  combinator,
});

describe("normalizeCacheFilter", () => {
  it.each([null, 5, "text", [1, 2], true])("%j gives the default filter", (value) => {
    expect(normalizeCacheFilter(value)).toEqual(defaultCacheFilter());
  });

  it("gives every call lists of its own", () => {
    const a = defaultCacheFilter();
    a.types.push("x");
    expect(defaultCacheFilter().types).toEqual([]);
  });

  it("round-trips a complete filter unchanged", () => {
    const f = withFilter({
      types: ["Traditional Cache"],
      availability: "archived",
      nameRuleGroups: [{ id: "g", combinator: "and", rules: [rule("r", "bridge")] }],
      mapArea: { kind: "circle", lat: 1, lon: 2, radiusKm: 3 },
      userDataRules: [{ id: "u", field: "any", operator: "isEmpty", term: "" }],
      staleDays: 30,
    });
    expect(normalizeCacheFilter(JSON.parse(JSON.stringify(f)))).toEqual(f);
  });

  it("reads the older name keys only without the newer list", () => {
    const legacy = normalizeCacheFilter({ nameQuery: "bridge", nameOperator: "notContains" });
    expect(legacy.nameRuleGroups).toHaveLength(1);
    expect(legacy.nameRuleGroups[0]!.rules).toMatchObject([
      { operator: "notContains", term: "bridge", combinator: "and" },
    ]);
    expect(legacy.nameRuleGroups[0]!.id).toMatch(/^name_grp_legacy_\d+$/);
    expect(normalizeCacheFilter({ nameQuery: "bridge", nameRuleGroups: [] }).nameRuleGroups).toEqual([]);
    const rules = normalizeCacheFilter({ nameRules: [{ term: "a", operator: "x", combinator: "or" }, 7] });
    expect(rules.nameRuleGroups[0]!.rules).toMatchObject([{ term: "a", operator: "contains", combinator: "or" }]);
    expect(rules.nameRuleGroups[0]!.rules[0]!.id).toMatch(/^name_rule_0_\d+$/);
  });

  it("reads older user-data keys only without the newer list", () => {
    expect(normalizeCacheFilter({ userDataRules: [], userDataQuery: "x" }).userDataRules).toEqual([]);
    const old = normalizeCacheFilter({ userDataQuery: " x ", onlyWithUserData: true }).userDataRules;
    expect(old.map(({ field, operator, term }) => [field, operator, term])).toEqual([
      ["any", "contains", "x"],
      ["any", "isNotEmpty", ""],
    ]);
    const bad = normalizeCacheFilter({ userDataRules: [{ field: "nope", operator: "like", term: 3 }] })
      .userDataRules[0]!;
    expect([bad.field, bad.operator, bad.term]).toEqual(["userData1", "contains", ""]);
  });

  it("reads the older log keys", () => {
    const g = normalizeCacheFilter({
      logTypeFilter: "Found it",
      logTextQuery: "tftc",
      logTextOperator: "notContains",
    }).logRuleGroups;
    expect(g[0]!.rules).toMatchObject([{ logType: "Found it", term: "tftc", operator: "notContains" }]);
    expect(normalizeCacheFilter({ logTypeFilter: " ", logTextQuery: "" }).logRuleGroups).toEqual([]);
    const d = normalizeCacheFilter({ descriptionRules: [{ field: "weird", term: "x" }] }).descriptionRuleGroups;
    expect(d[0]!.rules[0]!.field).toBe("long");
  });

  it.each([
    ["gcCodes", [" gc123 ", "GC123", "", 5, "gc7"], ["GC123", "GC7"]],
    ["minConsecutiveDnfs", 2.7, 2],
    ["minConsecutiveDnfs", 0.5, null],
    ["staleDays", "10", null],
    ["distanceCenterLat", 91, null],
    ["distanceCenterLon", -180, -180],
    ["minDistanceKm", -1, null],
    ["minElevation", Infinity, null],
    ["userFlag", "maybe", "all"],
    ["availability", "someday", "someday"],
    ["foundMonthDay", "4.5.", "05-04"],
    ["foundMonthDay", "31.4.", ""],
    ["onlyWithHint", "yes", true],
    ["onlyWithHint", 0, false],
  ])("%s %j becomes %j", (key, value, expected) => {
    expect(normalizeCacheFilter({ [key]: value })[key as keyof CacheFilter]).toEqual(expected);
  });
});

describe("normalizeMapArea", () => {
  it.each([
    [
      { kind: "rect", south: 50, north: 49, west: 9, east: 8 },
      { kind: "rect", south: 49, west: 8, north: 50, east: 9 },
    ],
    [{ kind: "circle", lat: 1, lon: 2, radiusKm: 0 }, null],
    [
      { kind: "circle", lat: 1, lon: 2, radiusKm: 5 },
      { kind: "circle", lat: 1, lon: 2, radiusKm: 5 },
    ],
    [
      {
        kind: "polygon",
        points: [
          { lat: 1, lon: 1 },
          { lat: 2, lon: 2 },
        ],
      },
      null,
    ],
    [
      {
        kind: "polygon",
        points: [{ lat: 1, lon: 1, x: 1 }, { lat: 2, lon: 2 }, "p", { lat: 3, lon: "3" }, { lat: 3, lon: 1 }],
      },
      {
        kind: "polygon",
        points: [
          { lat: 1, lon: 1 },
          { lat: 2, lon: 2 },
          { lat: 3, lon: 1 },
        ],
      },
    ],
    [{ kind: "hexagon" }, null],
    ["rect", null],
  ])("%j → %j", (raw, area) => {
    expect(normalizeMapArea(raw)).toEqual(area);
  });
});

describe("month-day", () => {
  it.each([
    ["4.5.", "05-04"],
    ["4.5", "05-04"],
    ["5-4", "05-04"],
    ["29.2.", "02-29"],
    [" 12-31 ", "12-31"],
    ["31.4.", null],
    ["13-01", null],
    ["0.1.", null],
    ["2024-05-04", null],
    ["", null],
  ])("parse %j → %j", (text, md) => {
    expect(parseMonthDay(text)).toBe(md);
  });

  it.each([
    ["05-04", "de", "04.05."],
    ["05-04", "en", "05-04"],
    ["nope", "de", ""],
  ])("format %s %s → %j", (text, lang, out) => {
    expect(formatMonthDay(text, lang)).toBe(out);
  });
});

describe("effective rules and back-end groups", () => {
  it("drops blank rules and empty groups and resets the leading combinators", () => {
    const groups = [
      { id: "A", combinator: "or" as const, rules: [rule("a1", "  ")] },
      { id: "B", combinator: "or" as const, rules: [rule("b1", " x ", "or"), rule("b2", "y", "or")] },
    ];
    const eff = effectiveRuleGroups(groups, termIsActive);
    expect(eff).toHaveLength(1);
    expect(eff[0]!.combinator).toBe("and");
    expect(eff[0]!.rules.map((r) => [r.id, r.term, r.combinator])).toEqual([
      ["b1", " x ", "and"],
      ["b2", "y", "or"],
    ]);
  });

  it("writes description and log groups in back-end form", () => {
    const desc = toDescriptionFilterGroups([
      { id: "g", combinator: "or", rules: [{ ...rule("r", " term ", "or"), field: "both" }] },
    ]);
    expect(JSON.stringify(desc)).toBe(
      '[{"combinator":"and","rules":[{"field":"both","operator":"contains","term":"term","combinator":"and"}]}]',
    );
    const f = withFilter({
      logRuleGroups: [
        {
          id: "g",
          combinator: "and",
          rules: [
            { ...rule("r", ""), logType: "Found it" },
            { ...rule("s", " "), logType: "all" },
          ],
        },
      ],
    });
    expect(JSON.stringify(toLogFilterGroups(effectiveLogGroups(f)))).toBe(
      '[{"combinator":"and","rules":[{"text":"","operator":"contains","logType":"Found it","combinator":"and"}]}]',
    );
  });
});

describe("countActiveFilterCriteria", () => {
  it.each<[string, Partial<CacheFilter>, number]>([
    ["default", {}, 0],
    [
      "two effective name rules, a blank one and archived",
      {
        availability: "archived",
        nameRuleGroups: [{ id: "g", combinator: "and", rules: [rule("a", "x"), rule("b", " "), rule("c", "y", "or")] }],
      },
      3,
    ],
    ["both difficulty bounds count once", { minDifficulty: 1, maxDifficulty: 3 }, 1],
    [
      "a user-data isEmpty rule without term",
      { userDataRules: [{ id: "u", field: "any", operator: "isEmpty", term: "" }] },
      1,
    ],
    [
      "a user-data contains rule without term",
      { userDataRules: [{ id: "u", field: "any", operator: "contains", term: " " }] },
      0,
    ],
    ["log tab", { minConsecutiveDnfs: 2, onlyNoLogs: true, staleDays: 3, onlyMissingCoords: true }, 4],
    ["distance and map area", { maxDistanceKm: 5, mapArea: { kind: "circle", lat: 0, lon: 0, radiusKm: 1 } }, 2],
  ])("%s → %i", (_label, over, n) => {
    expect(countActiveFilterCriteria(withFilter(over))).toBe(n);
  });
});

describe("cacheFiltersEqual", () => {
  const base = withFilter({
    types: ["A", "B"],
    nameRuleGroups: [{ id: "g1", combinator: "and", rules: [rule("r1", "bridge")] }],
  });
  it.each<[string, Partial<CacheFilter>, boolean]>([
    ["order of types", { types: ["B", "A"] }, true],
    [
      "blanks and ids in a name rule",
      { nameRuleGroups: [{ id: "other", combinator: "or", rules: [rule("x", "  bridge ")] }] },
      true,
    ],
    [
      "custom centre without a distance bound",
      { distanceCenterMode: "custom", distanceCenterLat: 1, distanceCenterLon: 2, distanceCenterLabel: "GC1" },
      true,
    ],
    [
      "custom centre with a distance bound",
      { distanceCenterMode: "custom", distanceCenterLat: 1, distanceCenterLon: 2, maxDistanceKm: 3 },
      false,
    ],
    [
      "a description rule",
      { descriptionRuleGroups: [{ id: "d", combinator: "and", rules: [{ ...rule("r", "x"), field: "long" }] }] },
      false,
    ],
    [
      "a blank description rule",
      { descriptionRuleGroups: [{ id: "d", combinator: "and", rules: [{ ...rule("r", " "), field: "long" }] }] },
      true,
    ],
    ["personal-note query case", { personalNoteQuery: "" }, true],
  ])("%s → %s", (_label, over, equal) => {
    expect(cacheFiltersEqual(base, { ...base, ...over })).toBe(equal);
  });

  it("leaves the label out of the canonical form", () => {
    expect(Object.keys(canonicalCacheFilter(base))).toHaveLength(43);
    expect(canonicalCacheFilter(base)).not.toHaveProperty("distanceCenterLabel");
  });
});

describe("cleanCacheFilter", () => {
  it("keeps effective rules with trimmed terms and ids", () => {
    const f = withFilter({
      nameRuleGroups: [{ id: "g", combinator: "or", rules: [rule("a", " "), rule("b", " x ", "or")] }],
      userDataRules: [
        { id: "u1", field: "any", operator: "isEmpty", term: " junk " },
        { id: "u2", field: "userData2", operator: "equals", term: " Foo " },
        { id: "u3", field: "userData2", operator: "equals", term: "  " },
      ],
      ownerQuery: " me ",
    });
    const c = cleanCacheFilter(f);
    expect(c.nameRuleGroups).toEqual([
      { id: "g", combinator: "and", rules: [{ id: "b", operator: "contains", term: "x", combinator: "and" }] },
    ]);
    expect(c.userDataRules.map((r) => [r.id, r.term])).toEqual([
      ["u1", ""],
      ["u2", "Foo"],
    ]);
    expect(c.ownerQuery).toBe(" me ");
    expect(f.nameRuleGroups[0]!.rules).toHaveLength(2);
  });
});
