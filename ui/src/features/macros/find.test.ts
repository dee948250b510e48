import { describe, expect, it } from "vitest";
import {
  MAX_FIND_MATCHES,
  findMacroMatches,
  matchIndexFrom,
  renderFindLayer,
  renderFindRange,
  replaceAllMatches,
  replacementForMatch,
  type FindOptions,
} from "./find";

const opts = (o: Partial<FindOptions> = {}): FindOptions => ({
  matchCase: false,
  wholeWord: false,
  regex: false,
  ...o,
});
const spans = (text: string, query: string, o: Partial<FindOptions> = {}) =>
  findMacroMatches(text, query, opts(o)).matches.map((m) => text.slice(m.start, m.end) + "@" + m.start);

describe("findMacroMatches", () => {
  it.each<[string, string, string, Partial<FindOptions>, string[]]>([
    ["ignores case by default", "Ab ab AB", "ab", {}, ["Ab@0", "ab@3", "AB@6"]],
    ["match case", "Ab ab AB", "ab", { matchCase: true }, ["ab@3"]],
    ["literal text is no expression", "a.b axb", "a.b", {}, ["a.b@0"]],
    ["whole word skips a_b", "a_b a", "a", { wholeWord: true }, ["a@4"]],
    ["whole word with letters beyond ASCII", "äa a", "a", { wholeWord: true }, ["a@3"]],
    ["regular expression", "x1 y22 z", "\\d+", { regex: true }, ["1@1", "22@4"]],
    ["regex ignores case unless Aa", "Foo foo", "f\\w+", { regex: true, matchCase: true }, ["foo@4"]],
    ["no overlap", "aaaa", "aa", {}, ["aa@0", "aa@2"]],
    ["empty matches are not counted", "abc", "x*", { regex: true }, []],
    ["empty search text", "abc", "", {}, []],
  ])("%s", (_name, text, query, o, want) => {
    expect(spans(text, query, o)).toEqual(want);
  });

  it("answers the error of an invalid expression and no matches", () => {
    const result = findMacroMatches("a(b", "(", opts({ regex: true }));
    expect(result.matches).toEqual([]);
    expect(result.error).toMatch(/./);
  });

  it("stops at 10000 matches", () => {
    expect(findMacroMatches("a".repeat(12000), "a", opts()).matches).toHaveLength(MAX_FIND_MATCHES);
  });
});

describe("replacements", () => {
  it.each<[string, string, string, Partial<FindOptions>, string]>([
    ["plain text", "ab-", "x$1", {}, "x$1"],
    ["group reference", "ab-", "$1+", { regex: true }, "ab+"],
  ])("%s", (_name, matched, replacement, o, want) => {
    const query = o.regex ? "(\\w+)-" : "ab-";
    expect(replacementForMatch(matched, query, replacement, opts(o))).toBe(want);
  });

  it("replaces every match from left to right in one pass", () => {
    const text = "ab- cd- e";
    const o = opts({ regex: true });
    const { matches } = findMacroMatches(text, "(\\w+)-", o);
    expect(replaceAllMatches(text, matches, "(\\w+)-", "$1+", o)).toBe("ab+ cd+ e");
  });

  it("a replacement holding the search text is not searched again", () => {
    const { matches } = findMacroMatches("a a", "a", opts());
    expect(replaceAllMatches("a a", matches, "a", "aa", opts())).toBe("aa aa");
  });
});

describe("matchIndexFrom", () => {
  const matches = [
    { start: 2, end: 3 },
    { start: 8, end: 9 },
  ];
  it.each([
    [0, 0],
    [2, 0],
    [3, 1],
    [8, 1],
    [9, 0],
  ])("from %i gives %i", (from, want) => {
    expect(matchIndexFrom(matches, from)).toBe(want);
  });
  it("is -1 without matches", () => expect(matchIndexFrom([], 0)).toBe(-1));
});

describe("renderFindLayer", () => {
  it("marks the matches, the current one as such, and escapes the text", () => {
    expect(
      renderFindLayer(
        "a<a\n",
        [
          { start: 0, end: 1 },
          { start: 2, end: 3 },
        ],
        1,
      ),
    ).toBe('<mark class="macro-find-match">a</mark>&lt;<mark class="macro-find-match is-current">a</mark>\n\n');
  });
});

describe("renderFindRange", () => {
  it("marks only the matches in the window, cut at its ends", () => {
    const text = "ab\nab\nab\n";
    const { matches } = findMacroMatches(text, "ab", opts());
    expect(renderFindRange(text, matches, 1, 3, 6)).toBe('<mark class="macro-find-match is-current">ab</mark>\n');
    expect(renderFindRange(text, matches, 0, 4, 6)).toBe('<mark class="macro-find-match">b</mark>\n');
  });
});
