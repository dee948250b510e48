import { describe, expect, it } from "vitest";
import { dictionaries } from "../../lib/i18n";
import { defaultExportName, fileExtension, fileName, initialImportProgress, routeDrops } from "./transferRules";

const { de, en } = dictionaries;

describe("file names", () => {
  it.each([
    ["/home/geo/a/PQ_1.GPX", "PQ_1.GPX", "gpx"],
    ["C:\\Users\\geo\\visits.txt", "visits.txt", "txt"],
    ["/home/geo/README", "README", ""],
    ["/home/geo/dir/", "/home/geo/dir/", ""],
    ["archive.tar.ZIP", "archive.tar.ZIP", "zip"],
  ])("%s → %s, %s", (path, name, ext) => {
    expect(fileName(path)).toBe(name);
    expect(fileExtension(path)).toBe(ext);
  });
});

describe("drop routing", () => {
  it.each([
    [
      ["/a.gpx", "/b.txt", "/c.lua"],
      { gpx: ["/a.gpx"], fieldNotes: ["/b.txt"], gsak: [], projectGcCsv: [], macros: ["/c.lua"], unsupported: 0 },
    ],
    [["/a.pdf", "/b.pdf"], { gpx: [], fieldNotes: [], gsak: [], projectGcCsv: [], macros: [], unsupported: 2 }],
    [["/A.GPX"], { gpx: ["/A.GPX"], fieldNotes: [], gsak: [], projectGcCsv: [], macros: [], unsupported: 0 }],
    [
      ["/pq.zip", "/x.gpx"],
      { gpx: ["/pq.zip", "/x.gpx"], fieldNotes: [], gsak: [], projectGcCsv: [], macros: [], unsupported: 0 },
    ],
    [
      ["/g1.db3", "/notes.log", "/g2.sqlite", "/g3.db", "/x.doc"],
      {
        gpx: [],
        fieldNotes: ["/notes.log"],
        gsak: ["/g1.db3", "/g2.sqlite", "/g3.db"],
        projectGcCsv: [],
        macros: [],
        unsupported: 1,
      },
    ],
    [
      ["/pgc.CSV", "/a.loc", "/b.gpx"],
      { gpx: ["/b.gpx"], fieldNotes: [], gsak: [], projectGcCsv: ["/pgc.CSV"], macros: [], unsupported: 1 },
    ],
  ])("%j", (paths, routes) => {
    expect(routeDrops(paths)).toEqual(routes);
  });
});

describe("initial import progress", () => {
  it.each([
    ["gpx", ["/p/pq.zip", "/p/b.gpx"], "extracting", "pq.zip", 1, 2],
    ["gpx", ["/p/one.gpx"], "parsing", "one.gpx", null, null],
    ["fieldNotes", ["/p/geocache_visits.txt"], "reading", "geocache_visits.txt", null, null],
    ["fieldNotes", ["/p/a.txt", "/p/b.txt", "/p/c.log"], "reading", "a.txt", 1, 3],
    ["gsak", ["/p/sqlite.db3"], "reading", "sqlite.db3", null, null],
  ] as const)("%s %j", (kind, paths, stage, label, fileIndex, fileTotal) => {
    expect(initialImportProgress(kind, paths)).toEqual({
      kind: "import",
      stage,
      current: 0,
      total: 0,
      label,
      fileIndex,
      fileTotal,
    });
  });
});

describe("texts", () => {
  it.each([
    [
      de.dropUnsupportedFiles(1),
      "Nicht unterstützter Dateityp. Unterstützt: .gpx, .zip, .txt/.log (Field Notes), .db3/.sqlite/.db (GSAK), .csv (Project-GC), .lua (Makro).",
    ],
    [
      de.dropUnsupportedFiles(2),
      "2 Dateien mit nicht unterstütztem Dateityp. Unterstützt: .gpx, .zip, .txt/.log (Field Notes), .db3/.sqlite/.db (GSAK), .csv (Project-GC), .lua (Makro).",
    ],
    [
      en.dropUnsupportedFiles(3),
      "3 files with unsupported file types. Supported: .gpx, .zip, .txt/.log (field notes), .db3/.sqlite/.db (GSAK), .csv (Project-GC), .lua (macro).",
    ],
    [de.toastGpxExported(1, 0, 0), "GPX exportiert: 1 Cache."],
    [en.toastGpxExported(1, 0, 0), "GPX exported: 1 cache."],
    [de.toastZipExported(2, 5, 1200), "ZIP-Archiv exportiert: 2 Caches, 5 Wegpunkte, 1.200 Logs."],
    [en.toastFormatExported("KML", 3, 0, 2), "KML exported: 3 caches, 2 logs."],
    [de.toastCsvExported(1, 1), "CSV exportiert: 1 Cache (1 Spalte)."],
    [en.toastCsvExported(3, 16), "CSV exported: 3 caches (16 columns)."],
    [de.toastCodesCopied(1), "1 GC-Code (kommagetrennt) in die Zwischenablage kopiert."],
    [en.toastCodesCopied(3), "3 GC codes (comma-separated) copied to clipboard."],
    [defaultExportName("Harz", "_export.gpx"), "Harz_export.gpx"],
    [defaultExportName(null, "_tour.html"), "geocaches_tour.html"],
  ])("%s", (text, expected) => {
    expect(text).toBe(expected);
  });
});
