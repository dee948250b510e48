import { describe, expect, it } from "vitest";
import { cleanCacheFilter, defaultCacheFilter, type CacheFilter } from "../../features/filters";
import { presetAfterApply } from "./useFilterDialogs";

const withFilter = (over: Partial<CacheFilter>): CacheFilter => ({ ...defaultCacheFilter(), ...over });

describe("presetAfterApply", () => {
  const stored = { types: ["Multi-cache"], nameRules: [{ term: " Brücke " }] };
  const presets = [{ id: "p1", name: "Brücken", filter: stored }];
  const loaded = withFilter({
    types: ["Multi-cache"],
    nameRuleGroups: [
      { id: "x", combinator: "and", rules: [{ id: "y", operator: "contains", term: "Brücke", combinator: "and" }] },
    ],
  });

  it.each([
    ["the preset's own filter, cleaned", cleanCacheFilter(loaded), "p1", "p1"],
    ["an edited filter", { ...loaded, foundStatus: "unfound" }, "p1", ""],
    ["no preset id", loaded, undefined, ""],
    ["a preset that is gone", loaded, "p9", ""],
  ])("%s", (_name, filter, id, wanted) => {
    expect(presetAfterApply(filter, id, presets)).toBe(wanted);
  });
});
