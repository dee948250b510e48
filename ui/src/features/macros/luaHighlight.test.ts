import { describe, expect, it } from "vitest";
import {
  highlightMacroCode,
  highlightRange,
  lineStarts,
  retokenizeLua,
  tokenizeLua,
  type TokenClass,
} from "./luaHighlight";
import lists from "./luaBuiltins.json";

// The classed tokens of a text, as [class, text] pairs.
const classed = (code: string) =>
  tokenizeLua(code)
    .filter((t) => t.cls !== null)
    .map((t) => [t.cls, t.text] as [TokenClass, string]);

describe("tokenizeLua", () => {
  it.each<[string, string, [TokenClass, string][]]>([
    ["line comment", "-- hi\nx", [["tok-comment", "-- hi"]]],
    ["block comment", "--[[ a\nb ]] x", [["tok-comment", "--[[ a\nb ]]"]]],
    [
      "block comment with level",
      "--[==[ a ]] b ]==] print",
      [
        ["tok-comment", "--[==[ a ]] b ]==]"],
        ["tok-builtin", "print"],
      ],
    ],
    ["unclosed block comment runs to the end", "--[[ open\nprint(1)", [["tok-comment", "--[[ open\nprint(1)"]]],
    ["double-quoted string with escapes", 'x = "a\\"b" .. y', [["tok-string", '"a\\"b"']]],
    ["single-quoted string", "x = 'it\\'s'", [["tok-string", "'it\\'s'"]]],
    [
      "unterminated string ends at the line end",
      '"abc\nend',
      [
        ["tok-string", '"abc'],
        ["tok-keyword", "end"],
      ],
    ],
    [
      "comment marker inside a string",
      '"--no" -- yes',
      [
        ["tok-string", '"--no"'],
        ["tok-comment", "-- yes"],
      ],
    ],
    ["long string", "s = [[a\n]] ..", [["tok-string", "[[a\n]]"]]],
    ["long string with level", "s = [=[ ]] ]=]", [["tok-string", "[=[ ]] ]=]"]]],
    [
      "numbers",
      "1 2.5 .5 3e10 1E-3 0xFF 0x1p4 0x.8",
      [
        ["tok-number", "1"],
        ["tok-number", "2.5"],
        ["tok-number", ".5"],
        ["tok-number", "3e10"],
        ["tok-number", "1E-3"],
        ["tok-number", "0xFF"],
        ["tok-number", "0x1p4"],
        ["tok-number", "0x.8"],
      ],
    ],
    ["digits inside identifiers are no numbers", "x1 = a2b", []],
    [
      "keywords",
      "local function f() return nil end",
      [
        ["tok-keyword", "local"],
        ["tok-keyword", "function"],
        ["tok-keyword", "return"],
        ["tok-keyword", "nil"],
        ["tok-keyword", "end"],
      ],
    ],
    [
      "built-ins and plain identifiers",
      "each(filtered_caches()) myvar string.format",
      [
        ["tok-builtin", "each"],
        ["tok-builtin", "filtered_caches"],
        ["tok-builtin", "string"],
      ],
    ],
    ["indexing is no long string", "t[1]", [["tok-number", "1"]]],
  ])("%s", (_name, code, want) => {
    expect(classed(code)).toEqual(want);
  });

  it("gives the text back when joined", () => {
    const code = '--[[x]] local a = "b" .. [==[c]==] + 0x1F -- d\nprint(a)';
    expect(
      tokenizeLua(code)
        .map((t) => t.text)
        .join(""),
    ).toBe(code);
  });

  it("knows Lua's 22 reserved words and every built-in once", () => {
    expect(lists.keywords).toHaveLength(22);
    expect(new Set(lists.builtins).size).toBe(lists.builtins.length);
    for (const name of ["print", "browser_eval", "each", "null", "string", "os"])
      expect(lists.builtins).toContain(name);
  });
});

describe("highlightMacroCode", () => {
  it.each([
    [
      "a comment line, then print(1)",
      "-- c\nprint(1)",
      '<span class="tok-comment">-- c</span>\n<span class="tok-builtin">print</span>(<span class="tok-number">1</span>)',
    ],
    [
      "markup is escaped in and between tokens",
      'x = a<b and "<&>"',
      'x = a&lt;b <span class="tok-keyword">and</span> <span class="tok-string">"&lt;&amp;&gt;"</span>',
    ],
    ["a final line break is doubled", "x\n", "x\n\n"],
    ["an empty text is one line break", "", "\n"],
  ])("%s", (_name, code, html) => {
    expect(highlightMacroCode(code)).toBe(html);
  });
});

describe("highlightRange", () => {
  it.each([
    ["a window of lines inside a block comment", "--[[ a\nb\nc ]] print", 7, 9, '<span class="tok-comment">b\n</span>'],
    ["tokens cut at both ends", 'x = "abc" .. y', 5, 8, '<span class="tok-string">abc</span>'],
    ["the whole text equals the full markup without the tail", "-- c\nprint(1)", 0, 13, ""],
  ])("%s", (_name, code, from, to, want) => {
    const tokens = tokenizeLua(code);
    const html = highlightRange(tokens, from, to);
    if (want === "") expect(html).toBe(highlightMacroCode(code));
    else expect(html).toBe(want);
  });

  it("line starts", () => {
    expect(lineStarts("a\nbc\n")).toEqual([0, 2, 5]);
    expect(lineStarts("")).toEqual([0]);
  });
});

describe("retokenizeLua", () => {
  const base = '-- a\nlocal x = "s" .. [[long\n]] + 0x1F\nprint(x) --[==[ c ]==]\nend';
  it.each<[string, (s: string) => string]>([
    ["typing in an identifier", (s) => s.replace("local x", "local xy")],
    ["a word grows into a keyword", (s) => s.replace("print(x)", "print(en)").replace("en)", "end)")],
    ["opening a block comment above", (s) => "--[[\n" + s],
    ["closing a string", (s) => s.replace('"s"', '"s')],
    ["deleting everything", () => ""],
    ["a number gets a fraction", (s) => s.replace("0x1F", "0x1F.8")],
    ["typing after the last line", (s) => s + " x"],
    ["breaking a long string's end", (s) => s.replace("]]", "]")],
  ])("%s gives the tokens of a full scan", (_name, edit) => {
    const next = edit(base);
    expect(retokenizeLua(base, tokenizeLua(base), next)).toEqual(tokenizeLua(next));
  });

  it("holds over a run of single-character edits", () => {
    let code = base;
    let tokens = tokenizeLua(code);
    for (let i = 0; i < 200; i++) {
      const at = (i * 7919) % (code.length + 1);
      const next =
        i % 3 === 0
          ? code.slice(0, at) + code.slice(at + 1)
          : code.slice(0, at) + "-[]\"'x1 ."[i % 10] + code.slice(at);
      tokens = retokenizeLua(code, tokens, next);
      code = next;
      expect(tokens).toEqual(tokenizeLua(code));
    }
  });
});
