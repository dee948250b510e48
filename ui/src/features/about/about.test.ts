import { describe, expect, it } from "vitest";
import { de } from "../../lib/i18n/de";
import { en } from "../../lib/i18n/en";
import { inlineMarkup, parseChangelog, sectionKind } from "./changelog";
import { CHANGELOG } from "./changelogTexts";
import { progressText } from "./progress";

describe("changelog", () => {
  it("reads releases, sections and items", () => {
    const text = [
      "- before any release: ignored",
      "## [0.4.20] – 2026-12-01",
      "- lands in an untitled section",
      "### Neu",
      "* Tour planner",
      "random line",
      "### Behoben",
      "-   Crash  ",
      "## 0.4.19",
      "### Improved things",
      "- Speed",
      "### Misc",
      "- x",
      "##   [0.4.18]  - 2026-01-02  ",
    ].join("\r\n");
    expect(parseChangelog(text)).toEqual([
      {
        version: "0.4.20",
        date: "2026-12-01",
        sections: [
          { title: "", kind: "other", items: ["lands in an untitled section"] },
          { title: "Neu", kind: "added", items: ["Tour planner"] },
          { title: "Behoben", kind: "fixed", items: ["Crash"] },
        ],
      },
      {
        version: "0.4.19",
        date: null,
        sections: [
          { title: "Improved things", kind: "changed", items: ["Speed"] },
          { title: "Misc", kind: "other", items: ["x"] },
        ],
      },
      { version: "0.4.18", date: "2026-01-02", sections: [] },
    ]);
  });
  it.each([
    ["Neue Funktionen", "added"],
    ["Added", "added"],
    ["Hinzugefügt", "added"],
    ["Geändert", "changed"],
    ["Verbessert", "changed"],
    ["Changed", "changed"],
    ["Bugfixes", "fixed"],
    ["Fixed", "fixed"],
    ["Sonstiges", "other"],
  ])("section %s is %s", (title, kind) => {
    expect(sectionKind(title)).toBe(kind);
  });
  it("marks code, bold and italic without nesting", () => {
    expect(inlineMarkup("a `x*y*` **b** *c* d")).toEqual([
      { kind: "text", text: "a " },
      { kind: "code", text: "x*y*" },
      { kind: "text", text: " " },
      { kind: "bold", text: "b" },
      { kind: "text", text: " " },
      { kind: "italic", text: "c" },
      { kind: "text", text: " d" },
    ]);
    expect(inlineMarkup("plain")).toEqual([{ kind: "text", text: "plain" }]);
  });
  it("has releases in both languages, the newest first with the built-in version", () => {
    for (const text of [CHANGELOG.de, CHANGELOG.en]) {
      const releases = parseChangelog(text);
      expect(releases.length).toBeGreaterThan(0);
      expect(releases[0]!.version).toBe("0.4.20-alpha");
    }
  });
});

describe("update progress", () => {
  it.each([
    [
      { stage: "downloading", downloaded: 5767168, total: 52428800, percent: 11 },
      de,
      "Lade Update herunter... 11% (5.5 MB / 50.0 MB)",
    ],
    [{ stage: "downloading", downloaded: 1048576, total: null, percent: null }, de, "Lade Update herunter... (1.0 MB)"],
    [{ stage: "downloading", downloaded: 0, total: null, percent: null }, en, "Downloading update..."],
    [
      { stage: "downloading", downloaded: 0, total: 100, percent: null },
      en,
      "Downloading update... 0% (0.0 MB / 0.0 MB)",
    ],
    [{ stage: "launching", downloaded: 9, total: 9, percent: 100 }, de, "Starte Setup und schließe App..."],
  ] as const)("%j", (p, t, text) => {
    expect(progressText(p, t)).toBe(text);
  });
});
