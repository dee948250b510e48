import { describe, expect, it } from "vitest";
import { de } from "../../lib/i18n/de";
import { en } from "../../lib/i18n/en";
import { makeCache } from "../../lib/testing/makeCache";
import type { CacheRecord } from "../../lib/types";
import {
  buildUpdateRecord,
  composeFoundDate,
  emptyForm,
  formCoords,
  formFromCache,
  foundTimeFromDate,
  nextLabCode,
  optionsWith,
  parseElevation,
  submitError,
  withCacheType,
  RATINGS,
} from "./editModel";

describe("foundTimeFromDate", () => {
  it.each([
    ["", ""],
    [null, ""],
    ["2024-05-01", ""],
    ["2024-05-01T08:15:00Z", "08:15:00"],
    ["  2024-05-01 08:15  ", "08:15"],
    ["2024-05-01T8:15:00Z", ""],
    ["2024-05-01T08:15:30.250Z", "08:15:30"],
  ])("%j → %j", (value, time) => {
    expect(foundTimeFromDate(value)).toBe(time);
  });
});

describe("composeFoundDate", () => {
  it.each([
    ["2024-05-01", "", "Traditional Cache", "2024-05-01"],
    ["2024-05-01", "", "Adventure Lab", "2024-05-01T23:50:00Z"],
    ["2024-05-01", "08:15", "Traditional Cache", "2024-05-01T08:15:00Z"],
    ["2024-05-01", "08:15:07", "Adventure Lab", "2024-05-01T08:15:07Z"],
    [" 2024-05-01 ", " 08:15 ", "Traditional Cache", "2024-05-01T08:15:00Z"],
    ["2024-05-01", "8:15", "Traditional Cache", "2024-05-01"],
    ["  ", "08:15", "Adventure Lab", null],
  ])("%j %j %j → %j", (date, time, type, stored) => {
    expect(composeFoundDate(date, time, type)).toBe(stored);
  });
});

describe("nextLabCode", () => {
  it.each([
    [[], "LAB00001"],
    [["GC12345", "LABX1"], "LAB00001"],
    [["lab00007", " LAB12 ", "GC1"], "LAB00013"],
    [["LAB99999"], "LAB100000"],
    [["LAB123456789012345678"], "LAB123456789012345679"],
  ])("%j → %s", (codes, code) => {
    expect(nextLabCode(codes)).toBe(code);
  });
});

describe("field helpers", () => {
  it.each([
    ["8848,86", 8848.9],
    ["9000.5", null],
    ["abc", null],
    ["", null],
    ["-500", -500],
    [" 12.34 ", 12.3],
  ])("elevation %j → %j", (text, value) => {
    expect(parseElevation(text)).toBe(value);
  });
  it.each([
    ["", "", { lat: 0, lon: 0 }],
    ["50,5", "8.25", { lat: 50.5, lon: 8.25 }],
    ["50.5N", "8", { lat: 50.5, lon: 8 }],
    ["50.5", "", null],
    ["91", "8", null],
    ["50", "-180.1", null],
  ])("coordinates %j %j → %j", (lat, lon, point) => {
    expect(formCoords(lat, lon)).toEqual(point);
  });
  it("shows a stored value outside a list as an extra first option", () => {
    expect(optionsWith(RATINGS, "2.2")[0]).toBe("2.2");
    expect(optionsWith(RATINGS, "2")).toEqual([...RATINGS]);
  });
});

describe("withCacheType", () => {
  it("proposes a Lab code and clears the ratings in create mode only", () => {
    const form = withCacheType(emptyForm(), "Adventure Lab", true, []);
    expect(form).toMatchObject({
      gcCode: "LAB00001",
      container: "",
      difficulty: "",
      terrain: "",
      foundTime: "23:50:00",
    });
    const typed = withCacheType({ ...emptyForm(), gcCode: "MYLAB", foundTime: "10:00" }, "Adventure Lab", true, []);
    expect(typed).toMatchObject({ gcCode: "MYLAB", foundTime: "10:00" });
    const edit = withCacheType(emptyForm(), "Adventure Lab", false, []);
    expect(edit).toMatchObject({ gcCode: "", container: "Regular", difficulty: "1.5" });
  });
});

describe("submitError", () => {
  const base = { ...emptyForm(), name: "A cache", lat: "50", lon: "8" };
  it.each([
    [{ gcCode: "gc12345" }, true, [], null],
    [{ gcCode: "gc12345" }, true, ["GC12345"], de.createCacheErrCodeDuplicate("GC12345")],
    [{ gcCode: "GC12345" }, true, ["gc12345"], de.createCacheErrCodeDuplicate("GC12345")],
    [{ gcCode: "GC 123" }, true, [], de.createCacheErrCodeRequired],
    [{ gcCode: "A".repeat(21) }, true, [], de.createCacheErrCodeRequired],
    [{ gcCode: "" }, true, [], de.createCacheErrCodeRequired],
    // the code comes first, then the name, then the coordinates
    [{ gcCode: "", name: " " }, true, [], de.createCacheErrCodeRequired],
    [{ name: "  ", lat: "x" }, false, [], de.editErrNameRequired],
    [{ lat: "", lon: "8" }, false, [], de.editErrCoordsRange],
    [{ lat: "", lon: "" }, false, [], null],
  ] as [Partial<typeof base>, boolean, string[], string | null][])("%j create=%s %j", (patch, create, codes, err) => {
    expect(submitError({ ...base, ...patch }, create, codes, de)).toBe(err);
  });
  it("writes the duplicate code in each language's quotation marks", () => {
    expect(de.createCacheErrCodeDuplicate("GC1")).toBe("Der Code „GC1“ existiert bereits in dieser Datenbank.");
    expect(en.createCacheErrCodeDuplicate("GC1")).toBe('The code "GC1" already exists in this database.');
  });
});

describe("buildUpdateRecord", () => {
  it("builds a new cache's record from the create form", () => {
    const form = {
      ...withCacheType({ ...emptyForm(), name: "  Lab stage ", lat: "50,1", lon: "8.2" }, "Adventure Lab", true, []),
      foundDate: "2024-05-01",
      favoritePoints: "12a",
      elevation: "8848,86",
      attributes: [
        { attributeId: 1, inc: false },
        { attributeId: 999, inc: true },
      ],
    };
    expect(buildUpdateRecord(form, true, null)).toEqual({
      gcCode: "LAB00001",
      name: "Lab stage",
      cacheType: "Adventure Lab",
      container: "",
      difficulty: null,
      terrain: null,
      favoritePoints: null,
      lat: 50.1,
      lon: 8.2,
      elevation: 8848.9,
      hasCorrectedCoords: false,
      owner: null,
      placedDate: null,
      country: null,
      state: null,
      available: true,
      archived: false,
      found: false,
      userFlag: false,
      foundDate: "2024-05-01T23:50:00Z",
      shortDescription: null,
      longDescription: null,
      encodedHints: null,
      url: null,
      userData1: null,
      userData2: null,
      userData3: null,
      userData4: null,
      personalNote: null,
      attributes: [
        { attributeId: 1, inc: false, name: "Dogs" },
        { attributeId: 999, inc: true, name: "Attribute #999" },
      ],
    });
  });

  it("keeps the edited cache's code, its stored elevation and unknown values", () => {
    const stored = {
      ...makeCache({
        gcCode: "GC1ABCD",
        cacheType: "Mystery Special",
        container: "Huge",
        difficulty: 2.2,
        elevation: 123.456,
        favoritePoints: 7,
        foundDate: "2023-02-03T10:11:12Z",
        userData2: " kept ",
      }),
      foundLogId: null,
    } as unknown as CacheRecord;
    const form = { ...formFromCache(stored), gcCode: "OTHER" };
    const rec = buildUpdateRecord(form, false, stored);
    expect(rec).toMatchObject({
      gcCode: "GC1ABCD",
      cacheType: "Mystery Special",
      container: "Huge",
      difficulty: 2.2,
      elevation: 123.456,
      favoritePoints: 7,
      foundDate: "2023-02-03T10:11:12Z",
      userData2: "kept",
    });
    expect(buildUpdateRecord({ ...form, elevation: "", elevationEdited: true }, false, stored).elevation).toBeNull();
    expect(buildUpdateRecord({ ...form, container: " " }, false, stored).container).toBe("Not chosen");
  });
});
