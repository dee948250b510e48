import { describe, expect, it } from "vitest";
import {
  applyCacheFilter,
  defaultCacheFilter,
  referencePoint,
  ruleGroupsMatch,
  searchText,
  type CacheFilter,
  type NameRule,
  type RuleGroup,
} from ".";
import { makeCache, type TestCache } from "../../lib/testing/makeCache";

const withFilter = (over: Partial<CacheFilter>): CacheFilter => ({ ...defaultCacheFilter(), ...over });
const codes = (list: TestCache[]) => list.map((c) => c.gcCode);
const run = (
  caches: TestCache[],
  over: Partial<CacheFilter>,
  opts: {
    search?: string;
    home?: { lat: number; lon: number } | null;
    desc?: Set<string> | null;
    logs?: Set<string> | null;
    now?: number;
  } = {},
) =>
  codes(
    applyCacheFilter(
      caches,
      opts.search ?? "",
      withFilter(over),
      opts.desc ?? null,
      opts.home ?? null,
      opts.logs ?? null,
      opts.now ?? Date.UTC(2025, 0, 1),
    ),
  );

const group = (combinator: "and" | "or", term: string): RuleGroup<NameRule> => ({
  id: term,
  combinator,
  rules: [{ id: term, operator: "contains", term, combinator: "and" }],
});

describe("applyCacheFilter", () => {
  const active = makeCache({ gcCode: "GC1", available: true });
  const disabled = makeCache({ gcCode: "GC2", available: false });
  const archived = makeCache({ gcCode: "GC3", available: false, archived: true });
  const archivedAvailable = makeCache({ gcCode: "GC4", available: true, archived: true });
  const all = [active, disabled, archived, archivedAvailable];

  it.each([
    ["all", ["GC1", "GC2", "GC3", "GC4"]],
    ["active", ["GC1"]],
    ["disabled", ["GC2"]],
    ["activeOrDisabled", ["GC1", "GC2"]],
    ["archived", ["GC3", "GC4"]],
    ["inactive", ["GC2", "GC3", "GC4"]],
    ["unknown value", ["GC1", "GC2", "GC3", "GC4"]],
  ])("availability %s", (availability, expected) => {
    expect(run(all, { availability })).toEqual(expected);
  });

  it("keeps the input order and the default filter passes everything", () => {
    const list = [makeCache({ gcCode: "GCB" }), makeCache({ gcCode: "GCA" })];
    expect(run(list, {})).toEqual(["GCB", "GCA"]);
  });

  it("distance tests nothing without a centre and drops caches without coordinates with one", () => {
    const near = makeCache({ gcCode: "GCN", lat: 50.01, lon: 8 });
    const far = makeCache({ gcCode: "GCF", lat: 51, lon: 8 });
    const lab = makeCache({ gcCode: "GCL", lat: 0, lon: 0, cacheType: "Lab Cache" });
    const nullIsland = makeCache({ gcCode: "GCZ", lat: 0, lon: 0 });
    const list = [near, far, lab, nullIsland];
    expect(run(list, { maxDistanceKm: 10 })).toEqual(["GCN", "GCF", "GCL", "GCZ"]);
    expect(run(list, { maxDistanceKm: 10 }, { home: { lat: 50, lon: 8 } })).toEqual(["GCN"]);
    expect(
      run(list, { maxDistanceKm: 1, distanceCenterMode: "custom", distanceCenterLat: 0, distanceCenterLon: 0 }),
    ).toEqual(["GCZ"]);
    expect(run(list, { minDistanceKm: 10 }, { home: { lat: 50, lon: 8 } })).toEqual(["GCF", "GCZ"]);
    expect(run(list, { mapArea: { kind: "rect", south: -1, west: -1, north: 1, east: 1 } })).toEqual(["GCZ"]);
  });

  it("matches attribute criteria by id and state", () => {
    const yes = makeCache({ gcCode: "GCY", attributes: [{ attributeId: 1, inc: true }] });
    const no = makeCache({ gcCode: "GCN", attributes: [{ attributeId: 1, inc: false }] });
    const none = makeCache({ gcCode: "GC0" });
    expect(run([yes, no, none], { attributes: [{ attributeId: 1, inc: false }] })).toEqual(["GCN"]);
    expect(run([yes, no, none], { attributes: [{ attributeId: 1, inc: true }] })).toEqual(["GCY"]);
  });

  it("searches across neighbouring fields, case-insensitively", () => {
    const c = makeCache({ gcCode: "GC12", name: "Bridge over the river", userData3: "Solved", personalNote: "Final" });
    expect(run([c], {}, { search: " gc12 bridge " })).toEqual(["GC12"]);
    expect(run([c], {}, { search: "SOLVED final" })).toEqual(["GC12"]);
    expect(run([c], {}, { search: "river!" })).toEqual([]);
  });

  it("evaluates name groups from left to right without precedence", () => {
    const groups = [group("and", "a"), group("or", "b"), group("and", "c")];
    expect(ruleGroupsMatch("b c", groups)).toBe(true);
    expect(ruleGroupsMatch("a b", groups)).toBe(false);
    expect(ruleGroupsMatch("a c", groups)).toBe(true);
    expect(ruleGroupsMatch("anything", [])).toBe(true);
    const notRule: RuleGroup<NameRule> = {
      id: "n",
      combinator: "and",
      rules: [{ id: "n", operator: "notContains", term: " X ", combinator: "and" }],
    };
    expect(
      run([makeCache({ gcCode: "GC1", name: "Xylophone" }), makeCache({ gcCode: "GC2", name: "Drum" })], {
        nameRuleGroups: [notRule],
      }),
    ).toEqual(["GC2"]);
  });

  it.each<
    [
      string,
      Partial<TestCache>,
      {
        field: "any" | "userData1";
        operator: "contains" | "notContains" | "equals" | "isEmpty" | "isNotEmpty";
        term: string;
      },
      boolean,
    ]
  >([
    [
      "notContains on any fails when the fourth field contains it",
      { userData4: "aXb" },
      { field: "any", operator: "notContains", term: "x" },
      false,
    ],
    ["equals trims and ignores case", { userData2: "foo " }, { field: "any", operator: "equals", term: " Foo " }, true],
    ["isEmpty with blanks only", { userData1: "  " }, { field: "any", operator: "isEmpty", term: "" }, true],
    ["isNotEmpty on one field", { userData2: "x" }, { field: "userData1", operator: "isNotEmpty", term: "" }, false],
    [
      "contains on a named field",
      { userData1: "Hello" },
      { field: "userData1", operator: "contains", term: "ELL" },
      true,
    ],
  ])("user data: %s", (_label, fields, r, passes) => {
    expect(run([makeCache({ gcCode: "GC1", ...fields })], { userDataRules: [{ id: "u", ...r }] })).toEqual(
      passes ? ["GC1"] : [],
    );
  });

  it.each([
    ["04.05.2021", true],
    ["2021-05-04T10:00:00Z", true],
    ["2021-04-05", false],
    [null, false],
  ])("found date %s on month-day 05-04 → %s", (foundDate, passes) => {
    expect(run([makeCache({ gcCode: "GC1", foundDate })], { foundMonthDay: "05-04" })).toEqual(passes ? ["GC1"] : []);
  });

  it("compares placed and found dates as text and fails empty dates", () => {
    const list = [
      makeCache({ gcCode: "GC1", placedDate: "2020-01-01T00:00:00" }),
      makeCache({ gcCode: "GC2", placedDate: "2021-06-01" }),
      makeCache({ gcCode: "GC3", placedDate: null }),
    ];
    expect(run(list, { placedFrom: "2020-01-01", placedTo: "2020-12-31" })).toEqual(["GC1"]);
    expect(run(list, { placedTo: "2030-01-01" })).toEqual(["GC1", "GC2"]);
  });

  it("range bounds fail missing values", () => {
    const list = [
      makeCache({ gcCode: "GC1", favoritePoints: 5 }),
      makeCache({ gcCode: "GC2", favoritePoints: null }),
      makeCache({ gcCode: "GC3", favoritePoints: 11 }),
    ];
    expect(run(list, { minFavorites: 5, maxFavorites: 10 })).toEqual(["GC1"]);
    expect(run(list, { minFavorites: 0 })).toEqual(["GC1", "GC3"]);
  });

  it("applies the log-tab criteria", () => {
    const now = Date.UTC(2025, 0, 1);
    const list = [
      makeCache({
        gcCode: "GC1",
        consecutiveDnfCount: 3,
        logCount: 3,
        hasNeedsMaintenance: true,
        importedAt: "2024-01-01",
      }),
      makeCache({ gcCode: "GC2", consecutiveDnfCount: 1, logCount: 0, lat: Number.NaN, importedAt: "2024-12-31" }),
      makeCache({ gcCode: "GC3", lastFoundDate: "2024-12-01", logCount: 4, importedAt: null }),
    ];
    expect(run(list, { minConsecutiveDnfs: 2 }, { now })).toEqual(["GC1"]);
    expect(run(list, { lastFoundOlderThanDays: 60 }, { now })).toEqual(["GC1"]);
    expect(run(list, { onlyNeedsMaintenance: true }, { now })).toEqual(["GC1"]);
    expect(run(list, { staleDays: 30 }, { now })).toEqual(["GC1"]);
    expect(run(list, { onlyMissingCoords: true }, { now })).toEqual(["GC2"]);
    expect(run(list, { onlyNoLogs: true }, { now })).toEqual(["GC2"]);
  });

  it("restricts by the rule-match sets with exact codes", () => {
    const list = [makeCache({ gcCode: "GC1" }), makeCache({ gcCode: "GC2" }), makeCache({ gcCode: "gc3" })];
    expect(run(list, {}, { desc: new Set(["GC1", "GC3"]) })).toEqual(["GC1"]);
    expect(run(list, {}, { logs: new Set(["GC2"]), desc: new Set(["GC2", "GC1"]) })).toEqual(["GC2"]);
    expect(run(list, {}, { logs: new Set() })).toEqual([]);
  });

  it("matches GC codes, types, containers and flags", () => {
    const list = [
      makeCache({ gcCode: "gc1", cacheType: "Multi-cache", container: "Micro", userFlag: true, found: true }),
      makeCache({ gcCode: "GC2", cacheType: "Traditional Cache", container: "Small", personalNote: " note " }),
    ];
    expect(run(list, { gcCodes: ["GC1"] })).toEqual(["gc1"]);
    expect(run(list, { types: ["Multi-cache"] })).toEqual(["gc1"]);
    expect(run(list, { containers: ["Small"] })).toEqual(["GC2"]);
    expect(run(list, { userFlag: "unflagged" })).toEqual(["GC2"]);
    expect(run(list, { foundStatus: "found" })).toEqual(["gc1"]);
    expect(run(list, { personalNoteFilter: "withNote" })).toEqual(["GC2"]);
    expect(run(list, { personalNoteQuery: " NOTE" })).toEqual(["GC2"]);
  });
});

describe("referencePoint", () => {
  const home = { lat: 50, lon: 8 };
  it.each<[string, Partial<CacheFilter>, { lat: number; lon: number } | null, unknown]>([
    ["home without distance filter", {}, home, { point: home, custom: false }],
    ["no home", {}, null, { point: null, custom: false }],
    [
      "custom centre with a bound",
      { maxDistanceKm: 5, distanceCenterMode: "custom", distanceCenterLat: 1, distanceCenterLon: 2 },
      home,
      { point: { lat: 1, lon: 2 }, custom: true },
    ],
    [
      "custom centre without a bound",
      { distanceCenterMode: "custom", distanceCenterLat: 1, distanceCenterLon: 2 },
      home,
      { point: home, custom: false },
    ],
    [
      "custom mode without coordinates",
      { maxDistanceKm: 5, distanceCenterMode: "custom" },
      home,
      { point: home, custom: false },
    ],
  ])("%s", (_label, over, h, expected) => {
    expect(referencePoint(withFilter(over), h)).toEqual(expected);
  });
});

describe("search over a generated list", () => {
  it.each(["bridge", "gc1a", "mill 4", "solved", "e\u0000x", "hessen final", "owner12 placer"])(
    "finds exactly the records whose joined text contains %j",
    async (query) => {
      const { generateCaches } = await import("../../../bench/generate");
      const list = generateCaches(3000, 7);
      const expected = list.filter((c) => searchText(c).includes(query)).map((c) => c.gcCode);
      expect(codes(applyCacheFilter(list, query, defaultCacheFilter(), null, null, null))).toEqual(expected);
      // a second pass uses the list's kept index
      expect(codes(applyCacheFilter(list, query.toUpperCase(), defaultCacheFilter(), null, null, null))).toEqual(
        expected,
      );
    },
  );
});
