import { describe, expect, it } from "vitest";
import {
  checkedInListOrder,
  isProjectGcEligible,
  multiCopyCodes,
  multiCopyCoords,
  projectGcEligibleCount,
  rowMenuHeight,
  rowMenuKind,
  rowMenuPosition,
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

  it("estimates the height by kind and listing", () => {
    expect(rowMenuHeight("multi", true)).toBe(275);
    expect(rowMenuHeight("single", true)).toBe(450);
    expect(rowMenuHeight("single", false)).toBe(410);
  });

  it.each([
    // x, y, height, window w, h → left, top
    [100, 100, 410, 1100, 750, 100, 100],
    [1090, 700, 410, 1100, 750, 1100 - 244 - 8, 750 - 410 - 8],
    [2, 3, 450, 1100, 750, 8, 8],
    [500, 300, 450, 200, 300, 8, 8],
  ])("click (%d, %d) height %d in %dx%d → (%d, %d)", (x, y, h, w, wh, left, top) => {
    expect(rowMenuPosition(x, y, h, w, wh)).toEqual({ left, top });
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
