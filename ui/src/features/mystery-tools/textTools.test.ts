import { describe, expect, it } from "vitest";
import {
  atbash,
  caesarShift,
  digitalRoot,
  digitSum,
  isMorseText,
  letterValueSums,
  morseDecode,
  morseEncode,
  reverseText,
} from "./textTools";

describe("letter values", () => {
  it.each([
    ["Ärger", "standard", 75],
    ["Ärger", "expand", 54],
    ["ß", "standard", 30],
    ["ß", "expand", 38],
    ["ẞ", "standard", 30],
    ["abc XYZ", "standard", 1 + 2 + 3 + 24 + 25 + 26],
    ["é1!", "standard", 0],
  ] as const)("%s (%s) has BWW %s", (text, mode, bww) => {
    expect(letterValueSums(text, mode).bww).toBe(bww);
  });
  it("counts reverse values, digits, letters, characters and words", () => {
    const r = letterValueSums("  Az 19 Ü ", "standard");
    expect(r.reverseBww).toBe(26 + 1 + 29);
    expect(r.bww).toBe(1 + 26 + 29);
    expect(r.digitSum).toBe(10);
    expect(r.letterCount).toBe(3);
    expect(r.charCount).toBe(10);
    expect(r.wordCount).toBe(3);
    expect(r.crossSum).toBe(11);
    expect(r.iterCrossSum).toBe(2);
    expect(letterValueSums("   ", "standard").wordCount).toBe(0);
    expect(letterValueSums("😀", "standard").charCount).toBe(1);
  });
  it.each([
    [0, 0, 0],
    [9, 9, 9],
    [75, 12, 3],
    [-987.6, 24, 6],
    [99999999, 72, 9],
  ])("digit sum and root of %s", (n, sum, root) => {
    expect(digitSum(n)).toBe(sum);
    expect(digitalRoot(Math.abs(Math.trunc(n)))).toBe(root);
  });
});

describe("Morse", () => {
  it.each([
    [".... .- .-.. .-.. --- / .-- . .-.. -", "HALLO WELT"],
    [".... .. ...   -.. ..", "HIS DI"],
    ["···· ·–", "HA"],
    ["...... .-", "?A"],
    ["", ""],
  ])("decodes %j as %j", (code, text) => {
    expect(morseDecode(code)).toBe(text);
  });
  it.each([
    ["SOS", "... --- ..."],
    ["SOS 1", "... --- ... / .----"],
    ["sos", "... --- ..."],
    ["Äh?", ".-.- .... ..--.."],
    ["a#", ".- #"],
  ])("encodes %j as %j", (text, code) => {
    expect(morseEncode(text)).toBe(code);
  });
  it.each([
    [".- / -...", true],
    ["  ·– ", false], // only an ASCII dot or hyphen marks Morse
    ["· . / _", true],
    ["/ / _", false],
    ["___", false],
    ["abc", false],
    ["", false],
  ])("%j is Morse: %s", (text, yes) => {
    expect(isMorseText(text)).toBe(yes);
  });
});

describe("ciphers", () => {
  it.each([
    ["Hello, World!", 3, "Khoor, Zruog!"],
    ["abc", -1, "zab"],
    ["xyz", 29, "abc"],
    ["Ä1", 5, "Ä1"],
  ])("Caesar %j by %s", (text, n, out) => {
    expect(caesarShift(text, n)).toBe(out);
  });
  it("mirrors letters with Atbash and reverses by code points", () => {
    expect(atbash("Abc xyZ!")).toBe("Zyx cbA!");
    expect(reverseText("ab😀c")).toBe("c😀ba");
  });
});
