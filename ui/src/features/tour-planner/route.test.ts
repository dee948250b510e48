import { describe, expect, it } from "vitest";
import { haversineKm } from "../../lib/geo";
import { optimizeTourRoute, routeLength, summarizeTour, walkingMinutes } from "./route";
import { formatDuration, moveCode, swapCodes, tourAddMatches, tourFileBaseName, tourOnOpen } from "./tourText";

interface Stop {
  id: string;
  lat: number;
  lon: number;
}
const stop = (id: string, lat: number, lon: number): Stop => ({ id, lat, lon });
const ids = (list: Stop[]) => list.map((s) => s.id).join("");

// Points on a line of longitude 0: latitude in 0.01° steps, about 1.112 km each.
const onLine = (...lats: number[]) => lats.map((lat, i) => stop(String.fromCharCode(65 + i), lat, 0));
const KM = haversineKm(0, 0, 0.01, 0);

describe("summarizeTour", () => {
  it("starts the first leg at the start point and adds a return leg home", () => {
    const [a, b] = onLine(0.01, 0.03);
    const s = summarizeTour([a!, b!], { lat: 0, lon: 0 }, true);
    expect(s.stops[0]!.legKm).toBeCloseTo(KM, 6);
    expect(s.stops[0]!.bearingDeg).toBeCloseTo(0, 6);
    expect(s.stops[1]!.cumulativeKm).toBeCloseTo(3 * KM, 6);
    expect(s.returnLeg!.km).toBeCloseTo(3 * KM, 6);
    expect(s.returnLeg!.bearingDeg).toBeCloseTo(180, 6);
    expect(s.totalKm).toBeCloseTo(6 * KM, 6);
  });
  it.each([
    [onLine(0, 0.02), true, 4 * KM, true], // round trip without start: back to the first stop
    [onLine(0), true, 0, false], // one stop, no start: no return leg
    [onLine(0, 0.02), false, 2 * KM, false],
  ])("without a start point: %#", (stops, roundTrip, total, hasReturn) => {
    const s = summarizeTour(stops, null, roundTrip);
    expect(s.stops[0]!.legKm).toBeNull();
    expect(s.stops[0]!.bearingDeg).toBeNull();
    expect(s.totalKm).toBeCloseTo(total, 6);
    expect(s.returnLeg !== null).toBe(hasReturn);
    expect(routeLength(stops, null, roundTrip)).toBeCloseTo(total, 6);
  });
  it("walks 9 km in 150 minutes", () => {
    expect(walkingMinutes(9)).toBe(150);
    expect(formatDuration(150, "de")).toBe("2 Std. 30 min");
    expect(formatDuration(150, "en")).toBe("2h 30m");
  });
  it.each([
    [0, "de", "< 1 min"],
    [-3, "en", "< 1 min"],
    [1, "de", "1 min"],
    [59, "en", "59 min"],
    [60, "de", "1 Std. 0 min"],
    [61, "en", "1h 1m"],
  ])("duration %s %s → %s", (m, lang, text) => {
    expect(formatDuration(m, lang)).toBe(text);
  });
});

describe("optimizeTourRoute", () => {
  it("leaves two stops as they are", () => {
    const stops = onLine(0.05, 0);
    const r = optimizeTourRoute(stops, { lat: 0, lon: 0 }, false, false);
    expect(ids(r.order)).toBe("AB");
    expect(r.kmSaved).toBe(0);
  });
  it("begins with the stop nearest to home, or keeps the first stop fixed", () => {
    const stops = onLine(0.05, 0.03, 0.01, 0.04);
    const home = { lat: 0, lon: 0 };
    expect(ids(optimizeTourRoute(stops, home, false, false).order)).toBe("CBDA");
    const fixed = optimizeTourRoute(stops, home, false, true);
    expect(fixed.order[0]!.id).toBe("A");
    expect(ids(fixed.order)).toBe("ADBC");
  });
  it("orders three stops by nearest neighbour only, ties to the earlier stop", () => {
    // B and C are equally far from A; B comes first in the list.
    const stops = [stop("A", 0, 0), stop("B", 0.01, 0), stop("C", -0.01, 0)];
    expect(ids(optimizeTourRoute(stops, null, false, false).order)).toBe("ABC");
  });
  it("improves a crossing with 2-opt and reports the saving", () => {
    // A square walked corner to opposite corner: nearest neighbour is fine, a crossed order is not.
    const stops = [
      stop("A", 0, 0),
      stop("B", 0.01, 0.01),
      stop("C", 0, 0.01),
      stop("D", 0.01, 0),
      stop("E", 0.005, -0.02),
    ];
    const r = optimizeTourRoute(stops, null, true, true);
    expect(r.kmAfter).toBeLessThan(r.kmBefore);
    expect(r.kmSaved).toBeCloseTo(r.kmBefore - r.kmAfter, 9);
    expect(r.kmAfter).toBeCloseTo(routeLength(r.order, null, true), 9);
    expect(r.order[0]!.id).toBe("A");
  });
  it("reports no saving when the order is already best, and still returns the order", () => {
    const stops = onLine(0, 0.01, 0.02, 0.03, 0.04);
    const r = optimizeTourRoute(stops, null, false, false);
    expect(ids(r.order)).toBe("ABCDE");
    expect(r.kmSaved).toBeLessThanOrEqual(0.01);
  });
  it("skips 2-opt over 400 stops", () => {
    const stops = Array.from({ length: 401 }, (_, i) => stop(String(i), (i % 2) * 0.01, i * 0.001));
    const r = optimizeTourRoute(stops, null, false, false);
    expect(new Set(r.order.map((s) => s.id)).size).toBe(401);
  });

  const options = [
    [false, false, false],
    [false, true, false],
    [false, false, true],
    [false, true, true],
    [true, false, false],
    [true, true, false],
    [true, false, true],
    [true, true, true],
  ] as const;
  it.each(options)(
    "random stops (start %s, round trip %s, first fixed %s): a permutation, never longer",
    (withStart, roundTrip, fixed) => {
      let seed = 12345;
      const random = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
      for (const n of [3, 4, 5, 12, 60]) {
        const stops = Array.from({ length: n }, (_, i) => stop(String(i), 50 + random() * 0.5, 8 + random() * 0.5));
        const start = withStart ? { lat: 50.25, lon: 8.25 } : null;
        const r = optimizeTourRoute(stops, start, roundTrip, fixed);
        expect([...r.order].map((s) => s.id).sort()).toEqual(stops.map((s) => s.id).sort());
        if (fixed) expect(r.order[0]).toBe(stops[0]);
        expect(r.kmAfter).toBeCloseTo(routeLength(r.order, start, roundTrip), 9);
        expect(r.kmSaved).toBeGreaterThanOrEqual(0);
      }
    },
  );
});

describe("tour texts and list rules", () => {
  it.each([
    ["Harz: Tag 1/2", "Harz__Tag_1_2"],
    ["  a<>b  ", "a_b"],
    ["x  \t y", "x_y"],
    ["", "geocaching_tour"],
    ["   ", "geocaching_tour"],
    ["???", "_"],
  ])("file base name of %j is %j", (name, base) => {
    expect(tourFileBaseName(name)).toBe(base);
  });
  it.each([
    [["A"], ["GC2"], [], [], ["A", "GC2"]],
    [["A"], ["A"], [], [], ["A"]],
    [["A"], ["X", "Y", "X"], [], [], ["X", "Y"]],
    [[], [], ["S1", "S2"], ["F1"], ["S1", "S2"]],
    [[], [], [], Array.from({ length: 60 }, (_, i) => `F${i}`), Array.from({ length: 50 }, (_, i) => `F${i}`)],
    [["A"], [], ["S1"], ["F1"], ["A"]],
  ])("opening %j with %j", (tour, codes, selected, filtered, expected) => {
    expect(tourOnOpen(tour, codes, selected, filtered)).toEqual(expected);
  });
  it("finds up to 12 caches not in the tour by code or name", () => {
    const caches = Array.from({ length: 20 }, (_, i) => ({
      gcCode: `GC${i}`,
      name: i === 3 ? "Alte Mühle" : `Cache ${i}`,
    }));
    expect(tourAddMatches(caches, ["GC1"], "  gc1 ").map((c) => c.gcCode)).toEqual([
      "GC10",
      "GC11",
      "GC12",
      "GC13",
      "GC14",
      "GC15",
      "GC16",
      "GC17",
      "GC18",
      "GC19",
    ]);
    expect(tourAddMatches(caches, [], "MÜHLE").map((c) => c.gcCode)).toEqual(["GC3"]);
    expect(tourAddMatches(caches, [], "cache")).toHaveLength(12);
    expect(tourAddMatches(caches, [], "  ")).toEqual([]);
  });
  it("moves and swaps shown stops around hidden codes", () => {
    expect(moveCode(["A", "gone", "B", "C"], "C", "A")).toEqual(["C", "A", "gone", "B"]);
    expect(swapCodes(["A", "gone", "B"], "A", "B")).toEqual(["B", "gone", "A"]);
  });
});
