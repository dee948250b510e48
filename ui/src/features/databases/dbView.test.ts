import { describe, expect, it } from "vitest";
import { dbFigures, shownPath } from "./dbView";
import { formatSize } from "../../lib/format";

describe("shownPath", () => {
  const dir = "/home/geo/.local/share/com.trevanto.app/databases";
  it.each([
    [`${dir}/Home.db`, dir, true, "Home.db"],
    [`${dir}/trips/Alps.db`, dir, true, "trips/Alps.db"],
    [`${dir}/Home.db`, `${dir}/`, true, "Home.db"],
    ["/HOME/GEO/.local/share/com.trevanto.app/databases/X.db", dir, true, "X.db"],
    ["/mnt/usb/Other.db", dir, false, "/mnt/usb/Other.db"],
    ["/elsewhere/Managed.db", dir, true, "Managed.db"],
    ["C:\\Data\\dbs\\a\\b.db", "C:\\Data\\dbs\\", true, "a/b.db"],
    ["plain.db", dir, true, "plain.db"],
  ])("%s in %s (managed %s) shows %s", (path, folder, managed, expected) => {
    expect(shownPath(path, folder, managed)).toBe(expected);
  });
});

describe("formatSize", () => {
  it.each([
    [0, "–"],
    [-5, "–"],
    [512, "512 B"],
    [1536, "1.5 KB"],
    [5000000, "4.77 MB"],
    [1048576, "1.00 MB"],
  ])("%d bytes → %s", (bytes, text) => {
    expect(formatSize(bytes)).toBe(text);
  });
});

describe("dbFigures", () => {
  it("counts found and open caches and sorts types by count", () => {
    const caches = [
      { found: true, cacheType: "Traditional Cache" },
      { found: false, cacheType: "Multi-cache" },
      { found: true, cacheType: "Traditional Cache" },
    ];
    expect(dbFigures(caches, 10)).toEqual({
      found: 2,
      open: 8,
      types: [
        { type: "Traditional Cache", count: 2 },
        { type: "Multi-cache", count: 1 },
      ],
    });
  });
  it("never gives a negative open count", () => {
    expect(
      dbFigures(
        [
          { found: true, cacheType: "x" },
          { found: true, cacheType: "x" },
        ],
        1,
      ).open,
    ).toBe(0);
  });
});
