import { describe, expect, it } from "vitest";
import { CanvasListBuilder, StackBuilder } from "./canvasList";
import { buildStackIndex, type MapCache } from "./model";
import { inSlices, SLICE_MS } from "./slices";

const cache = (i: number, over: Partial<MapCache> = {}): MapCache => ({
  gcCode: `GC${i}`,
  name: "N",
  cacheType: ["Traditional Cache", "Multi-cache", "Unknown Cache"][i % 3]!,
  container: "Small",
  difficulty: 2,
  terrain: 1.5,
  lat: 47 + (i % 97) * 0.05,
  lon: 6 + (i % 89) * 0.07 * (i % 2),
  found: i % 5 === 0,
  foundDate: null,
  available: i % 7 !== 0,
  archived: i % 11 === 0,
  owner: "O",
  favoritePoints: 0,
  url: null,
  waypointCount: 0,
  ...over,
});

// A list with caches at 0/0 and without coordinates among them, and stacks (the positions repeat).
const CACHES = Array.from({ length: 3000 }, (_, i) =>
  i % 13 === 0 ? cache(i, { lat: 0, lon: 0 }) : i % 17 === 0 ? cache(i, { lat: Number.NaN }) : cache(i),
);

const codes = (list: readonly MapCache[]) => list.map((c) => c.gcCode);

describe("CanvasListBuilder", () => {
  it("puts the positioned archived and disabled caches first, then the active ones, each in list order", () => {
    const built = new CanvasListBuilder(CACHES);
    expect(built.step()).toBe(true);
    const placed = CACHES.filter((c) => c.lat !== 0 && Number.isFinite(c.lat));
    const inactive = placed.filter((c) => c.archived || !c.available);
    const active = placed.filter((c) => !c.archived && c.available);
    expect(inactive.length).toBeGreaterThan(100);
    expect(codes(built.items)).toEqual(codes([...inactive, ...active]));
    expect(built.list.length).toBe(built.items.length);
    // One look per type and state, shared by the markers that have it.
    expect(built.list.looks.length).toBeLessThanOrEqual(3 * 8);
    expect(new Set(built.list.spriteOf.subarray(0, built.list.length)).size).toBe(built.list.looks.length);
  });

  it("builds the same list in slices as at once, however often the deadline passes", () => {
    const whole = new CanvasListBuilder(CACHES);
    whole.step();
    const sliced = new CanvasListBuilder(CACHES);
    let steps = 1;
    while (!sliced.step(-Infinity)) steps++;
    expect(steps).toBeGreaterThan(10);
    expect(codes(sliced.items)).toEqual(codes(whole.items));
    const n = whole.list.length;
    expect(sliced.list.length).toBe(n);
    expect([...sliced.list.wx.subarray(0, n)]).toEqual([...whole.list.wx.subarray(0, n)]);
    expect([...sliced.list.wy.subarray(0, n)]).toEqual([...whole.list.wy.subarray(0, n)]);
    expect([...sliced.list.spriteOf.subarray(0, n)]).toEqual([...whole.list.spriteOf.subarray(0, n)]);
    expect(sliced.list.lookKeys).toEqual(whole.list.lookKeys);
  });
});

describe("StackBuilder", () => {
  it("groups in slices as the index built at once does", () => {
    const sliced = new StackBuilder(CACHES);
    while (!sliced.step(-Infinity));
    const whole = buildStackIndex(CACHES);
    expect([...sliced.index.values()].map(codes)).toEqual([...whole.values()].map(codes));
    expect([...whole.values()].some((l) => l.length > 1)).toBe(true);
  });
});

describe("inSlices", () => {
  it("calls the step in tasks of their own until it is done, then the end once", async () => {
    const seen: string[] = [];
    const slices: { deadline: number; entered: number }[] = [];
    let left = 3;
    let ended!: () => void;
    const end = new Promise<void>((ok) => (ended = ok));
    inSlices(
      (deadline) => {
        slices.push({ deadline, entered: performance.now() });
        seen.push("step");
        return --left === 0;
      },
      () => {
        seen.push("done");
        ended();
      },
    );
    // nothing runs in the caller's task
    expect(seen).toEqual([]);
    await end;
    expect(seen).toEqual(["step", "step", "step", "done"]);
    // Each deadline lies a slice after its task began (checked here, not inside the task, where a
    // failed expectation would be an uncaught error and the end would never come).
    for (const { deadline, entered } of slices) expect(deadline - SLICE_MS).toBeLessThanOrEqual(entered + 0.001);
    for (let i = 1; i < slices.length; ++i) expect(slices[i].deadline).toBeGreaterThan(slices[i - 1].deadline);
  });

  it("runs no further step and no end once stopped", async () => {
    let steps = 0;
    let done = false;
    const stop = inSlices(
      () => {
        steps++;
        if (steps === 2) stop();
        return false;
      },
      () => (done = true),
    );
    // A later job's end shows that the stopped one had its chances to run.
    await new Promise<void>((ok) => inSlices(() => true, ok));
    await new Promise<void>((ok) => inSlices(() => true, ok));
    expect(steps).toBe(2);
    expect(done).toBe(false);
  });
});
