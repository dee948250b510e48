import { describe, expect, it } from "vitest";
import { cleanCacheFilter, defaultCacheFilter, type CacheFilter } from "../../features/filters";
import { presetAfterApply, radiusFilterFromCache } from "./useFilterDialogs";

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

describe("radiusFilterFromCache", () => {
  const cache = { gcCode: "GC12AB", name: "Am Turm", lat: 50.5, lon: 8.25 };

  it("centres on the cache with its label and 10 km when no maximum is set", () => {
    expect(radiusFilterFromCache(withFilter({ minDistanceKm: 1 }), cache)).toEqual(
      withFilter({
        distanceCenterMode: "custom",
        distanceCenterLat: 50.5,
        distanceCenterLon: 8.25,
        distanceCenterLabel: "GC12AB – Am Turm",
        minDistanceKm: 1,
        maxDistanceKm: 10,
      }),
    );
  });

  it("keeps a maximum already set", () => {
    expect(radiusFilterFromCache(withFilter({ maxDistanceKm: 25 }), cache).maxDistanceKm).toBe(25);
  });
});
