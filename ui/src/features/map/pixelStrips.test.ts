import { describe, expect, it } from "vitest";
import { MIN_ROWS, PixelStrips, type Rect } from "./pixelStrips";

// A canvas whose copies take `msPerPixel` on a clock of its own, and what it was given.
function fakeCanvas(msPerPixel: number) {
  const clock = { now: 0 };
  const puts: Rect[] = [];
  const strips = new PixelStrips(
    (x0, y0, x1, y1) => {
      puts.push([x0, y0, x1, y1]);
      clock.now += (x1 - x0) * (y1 - y0) * msPerPixel;
    },
    () => clock.now,
  );
  return { clock, puts, strips };
}

// Runs steps of `sliceMs` until done; answers each step's duration.
function runAll(f: ReturnType<typeof fakeCanvas>, sliceMs: number): number[] {
  const steps: number[] = [];
  for (let guard = 0; guard < 100000; guard++) {
    const start = f.clock.now;
    const done = f.strips.step(start + sliceMs);
    steps.push(f.clock.now - start);
    if (done) return steps;
  }
  throw new Error("never done");
}

describe("PixelStrips", () => {
  it.each([
    { what: "a fast canvas", rects: [[0, 0, 300, 200]] as Rect[], msPerPixel: 1e-5 },
    { what: "a slow canvas", rects: [[0, 0, 300, 200]] as Rect[], msPerPixel: 2e-3 },
    {
      what: "the margin's four bands",
      rects: [
        [0, 0, 400, 50],
        [0, 250, 400, 300],
        [0, 50, 100, 250],
        [300, 50, 400, 250],
      ] as Rect[],
      msPerPixel: 4e-4,
    },
  ])("puts every pixel of $what exactly once, in whole rows of each rectangle", ({ rects, msPerPixel }) => {
    const f = fakeCanvas(msPerPixel);
    f.strips.reset(rects);
    runAll(f, 6);
    const seen = new Map<string, number>();
    for (const [x0, y0, x1, y1] of f.puts) {
      const owner = rects.find((r) => r[0] === x0 && r[2] === x1 && y0 >= r[1] && y1 <= r[3]);
      expect(owner, `strip ${[x0, y0, x1, y1].join(",")} lies in one rectangle, full width`).toBeDefined();
      for (let y = y0; y < y1; y++)
        for (let x = x0; x < x1; x += 50) seen.set(`${x},${y}`, (seen.get(`${x},${y}`) ?? 0) + 1);
    }
    let expected = 0;
    for (const [x0, y0, x1, y1] of rects) expected += (y1 - y0) * Math.ceil((x1 - x0) / 50);
    expect(seen.size).toBe(expected);
    expect([...seen.values()].every((n) => n === 1)).toBe(true);
  });

  it("learns the canvas's rate: after the first steps each step stays within its slice and one least strip", () => {
    const msPerPixel = 5e-4;
    const f = fakeCanvas(msPerPixel);
    f.strips.reset([[0, 0, 1000, 2000]]);
    const steps = runAll(f, 6);
    const leastStrip = 1000 * MIN_ROWS * msPerPixel;
    expect(steps.length).toBeGreaterThan(50);
    for (const ms of steps.slice(2, -1)) expect(ms).toBeLessThanOrEqual(6 + leastStrip);
    // and the slices are used, not crumbs of them
    const mid = steps.slice(2, -1).sort((a, b) => a - b);
    expect(mid[mid.length >> 1]).toBeGreaterThan(3);
  });

  it("goes on one least strip a step when even that is past the slice", () => {
    const f = fakeCanvas(1);
    f.strips.reset([[0, 0, 10, 3 * MIN_ROWS]]);
    expect(f.strips.step(0)).toBe(false);
    expect(f.strips.step(f.clock.now)).toBe(false);
    expect(f.strips.step(f.clock.now)).toBe(true);
    expect(f.puts).toEqual([
      [0, 0, 10, MIN_ROWS],
      [0, MIN_ROWS, 10, 2 * MIN_ROWS],
      [0, 2 * MIN_ROWS, 10, 3 * MIN_ROWS],
    ]);
  });

  it("skips empty rectangles and starts over on a reset", () => {
    const f = fakeCanvas(0);
    f.strips.reset([
      [5, 5, 5, 9],
      [0, 3, 4, 3],
    ]);
    expect(f.strips.done).toBe(true);
    expect(f.strips.step(10)).toBe(true);
    f.strips.reset([[0, 0, 4, 100]]);
    f.strips.step(-1);
    f.strips.reset([[0, 0, 2, 2]]);
    expect(f.strips.step(10)).toBe(true);
    expect(f.puts.at(-1)).toEqual([0, 0, 2, 2]);
  });
});
