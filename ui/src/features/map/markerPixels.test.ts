import { describe, expect, it } from "vitest";
import { PixelBuffer, spriteFromRgba, type Sprite } from "./markerPixels";

type Rgba = [number, number, number, number];

// A square sprite of `size` from a function of the pixel position (straight alpha).
function sprite(size: number, at: (x: number, y: number) => Rgba): { sprite: Sprite; rgba: Uint8ClampedArray } {
  const rgba = new Uint8ClampedArray(size * size * 4);
  for (let y = 0; y < size; y++) for (let x = 0; x < size; x++) rgba.set(at(x, y), (y * size + x) * 4);
  return { sprite: spriteFromRgba(rgba, size), rgba };
}

// Source over in drawing order with real numbers: what a canvas does with drawImage.
function reference(
  width: number,
  height: number,
  draws: { rgba: Uint8ClampedArray; size: number; x: number; y: number }[],
  clip: [number, number, number, number] = [0, 0, width, height],
): Float64Array {
  const out = new Float64Array(width * height * 4);
  for (const d of draws)
    for (let y = 0; y < d.size; y++)
      for (let x = 0; x < d.size; x++) {
        const X = d.x + x;
        const Y = d.y + y;
        if (X < clip[0] || Y < clip[1] || X >= clip[2] || Y >= clip[3]) continue;
        const s = (y * d.size + x) * 4;
        const o = (Y * width + X) * 4;
        const sa = d.rgba[s + 3]! / 255;
        const da = out[o + 3]!;
        const a = sa + da * (1 - sa);
        for (let c = 0; c < 3; c++) out[o + c] = a === 0 ? 0 : (d.rgba[s + c]! * sa + out[o + c]! * da * (1 - sa)) / a;
        out[o + 3] = a;
      }
  return out;
}

function bytes(buf: PixelBuffer): Uint8Array {
  return new Uint8Array(buf.pixels.buffer);
}

function maxDifference(buf: PixelBuffer, ref: Float64Array): number {
  const b = bytes(buf);
  let worst = 0;
  for (let i = 0; i < ref.length; i += 4) {
    const a = ref[i + 3]! * 255;
    worst = Math.max(worst, Math.abs(b[i + 3]! - a));
    // Colour only counts where something shows.
    if (a >= 8) for (let c = 0; c < 3; c++) worst = Math.max(worst, Math.abs(b[i + c]! - ref[i + c]!));
  }
  return worst;
}

// A disc like a marker: a dark translucent backdrop with a coloured opaque centre and soft edges.
const disc = (colour: [number, number, number]) =>
  sprite(12, (x, y) => {
    const d = Math.hypot(x - 5.5, y - 5.5);
    if (d > 6) return [0, 0, 0, 0];
    if (d > 5) return [15, 23, 42, Math.round(235 * (6 - d))];
    if (d > 3.5) return [15, 23, 42, 235];
    return [...colour, 255];
  });

describe("marker pixel buffer", () => {
  it("draws overlapping sprites front to back as source over in drawing order would", () => {
    const red = disc([239, 68, 68]);
    const green = disc([16, 185, 129]);
    const half = sprite(8, () => [56, 189, 248, 128]);
    const draws = [
      { ...red, size: 12, x: 2, y: 3 },
      { ...green, size: 12, x: 6, y: 5 },
      { ...half, size: 8, x: 4, y: 4 },
      { ...half, size: 8, x: 7, y: 6 },
      { ...red, size: 12, x: 9, y: 9 },
    ];
    const buf = new PixelBuffer(24, 22);
    for (const d of [...draws].reverse()) buf.under(d.sprite, d.x, d.y, 0, 0, 24, 22);
    buf.straighten(0, 0, 24, 22);
    expect(maxDifference(buf, reference(24, 22, draws))).toBeLessThanOrEqual(3);
  });

  it("touches nothing outside the clip, and two clips make up the whole", () => {
    const red = disc([239, 68, 68]);
    const draws = [
      { ...red, size: 12, x: -3, y: 2 },
      { ...red, size: 12, x: 5, y: 6 },
    ];
    const clipped = new PixelBuffer(16, 16);
    for (const d of [...draws].reverse()) clipped.under(d.sprite, d.x, d.y, 4, 0, 16, 9);
    clipped.straighten(0, 0, 16, 16);
    expect(maxDifference(clipped, reference(16, 16, draws, [4, 0, 16, 9]))).toBeLessThanOrEqual(3);

    // The rest of the plane drawn after it gives the same pixels as one pass over all.
    const whole = new PixelBuffer(16, 16);
    for (const [cx0, cy0, cx1, cy1] of [
      [0, 0, 16, 9],
      [0, 9, 16, 16],
    ])
      for (const d of [...draws].reverse()) whole.under(d.sprite, d.x, d.y, cx0!, cy0!, cx1!, cy1!);
    whole.straighten(0, 0, 16, 16);
    expect(maxDifference(whole, reference(16, 16, draws))).toBeLessThanOrEqual(3);
  });

  it("skips a sprite under opaque blocks and still draws one that shows at an edge", () => {
    const wall = sprite(16, () => [255, 255, 255, 255]);
    const red = disc([239, 68, 68]);
    const buf = new PixelBuffer(24, 16);
    buf.under(wall.sprite, 0, 0, 0, 0, 24, 16);
    const before = Uint32Array.from(buf.pixels);
    buf.under(red.sprite, 2, 2, 0, 0, 24, 16);
    expect(buf.pixels).toEqual(before);
    // Half of this one lies beside the wall.
    buf.under(red.sprite, 10, 2, 0, 0, 24, 16);
    buf.straighten(0, 0, 24, 16);
    const draws = [
      { ...red, size: 12, x: 10, y: 2 },
      { ...wall, size: 16, x: 0, y: 0 },
    ];
    expect(maxDifference(buf, reference(24, 16, draws))).toBeLessThanOrEqual(3);
  });

  it("keeps the straight colour of a translucent sprite on an empty buffer", () => {
    const faint = sprite(4, () => [200, 100, 50, 40]);
    const buf = new PixelBuffer(4, 4);
    buf.under(faint.sprite, 0, 0, 0, 0, 4, 4);
    buf.straighten(0, 0, 4, 4);
    const [r, g, b, a] = bytes(buf);
    expect(a).toBe(40);
    expect(Math.abs(r! - 200)).toBeLessThanOrEqual(4);
    expect(Math.abs(g! - 100)).toBeLessThanOrEqual(4);
    expect(Math.abs(b! - 50)).toBeLessThanOrEqual(4);
  });
});
