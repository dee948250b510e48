import { describe, expect, it } from "vitest";
import { projectedWaypointCode, readDecimal } from "./waypointCode";

describe("projected waypoint codes", () => {
  it("takes the clock's last two digits and the code without GC", () => {
    expect(projectedWaypointCode("GC1ABCD", 1735000000047, [])).toEqual({ prefix: "P47", code: "P471ABCD" });
    expect(projectedWaypointCode("gc1abcd", 5, [])).toEqual({ prefix: "P05", code: "P051ABCD" });
  });
  it("never replaces a waypoint: a used code moves to the next free digits", () => {
    expect(projectedWaypointCode("GC1ABCD", 47, ["p471abcd", "P481ABCD"])!.code).toBe("P491ABCD");
    expect(projectedWaypointCode("GC1ABCD", 99, ["P991ABCD"])!.code).toBe("P001ABCD");
  });
  it("gives none when all hundred codes are used", () => {
    const all = Array.from({ length: 100 }, (_, i) => `P${String(i).padStart(2, "0")}1ABCD`);
    expect(projectedWaypointCode("GC1ABCD", 12, all)).toBeNull();
  });
  it.each([
    ["150", 150],
    ["1,5", 1.5],
    [" 90.25 ", 90.25],
    ["", Number.NaN],
    ["abc", Number.NaN],
    ["1,2,3", Number.NaN],
  ])("reads %j as %s", (text, n) => {
    expect(readDecimal(text)).toBe(n);
  });
});
