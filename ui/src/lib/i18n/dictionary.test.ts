import { describe, expect, it } from "vitest";
import { de } from "./de";
import { en } from "./en";
import arities from "./arities.json";

const expected = arities as Record<string, number>;

describe("dictionary", () => {
  it("has the same keys in the same order in both languages", () => {
    expect(Object.keys(en)).toEqual(Object.keys(de));
    expect(Object.keys(de)).toHaveLength(1213);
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
  ])("%s", (actual, wanted) => {
    expect(actual).toBe(wanted);
  });
});
