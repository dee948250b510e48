import { describe, expect, it } from "vitest";
import {
  buildStackIndex,
  cacheTooltipHtml,
  circleFromDrag,
  clusterBubble,
  foundDateText,
  hasMapPosition,
  markerLook,
  sharedMarkerLooks,
  measureFigures,
  previewRadiusM,
  rectFromDrag,
  spiderfyOffsets,
  stackBadgeLabel,
  stackKey,
  stackOf,
  stackTooltipHtml,
  waypointGetsCircle,
  waypointLabel,
  type MapCache,
} from "./model";

const cache = (over: Partial<MapCache>): MapCache => ({
  gcCode: "GC1",
  name: "N",
  cacheType: "Traditional Cache",
  container: "Small",
  difficulty: 2,
  terrain: 1.5,
  lat: 50,
  lon: 8,
  found: false,
  foundDate: null,
  available: true,
  archived: false,
  owner: "o",
  favoritePoints: 0,
  url: null,
  waypointCount: 0,
  ...over,
});

describe("positions and stacks", () => {
  it.each([
    [50.1, 8.6, true],
    [0, 0, false],
    [0.0000005, -0.0000005, false],
    [0.00001, 0, true],
    [Number.NaN, 8, false],
    [50, Number.POSITIVE_INFINITY, false],
  ])("%s/%s has a map position: %s", (lat, lon, yes) => {
    expect(hasMapPosition({ lat, lon })).toBe(yes);
  });

  it("keys spots by coordinates × 50000, rounded", () => {
    expect(stackKey(50.1, 8.6)).toBe("2505000,430000");
    expect(stackKey(50.100009, 8.600009)).toBe("2505000,430000");
    expect(stackKey(-0.000001, 0)).toBe("0,0");
    expect(stackKey(50.10002, 8.6)).toBe("2505001,430000");
  });

  it("groups caches on one spot in list order and skips those without a position", () => {
    const index = buildStackIndex([
      cache({ gcCode: "B", lat: 50.1, lon: 8.6 }),
      cache({ gcCode: "Z", lat: 0, lon: 0 }),
      cache({ gcCode: "A", lat: 50.1, lon: 8.6 }),
      cache({ gcCode: "C", lat: 51, lon: 8 }),
    ]);
    expect([...index.values()].map((l) => l.map((c) => c.gcCode))).toEqual([["B", "A"], ["C"]]);
  });

  it("groups exactly as the stack key text does, near rounding steps, below zero and far out", () => {
    let seed = 7;
    const next = () => (seed = (seed * 48271) % 2147483647) / 2147483647;
    const values = [0, 0.00001, -0.00001, 0.000009999, 50.1, 50.10001, -33.9, 179.99999, -180, 1341, -1500, 1e7];
    const caches = Array.from({ length: 3000 }, (_, i) => {
      const pick = () => values[Math.floor(next() * values.length)]! + (next() < 0.3 ? next() * 0.00004 : 0);
      return cache({ gcCode: `GC${i}`, lat: pick(), lon: pick() });
    });
    const byText = new Map<string, string[]>();
    for (const c of caches.filter(hasMapPosition)) {
      const key = stackKey(c.lat, c.lon);
      byText.set(key, [...(byText.get(key) ?? []), c.gcCode]);
    }
    const index = buildStackIndex(caches);
    expect([...index.values()].map((l) => l.map((c) => c.gcCode))).toEqual([...byText.values()]);
    for (const c of caches.filter(hasMapPosition))
      expect(index.at(c.lat, c.lon)!.map((x) => x.gcCode)).toEqual(byText.get(stackKey(c.lat, c.lon)));
    // The scan for one cache's stack finds the same.
    for (const c of caches.slice(0, 300))
      expect(stackOf(caches, c).map((x) => x.gcCode)).toEqual(
        hasMapPosition(c) ? byText.get(stackKey(c.lat, c.lon)) : [],
      );
  });

  it.each([
    [2, "2"],
    [99, "99"],
    [100, "99+"],
  ])("badge of %i reads %s", (n, label) => expect(stackBadgeLabel(n)).toBe(label));
});

describe("spiderfyOffsets", () => {
  it("puts up to 8 on a ring, the first straight above, then clockwise", () => {
    const eight = spiderfyOffsets(8);
    for (const p of eight) expect(Math.hypot(p.x, p.y)).toBeCloseTo(42, 9);
    expect(eight[0]!.x).toBeCloseTo(0, 9);
    expect(eight[0]!.y).toBeCloseTo(-42, 9);
    expect(eight[2]!.x).toBeCloseTo(42, 9);
    expect(Math.hypot(spiderfyOffsets(2)[0]!.x, spiderfyOffsets(2)[0]!.y)).toBeCloseTo(30, 9);
  });
  it("puts 9 and more on a spiral starting 26 px above", () => {
    const nine = spiderfyOffsets(9);
    expect(nine[0]!.x).toBeCloseTo(0, 9);
    expect(nine[0]!.y).toBeCloseTo(-26, 9);
    const radii = nine.map((p) => Math.hypot(p.x, p.y));
    for (let i = 1; i < radii.length; i++) expect(radii[i]!).toBeGreaterThan(radii[i - 1]!);
    expect(spiderfyOffsets(0)).toEqual([]);
  });
});

describe("cluster bubbles", () => {
  it.each([
    [2, "sm", 32, "2"],
    [19, "sm", 32, "19"],
    [20, "md", 38, "20"],
    [99, "md", 38, "99"],
    [100, "lg", 44, "100"],
    [999, "lg", 44, "999"],
    [1234, "lg", 44, "1.2k"],
    [15000, "lg", 44, "15.0k"],
  ])("%i → %s %i px %s", (n, cls, size, label) => expect(clusterBubble(n)).toEqual({ cls, size, label }));
});

describe("marker looks", () => {
  it.each([
    [{}, { state: "active", fill: "#10b981", fillOpacity: 1, stroke: "#ffffff", weight: 2, dash: null }],
    [{ found: true }, { state: "active", fillOpacity: 1, stroke: "#fbbf24", weight: 2.5, dash: null }],
    [{ available: false }, { state: "disabled", fillOpacity: 0.9, stroke: "#f59e0b", weight: 2.5, dash: [4, 3] }],
    [
      { available: false, found: true },
      { state: "disabled", stroke: "#fbbf24", dash: [4, 3] },
    ],
    [
      { archived: true, available: false },
      { state: "archived", fill: "#1e293b", fillOpacity: 0.96, stroke: "#ef4444" },
    ],
  ] as [Partial<MapCache>, object][])("%o", (over, look) => {
    expect(markerLook(cache(over))).toMatchObject(look);
  });

  it("shares one look among caches of one type, state and found flag", () => {
    const look = sharedMarkerLooks();
    const kinds: Partial<MapCache>[] = [
      {},
      { found: true },
      { available: false },
      { archived: true, available: false },
      { cacheType: "Multi-cache" },
    ];
    const first = kinds.map((k) => look(cache(k)));
    kinds.forEach((k, i) => {
      expect(look(cache({ ...k, gcCode: "GCOTHER" }))).toBe(first[i]);
      expect(first[i]).toEqual(markerLook(cache(k)));
    });
    expect(new Set(first).size).toBe(kinds.length);
  });
});

describe("texts", () => {
  it("escapes every value of a tooltip", () => {
    const html = cacheTooltipHtml(cache({ gcCode: "<b>", name: '"&<x>', difficulty: 2, terrain: 3.5 }));
    expect(html).toBe('<b>&lt;b&gt;</b> · &quot;&amp;&lt;x&gt; <span class="map-tip-dt">(2.0/3.5)</span>');
    const stack = stackTooltipHtml(
      Array.from({ length: 8 }, (_, i) => cache({ gcCode: `GC${i}`, name: `<i>${i}` })),
      { header: (n) => `${n} Caches`, more: (n) => `… und ${n} weitere`, hint: "Klicken" },
    );
    expect(stack).not.toContain("<i>");
    expect(stack).toContain("… und 2 weitere");
    expect(stack.match(/<b>GC/g)).toHaveLength(6);
  });
  it.each([
    ["2024-05-01", "2024-05-01"],
    ["2024-05-01T10:20:30Z", "2024-05-01 10:20:30"],
    ["2024-05-01T10:20:30z", "2024-05-01 10:20:30"],
    ["2024-05-01T10:20:30+02:00", "2024-05-01 10:20:30"],
    ["2024-05-01T10:20:30-0530", "2024-05-01 10:20:30"],
    [null, "–"],
  ])("found date %s → %s", (value, text) => expect(foundDateText(value)).toBe(text));
  it.each([
    ["", "WP"],
    ["pk", "PK"],
    ["S12", "S1"],
  ])("waypoint prefix %j is labelled %s", (prefix, label) => expect(waypointLabel(prefix)).toBe(label));
  it.each([
    ["Parking Area", false],
    ["Trailhead", false],
    ["Reference Point", false],
    ["Physical Stage", true],
    ["Final Location", true],
  ])("waypoint type %s gets a circle: %s", (type, yes) => expect(waypointGetsCircle(type)).toBe(yes));
});

describe("drawn shapes and measuring", () => {
  it("takes a rectangle above 0.0001° in either direction", () => {
    expect(rectFromDrag({ lat: 50, lon: 8 }, { lat: 50.00005, lon: 8.00005 })).toBeNull();
    expect(rectFromDrag({ lat: 50.2, lon: 8 }, { lat: 50, lon: 8.00005 })).toEqual({
      kind: "rect",
      south: 50,
      west: 8,
      north: 50.2,
      east: 8.00005,
    });
  });
  it("takes a circle above 20 m; the preview is at least 25 m", () => {
    const c = { lat: 50, lon: 8 };
    const at = (m: number) => ({ lat: 50, lon: 8 + m / (111195.08 * Math.cos((50 * Math.PI) / 180)) });
    expect(circleFromDrag(c, at(15))).toBeNull();
    expect(previewRadiusM(c, at(15))).toBe(25);
    const area = circleFromDrag(c, at(30));
    expect(area && area.kind === "circle" && area.radiusKm).toBeCloseTo(0.03, 4);
    expect(previewRadiusM(c, at(30))).toBeCloseTo(30, 1);
  });
  it("sums the legs and measures the direct line", () => {
    expect(measureFigures([{ lat: 50, lon: 8 }])).toBeNull();
    const f = measureFigures([
      { lat: 0, lon: 0 },
      { lat: 0, lon: 1 },
      { lat: 1, lon: 1 },
    ])!;
    expect(f.legs).toHaveLength(2);
    expect(f.legs[0]!.bearing).toBeCloseTo(90, 6);
    expect(f.legs[1]!.bearing).toBeCloseTo(0, 6);
    expect(f.legs[0]!.mid).toEqual({ lat: 0, lon: 0.5 });
    expect(f.totalKm).toBeCloseTo(f.legs[0]!.km + f.legs[1]!.km, 9);
    expect(f.directKm).toBeLessThan(f.totalKm);
    expect(f.bearing).toBeCloseTo(45, 0);
  });
});
