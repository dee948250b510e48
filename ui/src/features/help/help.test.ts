import { describe, expect, it } from "vitest";
import { matchingTopics, shownTopic, splitBullet } from "./helpSearch";
import { TOPICS_DE } from "./topicsDe";
import { TOPICS_EN } from "./topicsEn";
import type { HelpTopic } from "./types";

const ids = (list: HelpTopic[]) => list.map((t) => t.id);
const size = (t: HelpTopic) => new TextEncoder().encode(JSON.stringify(t)).length;

describe("help topics", () => {
  it("has the same eleven topics in both languages", () => {
    expect(ids(TOPICS_DE)).toEqual([
      "getting-started",
      "databases",
      "import",
      "browser-sync",
      "table-edit",
      "filters",
      "map",
      "stats",
      "macros",
      "export",
      "settings",
    ]);
    expect(ids(TOPICS_EN)).toEqual(ids(TOPICS_DE));
    expect(TOPICS_DE.map((t) => t.blocks.length)).toEqual(TOPICS_EN.map((t) => t.blocks.length));
  });
  it.each([...TOPICS_DE, ...TOPICS_EN].map((t) => [t.title, t] as const))("%s holds 1 to 4 KB", (_title, topic) => {
    expect(size(topic)).toBeGreaterThanOrEqual(1024);
    expect(size(topic)).toBeLessThanOrEqual(4096);
  });
  it("names Lua in the macro topic", () => {
    expect(TOPICS_DE.find((t) => t.id === "macros")!.title).toBe("Makro-Engine (Lua)");
    expect(TOPICS_EN.find((t) => t.id === "macros")!.title).toBe("Macro Engine (Lua)");
  });
});

describe("help search", () => {
  it("finds fts5 in the filter and macro topics, case-insensitive and trimmed", () => {
    const found = ids(matchingTopics(TOPICS_DE, "  FTS5 "));
    expect(found).toContain("filters");
    expect(found).toContain("macros");
    expect(found).not.toContain("map");
    expect(ids(matchingTopics(TOPICS_EN, "fts5"))).toEqual(expect.arrayContaining(["filters", "macros"]));
  });
  it("lists every topic for an empty query and none for nonsense", () => {
    expect(matchingTopics(TOPICS_DE, "   ")).toHaveLength(11);
    expect(matchingTopics(TOPICS_DE, "xyzzy-nichts")).toEqual([]);
  });
  it("searches headings, tips, steps and bullets", () => {
    expect(ids(matchingTopics(TOPICS_DE, "70 %"))).toEqual(["stats"]); // a tip
    expect(ids(matchingTopics(TOPICS_EN, "trvn_"))).toEqual(["browser-sync"]); // a step
    expect(ids(matchingTopics(TOPICS_EN, "main workspace tabs"))).toEqual(["getting-started"]); // a heading
  });
  it("shows the selected topic when it matches, else the first match", () => {
    const matches = matchingTopics(TOPICS_DE, "fts5");
    expect(shownTopic(matches, "macros")!.id).toBe("macros");
    expect(shownTopic(matches, "map")!.id).toBe(matches[0]!.id);
    expect(shownTopic([], "map")).toBeNull();
  });
});

describe("bold bullet labels", () => {
  it.each([
    ["Caches: the table", "Caches:", " the table"],
    [": starts with a colon", null, ": starts with a colon"],
    [`${"x".repeat(46)}: at 46`, `${"x".repeat(46)}:`, " at 46"],
    [`${"x".repeat(47)}: at 47`, null, `${"x".repeat(47)}: at 47`],
    [`${"y".repeat(60)}: at 60`, null, `${"y".repeat(60)}: at 60`],
    ["no colon here", null, "no colon here"],
    ["a:b: c", "a:b:", " c"],
  ])("%j", (text, label, rest) => {
    expect(splitBullet(text)).toEqual({ label, rest });
  });
});
