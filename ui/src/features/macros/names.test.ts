import { describe, expect, it } from "vitest";
import { exportBaseName, isMacroDirty, listItemLabel, macroTemplate, nextMacroName } from "./names";

describe("macro names", () => {
  it.each<[string[], "de" | "en", string]>([
    [[], "de", "Makro_1"],
    [["Makro_1", "makro_2"], "de", "Makro_3"],
    [["Makro_2"], "de", "Makro_1"],
    [["MACRO_1"], "en", "Macro_2"],
  ])("%j in %s gives %s", (names, lang, want) => {
    expect(nextMacroName(names, lang)).toBe(want);
  });

  it.each([
    ["a/b:c", "", "a_b_c"],
    ['  x<>:"/\\|?*y  ', "", "x_y"],
    ["Tour.LUA", "", "Tour"],
    ["   ", "Stored", "Stored"],
    ["", "", "Makro"],
  ])("exports %j (current %j) as %j", (field, current, want) => {
    expect(exportBaseName(field, current)).toBe(want);
  });

  it.each([
    ["same code and name", "x", "x", "A", "A", false],
    ["changed code", "y", "x", "A", "A", true],
    ["name with blanks only around it", "x", "x", " A ", "A", false],
    ["renamed", "x", "x", "B", "A", true],
    ["a new macro is dirty", "tpl", "", "Makro_1", "", true],
  ])("%s", (_name, code, saved, field, current, want) => {
    expect(isMacroDirty(code, saved, field, current)).toBe(want);
  });

  it("marks the current dirty macro in the list", () => {
    expect(listItemLabel("A", true, true)).toBe("A •");
    expect(listItemLabel("A", false, true)).toBe("A");
  });

  it("the templates end with a line break and differ only in their texts", () => {
    const de = macroTemplate("de");
    const en = macroTemplate("en");
    expect(de.split("\n")).toEqual([
      "-- Neues Lua-Makro",
      "-- Verfügbare Listen: caches(), filtered_caches(), selected_caches()",
      "",
      "local list = filtered_caches()",
      'print("Anzahl gefilterter Caches: " .. #list)',
      "",
      "for c in each(list) do",
      '    -- Beispiel: print(c.gc_code .. " - " .. c.name)',
      "end",
      "",
    ]);
    expect(en).toContain('print("Filtered caches: " .. #list)');
    expect(en).toContain('    -- Example: print(c.gc_code .. " - " .. c.name)');
    expect(en.split("\n")).toHaveLength(10);
  });
});
