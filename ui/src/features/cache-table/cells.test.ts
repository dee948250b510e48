import { describe, expect, it } from "vitest";
import {
  buildCsvExport,
  cacheCellText,
  csvQuote,
  formatDateLocalized,
  formatRatingLocalized,
  type CellTexts,
} from "./cells";
import { makeCache } from "../../lib/testing/makeCache";

const DE: CellTexts = {
  statusArchived: "Archiviert",
  statusFound: "Gefunden",
  statusActive: "Aktiv",
  statusDisabled: "Deaktiviert",
};
const EN: CellTexts = {
  statusArchived: "Archived",
  statusFound: "Found",
  statusActive: "Active",
  statusDisabled: "Disabled",
};
const texts = (lang: string) => (lang === "de" ? DE : EN);
const home = { lat: 50, lon: 8 };

describe("cacheCellText", () => {
  const c = makeCache({
    gcCode: "GC1",
    name: 'Der "Schatz"',
    cacheType: "Multi-cache",
    difficulty: 2,
    terrain: 2.5,
    favoritePoints: 0,
    lat: 50.1109,
    lon: 8.6821,
    elevation: 1234.4,
    placedDate: "2021-05-04",
    foundDate: "2021-05-04T10:00:00Z",
    importedAt: "2024-01-02 03:04:05",
    hasCorrectedCoords: true,
    userFlag: false,
    recentLogs: [
      { logDate: "2024-01-02", logType: "Found it", finder: "a" },
      { logDate: "2024-01-01", logType: "Didn't find it", finder: "b" },
      { logDate: "2023-12-01", logType: "Write note", finder: "c" },
    ],
  });

  it.each([
    ["name", "de", 'Der "Schatz"'],
    ["cacheType", "de", "Multicache"],
    ["difficulty", "de", "2,0"],
    ["difficulty", "en", "2.0"],
    ["terrain", "de", "2,5"],
    ["favoritePoints", "en", "0"],
    ["correctedCoords", "de", "Ja"],
    ["correctedCoords", "en", "Yes"],
    ["userFlag", "de", ""],
    ["distance", "de", "50,2 km"],
    ["bearing", "de", "O 76°"],
    ["elevation", "de", "1.234 m"],
    ["elevation", "en", "1,234 m"],
    ["coords", "en", "N 50° 06.654  E 008° 40.926"],
    ["lat", "de", "50.110900"],
    ["lon", "en", "8.682100"],
    ["placedDate", "de", "04.05.2021"],
    ["placedDate", "en", "2021-05-04"],
    ["foundDate", "de", "04.05.2021"],
    ["foundDate", "en", "2021-05-04T10:00:00Z"],
    ["importedAt", "en", "2024-01-02"],
    ["importedAt", "de", "02.01.2024"],
    ["recentLogs", "en", "FDN"],
    ["waypointCount", "en", "0"],
    ["owner", "en", ""],
    ["unknownColumn", "en", ""],
  ])("%s in %s → %j", (column, lang, text) => {
    expect(cacheCellText(c, column, lang, texts(lang), home)).toBe(text);
  });

  it.each([
    [{ archived: true, found: true, available: true }, "Archiviert"],
    [{ found: true, available: true }, "Gefunden"],
    [{ available: true }, "Aktiv"],
    [{ found: true, available: false }, "Deaktiviert"],
  ])("status of %o → %s", (over, text) => {
    expect(cacheCellText(makeCache(over), "status", "de", DE, null)).toBe(text);
  });

  it("leaves distance, bearing and coordinates empty without a reference point or valid coordinates", () => {
    const lab = makeCache({ cacheType: "Lab Cache", lat: 0, lon: 0 });
    for (const col of ["distance", "bearing"]) {
      expect(cacheCellText(c, col, "de", DE, null)).toBe("");
      expect(cacheCellText(lab, col, "de", DE, home)).toBe("");
    }
    expect(cacheCellText(lab, "coords", "de", DE, home)).toBe("");
    expect(cacheCellText(lab, "lat", "de", DE, home)).toBe("");
  });
});

describe("helpers", () => {
  it.each([
    ['Der "Schatz"', `"Der 'Schatz'"`],
    ["a\nb", '"a\nb"'],
    ["", '""'],
  ])("csvQuote %j → %j", (v, q) => {
    expect(csvQuote(v)).toBe(q);
  });

  it.each([
    [null, "de", ""],
    [Number.NaN, "en", ""],
    [1, "de", "1,0"],
    [4.5, "en", "4.5"],
  ])("rating %s %s → %j", (v, lang, out) => {
    expect(formatRatingLocalized(v, lang)).toBe(out);
  });

  it.each([
    ["  ", "de", ""],
    [null, "de", ""],
    [" 2021-05-04 ", "de", "04.05.2021"],
    [" 2021-05-04 ", "en", "2021-05-04"],
    ["04.05.2021", "de", "04.05.2021"],
  ])("date %j %s → %j", (v, lang, out) => {
    expect(formatDateLocalized(v, lang)).toBe(out);
  });
});

describe("buildCsvExport", () => {
  const bytes = (text: string) => Array.from(new TextEncoder().encode(text));

  it("writes the byte-order mark, quoted values and CR LF after every line", () => {
    const list = [makeCache({ gcCode: "GC1", name: "A" }), makeCache({ gcCode: "GC2", name: 'B "x"' })];
    const csv = buildCsvExport(list, ["gcCode", "name"], "en", EN, null);
    expect(csv).toBe('\uFEFF"GC1","A"\r\n"GC2","B \'x\'"\r\n');
    expect(bytes(csv).slice(0, 3)).toEqual([0xef, 0xbb, 0xbf]);
    expect(bytes(csv).slice(-2)).toEqual([0x0d, 0x0a]);
  });

  it("writes only the byte-order mark for no rows, and the default columns for none chosen", () => {
    expect(buildCsvExport([], ["gcCode"], "en", EN, null)).toBe("\uFEFF");
    const csv = buildCsvExport([makeCache({ gcCode: "GC1" })], [], "en", EN, null);
    expect(csv.split("\r\n")[0]!.split(",")).toHaveLength(14);
  });

  it("keeps line breaks inside a value and a value per column without a reference point", () => {
    const csv = buildCsvExport(
      [makeCache({ gcCode: "GC1", personalNote: "line1\nline2" })],
      ["personalNote", "distance", "bearing"],
      "de",
      DE,
      null,
    );
    expect(csv).toBe('\uFEFF"line1\nline2","",""\r\n');
  });

  it.each([
    [
      "de",
      '\uFEFF"Aktiv","","GC1","N","Traditional Cache","2,0","1,5","Small","0","","","N 50° 00.000  E 008° 00.000","","04.05.2021"\r\n',
    ],
    [
      "en",
      '\uFEFF"Active","","GC1","N","Traditional Cache","2.0","1.5","Small","0","","","N 50° 00.000  E 008° 00.000","","2021-05-04"\r\n',
    ],
  ])("uses the 14 default columns without a column list (%s)", (lang, expected) => {
    const csv = buildCsvExport(
      [makeCache({ gcCode: "GC1", name: "N", placedDate: "2021-05-04" })],
      [],
      lang,
      texts(lang),
      home,
    );
    expect(csv).toBe(expected);
  });
});
