import { describe, expect, it } from "vitest";
import { sortCaches } from "./sorting";
import { makeCache, type TestCache } from "../../lib/testing/makeCache";

const codes = (list: TestCache[]) => list.map((c) => c.gcCode);

describe("sortCaches", () => {
  const a = makeCache({
    gcCode: "GC1",
    name: "beta",
    elevation: 100,
    difficulty: null,
    favoritePoints: 0,
    lat: 50.1,
    lon: 8,
    userFlag: true,
  });
  const b = makeCache({
    gcCode: "GC2",
    name: "Alpha",
    elevation: null,
    difficulty: 1,
    favoritePoints: null,
    lat: 0,
    lon: 0,
    cacheType: "Lab Cache",
  });
  const c = makeCache({
    gcCode: "GC3",
    name: "gamma",
    elevation: 100,
    difficulty: 0.5,
    favoritePoints: 3,
    lat: 50.01,
    lon: 8,
  });
  const list = [a, b, c];

  it.each([
    ["name", "asc", ["GC2", "GC1", "GC3"]],
    ["name", "desc", ["GC3", "GC1", "GC2"]],
    ["elevation", "asc", ["GC2", "GC1", "GC3"]],
    ["elevation", "desc", ["GC3", "GC1", "GC2"]],
    ["difficulty", "asc", ["GC1", "GC3", "GC2"]],
    ["favoritePoints", "asc", ["GC2", "GC1", "GC3"]],
    ["userFlag", "asc", ["GC2", "GC3", "GC1"]],
    ["lat", "asc", ["GC2", "GC3", "GC1"]],
    ["gcCode", "whatever", ["GC3", "GC2", "GC1"]],
  ])("%s %s", (field, dir, expected) => {
    expect(codes(sortCaches(list, field, dir, null))).toEqual(expected);
  });

  it("sorts by distance from the reference point, caches without coordinates last", () => {
    const ref = { lat: 50, lon: 8 };
    expect(codes(sortCaches(list, "distance", "asc", ref))).toEqual(["GC3", "GC1", "GC2"]);
    expect(codes(sortCaches(list, "distance", "desc", ref))).toEqual(["GC2", "GC1", "GC3"]);
    expect(codes(sortCaches([c, b, a], "distance", "asc", null))).toEqual(["GC1", "GC2", "GC3"]);
    expect(codes(sortCaches(list, "bearing", "asc", ref))).toEqual(["GC1", "GC3", "GC2"]);
  });

  it("orders the log light by DNF streak, then by last log date", () => {
    const x = makeCache({ gcCode: "GCX", consecutiveDnfCount: 2, lastLogDate: "2024-01-01" });
    const y = makeCache({ gcCode: "GCY", consecutiveDnfCount: 0, lastLogDate: null });
    const z = makeCache({ gcCode: "GCZ", consecutiveDnfCount: 2, lastLogDate: "2023-01-01" });
    expect(codes(sortCaches([x, y, z], "recentLogs", "asc", null))).toEqual(["GCY", "GCZ", "GCX"]);
  });

  it("text fields sort missing values as empty texts", () => {
    const x = makeCache({ gcCode: "GCX", owner: "zed" });
    const y = makeCache({ gcCode: "GCY", owner: null });
    expect(codes(sortCaches([x, y], "owner", "asc", null))).toEqual(["GCY", "GCX"]);
  });

  it("is stable for ties and leaves its input alone", () => {
    const input = [makeCache({ gcCode: "GCB", terrain: 2 }), makeCache({ gcCode: "GCA", terrain: 2 })];
    const copy = [...input];
    expect(codes(sortCaches(input, "terrain", "asc", null))).toEqual(["GCB", "GCA"]);
    expect(codes(sortCaches(input, "terrain", "desc", null))).toEqual(["GCB", "GCA"]);
    expect(input).toEqual(copy);
  });
});
