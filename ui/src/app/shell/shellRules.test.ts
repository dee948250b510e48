import { describe, expect, it } from "vitest";
import { macroFilterOutcome, tourCodesFor, type FilterModel } from "./shellRules";

describe("tourCodesFor", () => {
  const filtered = Array.from({ length: 60 }, (_, i) => `GC${i}`);
  it.each([
    [["GC9"], ["GC1"], [], ["GC1", "GC9"]],
    [["GC1"], ["GC1"], [], ["GC1"]],
    [["GC7", "GC8"], ["GC1"], [], ["GC7", "GC8"]],
    [undefined, ["GC1"], ["GC2"], ["GC1"]],
    [[], [], ["GC2", "GC3"], ["GC2", "GC3"]],
  ])("given %j, tour %j, checked %j → %j", (given, tour, checked, expected) => {
    expect(tourCodesFor(given, tour, checked, filtered)).toEqual(expected);
  });
  it("starts with the first 50 filtered caches when nothing else is there", () => {
    expect(tourCodesFor(undefined, [], [], filtered)).toEqual(filtered.slice(0, 50));
  });
});

describe("macroFilterOutcome", () => {
  type F = { gcCodes: string[]; name?: string };
  const model: FilterModel<F> = {
    defaultFilter: () => ({ gcCodes: [] }),
    normalize: (raw) => ({ gcCodes: [], ...(raw as object) }),
    withGcCodes: (f, codes) => ({ ...f, gcCodes: codes }),
  };
  it("clearFilter wins and clears the search", () => {
    expect(macroFilterOutcome({ clearFilter: true, presetId: "p1", searchText: null }, model)).toEqual({
      change: { kind: "clear" },
      searchText: "",
      selection: null,
    });
  });
  it("a preset comes before a custom filter", () => {
    expect(macroFilterOutcome({ presetId: "p1", customFilter: { name: "x" } }, model).change).toEqual({
      kind: "preset",
      presetId: "p1",
    });
  });
  it("a custom filter takes cleaned codes", () => {
    expect(
      macroFilterOutcome({ customFilter: { name: "x" }, filterGcCodes: [" gc1 ", "", 5, "GC2"] }, model).change,
    ).toEqual({
      kind: "filter",
      filter: { gcCodes: ["GC1", "GC2"], name: "x" },
    });
  });
  it("codes alone give the default filter with those codes; search and selection apply independently", () => {
    expect(macroFilterOutcome({ filterGcCodes: ["gc3"], searchText: "Wald", selectionCodes: ["GC3"] }, model)).toEqual({
      change: { kind: "filter", filter: { gcCodes: ["GC3"] } },
      searchText: "Wald",
      selection: ["GC3"],
    });
  });
  it("nothing asked for changes nothing", () => {
    expect(macroFilterOutcome({}, model)).toEqual({ change: { kind: "none" }, searchText: null, selection: null });
  });
});
