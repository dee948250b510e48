import { describe, expect, it } from "vitest";
import { extractGcCodes, splitCodes } from "./extract";

describe("extractGcCodes", () => {
  it.each([
    ["GC12AB, gc12ab; see GC-Tour at GC123456789 and GCXY1", ["GC12AB", "GCXY1"]],
    ["https://coord.info/GC7FA4", ["GC7FA4"]],
    ["https://www.geocaching.com/geocache/GC1A2B3_am-waldrand", ["GC1A2B3"]],
    ["GC12345678 GC1 GC", ["GC12345678", "GC1"]],
    ["gcäb GCÄB1 xGC12 GC12x", ["GC12X"]],
    ["GC1\nGC2\tGC1\r\nGC3", ["GC1", "GC2", "GC3"]],
    ["", []],
    ["TB123 GL45 PK1", []],
  ])("%j", (text, codes) => {
    expect(extractGcCodes(text)).toEqual(codes);
  });
});

describe("splitCodes", () => {
  it("keeps the new codes in order and counts the known ones", () => {
    expect(splitCodes(["GC1", "GC2", "GC3"], new Set(["GC2"]))).toEqual({ fresh: ["GC1", "GC3"], known: 1 });
  });
});
