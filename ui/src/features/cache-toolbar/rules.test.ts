import { describe, expect, it } from "vitest";
import {
  checkedInListOrder,
  isProjectGcEligible,
  multiCopyCodes,
  multiCopyCoords,
  projectGcEligibleCount,
  rowMenuKind,
} from "./rules";

describe("Project-GC eligibility", () => {
  it.each([
    ["GC12AB", "Traditional Cache", true],
    [" gc12ab ", "Mystery", true],
    ["GC", "Traditional Cache", false],
    ["TB123", "Traditional Cache", false],
    ["GC-12", "Traditional Cache", false],
    ["GC12AB", "Lab Cache", false],
    ["GC12AB", "Adventure LAB", false],
    ["", "Traditional Cache", false],
  ])("%j of type %j: %s", (gcCode, cacheType, eligible) => {
    expect(isProjectGcEligible({ gcCode, cacheType })).toBe(eligible);
  });

  it("counts among the checked caches when there are any, else among the filtered", () => {
    const filtered = [
      { gcCode: "GC1", cacheType: "Traditional Cache" },
      { gcCode: "GC2", cacheType: "Traditional Cache" },
      { gcCode: "GC3", cacheType: "Lab Cache" },
    ];
    expect(projectGcEligibleCount(filtered, [])).toBe(2);
    expect(projectGcEligibleCount(filtered, [filtered[2]!, { gcCode: "TB9", cacheType: "x" }])).toBe(0);
    expect(projectGcEligibleCount(filtered, [filtered[0]!])).toBe(1);
  });
});

describe("row menus", () => {
  it.each([
    [[], "GC1", "single"],
    [["GC1"], "GC1", "single"],
    [["GC1", "GC2", "GC3"], "GC4", "single"],
    [["GC1", "GC2", "GC3"], "GC2", "multi"],
  ] as const)("checked %j, right-click on %s: %s menu", (checked, code, kind) => {
    expect(rowMenuKind(checked, code)).toBe(kind);
  });

  it("copies the checked caches in cache-list order, one per line", () => {
    const caches = [
      { gcCode: "GC1", lat: 50.5, lon: 8.25 },
      { gcCode: "GC2", lat: -33.5, lon: -70.75 },
      { gcCode: "GC3", lat: 0, lon: 0 },
    ];
    const checked = checkedInListOrder(caches, ["GC2", "GC1"]);
    expect(multiCopyCodes(checked)).toBe("GC1\nGC2");
    expect(multiCopyCoords(checked)).toBe("GC1  N 50° 30.000  E 008° 15.000\nGC2  S 33° 30.000  W 070° 45.000");
  });
});
