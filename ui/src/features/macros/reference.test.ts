import { describe, expect, it } from "vitest";
import { filterReference, macroReference } from "./reference";

describe("the command reference", () => {
  it.each(["de", "en"] as const)("%s: 10 sections, 96 items, 83 snippets", (lang) => {
    const sections = macroReference(lang);
    expect(sections.map((s) => s.id)).toEqual([
      "basics",
      "read",
      "filter",
      "fields",
      "write",
      "utils",
      "safety",
      "gui",
      "browser_safe",
      "browser_control",
    ]);
    expect(sections.map((s) => s.items.length)).toEqual([4, 16, 8, 9, 31, 8, 4, 5, 6, 5]);
    expect(sections.flatMap((s) => s.items).filter((i) => i.snippet).length).toBe(83);
    for (const s of sections) for (const i of s.items) expect(i.description.trim(), i.signature).not.toBe("");
  });

  it("names Lua and the Lua forms in both languages", () => {
    expect(macroReference("de")[0]!.title).toBe("Lua-Grundlagen");
    expect(macroReference("en")[0]!.title).toBe("Lua Basics");
    const basics = macroReference("en")[0]!.items.map((i) => i.signature);
    expect(basics).toEqual([
      "local x = 10  -- variable",
      "if cond then ... else ... end",
      "for c in each(filtered_caches()) do ... end",
      's:find("abc", 1, true) / s:lower()',
    ]);
    const de = macroReference("de").flatMap((s) => s.items.map((i) => i.signature));
    expect(de).toContain('search_description("Begriff" [, "any"|"short"|"long"])');
    expect(de).toContain("set_filter({ ... })");
  });

  it.each([
    ["a section title keeps all its items", "datenbank ändern", ["write:31"]],
    ["signature matches", "  ROT13 ", ["utils:1"]],
    ["nothing", "zzzz-nothing", []],
  ])("search: %s", (_name, query, want) => {
    expect(filterReference(macroReference("de"), query).map((s) => `${s.id}:${s.items.length}`)).toEqual(want);
  });
});
