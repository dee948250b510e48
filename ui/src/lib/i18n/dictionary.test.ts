import { describe, expect, it } from "vitest";
import { de } from "./de";
import { en } from "./en";
import arities from "./arities.json";

const expected = arities as Record<string, number>;

describe("dictionary", () => {
  it("has the same keys in the same order in both languages", () => {
    expect(Object.keys(en)).toEqual(Object.keys(de));
    expect(Object.keys(de)).toHaveLength(1223);
  });

  it.each([
    ["de", de],
    ["en", en],
  ] as const)("%s: function entries take their arity, every other entry is a non-empty text", (_lang, table) => {
    const functions = Object.entries(table).filter(([, v]) => typeof v === "function");
    expect(functions.map(([k]) => k).sort()).toEqual(Object.keys(expected).sort());
    for (const [key, value] of Object.entries(table)) {
      if (typeof value === "function") {
        expect(value.length, key).toBe(expected[key]);
        const args = Array.from({ length: value.length }, (_, i) => (i % 2 === 0 ? 3 : "Name"));
        const text = (value as (...a: unknown[]) => unknown)(...args);
        expect(typeof text, key).toBe("string");
        expect((text as string).trim(), key).not.toBe("");
      } else {
        expect(typeof value, key).toBe("string");
      }
    }
  });

  it.each([
    [de.toastDbCreated("Home"), "Datenbank „Home“ in AppData angelegt und aktiviert."],
    [de.transferFileCounter(2, 5), "Datei 2 / 5"],
    [de.transferCacheCounter(1234, 5000), "1.234 / 5.000"],
    [en.transferCacheCounter(1234, 5000), "1,234 / 5,000"],
    [de.noDbSelected, "Keine DB gewählt"],
    [en.sqliteFilterName, "SQLite Database"],
    [de.aboutTooltip, "Über Trevanto"],
    [de.toastFormatExported("HTML-Tour", 1, 0, 0), "HTML-Tour exportiert: 1 Cache."],
    [de.toastFormatExported("HTML-Tour", 1234, 5, 2), "HTML-Tour exportiert: 1.234 Caches, 5 Wegpunkte, 2 Logs."],
    [en.toastGpxExported(2, 0, 7), "GPX exported: 2 caches, 7 logs."],
    [de.toastCodesCopied(1), "1 GC-Code (kommagetrennt) in die Zwischenablage kopiert."],
    [en.toastCodesCopied(3), "3 GC codes (comma-separated) copied to clipboard."],
    [de.tourStopsCount(1), "1 Stopp"],
    [en.tourStopsCount(2), "2 stops"],
    [de.toastTransferDone("move", "Urlaub", 3, 0, 2), "Verschoben nach „Urlaub“: 3 neu, 2 übersprungen."],
    [de.toastTransferDone("copy", "Funde", 0, 0, 0), "Kopiert nach „Funde“: 0 Caches."],
    [en.toastTransferDone("copy", "Finds", 1200, 1, 0), "Copied to “Finds”: 1,200 new, 1 updated."],
    [en.toastTransferDone("move", "Finds", 0, 0, 0), "Moved to “Finds”: 0 caches."],
    [de.bulkEditSummary(1, 1), "1 Cache · 1 Feld"],
    [de.bulkEditSummary(12, 3), "12 Caches · 3 Felder"],
    [en.bulkEditSummary(1, 2), "1 cache · 2 fields"],
    [de.toastBulkUpdated(1), "1 Cache aktualisiert."],
    [en.toastBulkUpdated(5), "5 caches updated."],
    [de.transferSubmitMove(1), "1 Cache verschieben"],
    [en.transferSubmitCopy(2), "Copy 2 Caches"],
    [de.wpErrDeleteConfirm("S11ABCD"), "Wegpunkt „S11ABCD“ wirklich löschen?"],
    [en.wpErrDeleteConfirm("S11ABCD"), "Delete waypoint “S11ABCD”?"],
    [en.createCacheErrCodeDuplicate("GC1"), 'The code "GC1" already exists in this database.'],
  ])("%s", (actual, wanted) => {
    expect(actual).toBe(wanted);
  });
});
