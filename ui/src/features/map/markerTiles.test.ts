import { describe, expect, it } from "vitest";
import { PixelBuffer, spriteFromRgba, type Sprite } from "./markerPixels";
import { MarkerList } from "./markerList";
import { SPRITE_CSS } from "./markerSprites";
import { TILE_CSS, TileIndex, anyVisible, bmpBlob, drawTile } from "./markerTiles";
import type { MarkerLook } from "./model";

const look = (fill: string): MarkerLook => ({
  state: "active",
  fill,
  fillOpacity: 1,
  stroke: "#fff",
  weight: 2,
  dash: null,
  typeColor: fill,
});

// Geographic position of a world pixel at a zoom (the inverse of the map's Web Mercator projection).
function latLonOf(x: number, y: number, zoom: number): [number, number] {
  const scale = TILE_CSS * 2 ** zoom;
  const lon = (x / scale) * 360 - 180;
  const lat = (Math.atan(Math.sinh(Math.PI * (1 - (2 * y) / scale))) * 180) / Math.PI;
  return [lat, lon];
}

function listAt(zoom: number, points: [number, number, number][]): MarkerList {
  const looks = [look("#f00"), look("#0f0")];
  const list = new MarkerList(points.length);
  for (const [x, y, s] of points) list.add(...latLonOf(x, y, zoom), looks[s]!);
  return list;
}

// An opaque square sprite whose pixel (x, y) holds x in red, y in green and `tag` in blue.
function tagged(tag: number): Sprite {
  const size = SPRITE_CSS;
  const rgba = new Uint8ClampedArray(size * size * 4);
  for (let y = 0; y < size; y++) for (let x = 0; x < size; x++) rgba.set([x, y, tag, 255], (y * size + x) * 4);
  return spriteFromRgba(rgba, size);
}

const SPRITES = [tagged(1), tagged(2)];

function pixel(buf: PixelBuffer, x: number, y: number): number[] {
  const p = buf.pixels[y * buf.width + x]!;
  return [p & 255, (p >>> 8) & 255, (p >>> 16) & 255, p >>> 24];
}

describe("TileIndex", () => {
  const zoom = 3;
  it.each([
    { what: "inside one tile", x: 300, y: 600, touching: [[1, 2]], own: [1, 2] },
    {
      what: "near a vertical edge",
      x: 510,
      y: 600,
      touching: [
        [1, 2],
        [2, 2],
      ],
      own: [1, 2],
    },
    {
      what: "near a corner",
      x: 514,
      y: 765,
      touching: [
        [1, 2],
        [2, 2],
        [1, 3],
        [2, 3],
      ],
      own: [2, 2],
    },
    { what: "at the world's left edge", x: 3, y: 600, touching: [[0, 2]], own: [0, 2] },
  ])("puts a marker $what in every tile its sprite touches, centred in one", ({ x, y, touching, own }) => {
    const index = new TileIndex(listAt(zoom, [[x, y, 0]]), zoom);
    const side = 2 ** zoom;
    const found: number[][] = [];
    let owners = 0;
    for (let ty = 0; ty < side; ty++)
      for (let tx = 0; tx < side; tx++) {
        if (index.markersTouching(tx, ty).length > 0) found.push([tx, ty]);
        owners += index.markersCentredIn(tx, ty);
        if (index.markersCentredIn(tx, ty) > 0) expect([tx, ty]).toEqual(own);
      }
    expect(found.sort()).toEqual(touching.sort());
    expect(owners).toBe(1);
  });
});

describe("drawTile", () => {
  const zoom = 4;
  it("draws a marker across a tile edge in both tiles, each pixel where the sprite has it", () => {
    // centre 5 px left of the edge between tiles 3 and 4 of row 5
    const list = listAt(zoom, [[4 * TILE_CSS - 5, 5 * TILE_CSS + 100, 0]]);
    const index = new TileIndex(list, zoom);
    const half = SPRITE_CSS / 2;
    for (const [tx, left] of [
      [3, TILE_CSS - 5 - half],
      [4, -5 - half],
    ] as const) {
      const buf = new PixelBuffer(TILE_CSS, TILE_CSS);
      expect(drawTile(buf, list, index, SPRITES, tx, 5, 1)).toBe(1);
      for (let sx = 0; sx < SPRITE_CSS; sx++) {
        const x = left + sx;
        if (x < 0 || x >= TILE_CSS) continue;
        expect(pixel(buf, x, 100 - half + 3)).toEqual([sx, 3, 1, 255]);
      }
      expect(pixel(buf, tx === 3 ? left - 1 : left + SPRITE_CSS, 100)).toEqual([0, 0, 0, 0]);
    }
  });

  it("puts later markers on top, and clears what the buffer held before", () => {
    const base: [number, number] = [2 * TILE_CSS + 50, 7 * TILE_CSS + 50];
    const list = listAt(zoom, [
      [...base, 0],
      [base[0] + 6, base[1], 1],
    ]);
    const index = new TileIndex(list, zoom);
    const buf = new PixelBuffer(TILE_CSS, TILE_CSS);
    buf.pixels.fill(0xffffffff);
    expect(drawTile(buf, list, index, SPRITES, 2, 7, 1)).toBe(2);
    // the overlap shows the second marker's pixels, the first one's left part its own
    expect(pixel(buf, 50, 50)).toEqual([5, 11, 2, 255]);
    expect(pixel(buf, 40, 50)).toEqual([1, 11, 1, 255]);
    expect(pixel(buf, 10, 10)).toEqual([0, 0, 0, 0]);
    expect(drawTile(buf, list, index, SPRITES, 3, 7, 1)).toBe(0);
    expect(anyVisible(buf.pixels)).toBe(false);
  });

  it("drawn in steps past their deadline, a tile comes out as drawn in one go", () => {
    const points: [number, number, number][] = [];
    for (let i = 0; i < 700; i++)
      points.push([6 * TILE_CSS + ((i * 37) % 256), 3 * TILE_CSS + ((i * 91) % 256), i % 2]);
    const list = listAt(zoom, points);
    const index = new TileIndex(list, zoom);
    const whole = new PixelBuffer(TILE_CSS, TILE_CSS);
    expect(drawTile(whole, list, index, SPRITES, 6, 3, 1)).toBe(700);
    const stepped = new PixelBuffer(TILE_CSS, TILE_CSS);
    const steps: number[] = [];
    for (let done = 0; done < 700;) {
      done = drawTile(stepped, list, index, SPRITES, 6, 3, 1, done, -Infinity);
      steps.push(done);
    }
    expect(steps).toEqual([255, 511, 700]);
    const differing = stepped.pixels.filter((p, i) => p !== whole.pixels[i]).length;
    expect(differing).toBe(0);
    expect(anyVisible(whole.pixels)).toBe(true);
  });

  it("places sprites in device pixels at a ratio of 2", () => {
    const list = listAt(zoom, [[5 * TILE_CSS + 20, 2 * TILE_CSS + 30, 0]]);
    const index = new TileIndex(list, zoom);
    const sprite = spriteFromRgba(new Uint8ClampedArray(44 * 44 * 4).fill(255), 44);
    const buf = new PixelBuffer(2 * TILE_CSS, 2 * TILE_CSS);
    drawTile(buf, list, index, [sprite, sprite], 5, 2, 2);
    // the 44 device pixels of the sprite start at (20 − 11) · 2 and (30 − 11) · 2
    expect(pixel(buf, 18, 38)[3]).toBe(255);
    expect(pixel(buf, 61, 81)[3]).toBe(255);
    expect(pixel(buf, 17, 38)[3]).toBe(0);
    expect(pixel(buf, 62, 81)[3]).toBe(0);
  });
});

describe("bmpBlob", () => {
  it("writes a top-down 32-bit BMP whose masks read the pixels in ImageData order", async () => {
    const pixels = new Uint32Array(3 * 2);
    pixels.set([0x80112233, 0xff000000, 0, 0x01020304, 0x7f7f7f7f, 0xffffffff]);
    const blob = bmpBlob(3, 2, pixels);
    expect(blob.type).toBe("image/bmp");
    const read = new FileReader();
    const loaded = new Promise((ok) => (read.onload = ok));
    read.readAsArrayBuffer(blob);
    await loaded;
    const bytes = new DataView(read.result as ArrayBuffer);
    expect(bytes.byteLength).toBe(122 + 24);
    expect(String.fromCharCode(bytes.getUint8(0), bytes.getUint8(1))).toBe("BM");
    expect(bytes.getUint32(2, true)).toBe(122 + 24);
    expect(bytes.getUint32(10, true)).toBe(122);
    expect(bytes.getInt32(18, true)).toBe(3);
    expect(bytes.getInt32(22, true)).toBe(-2);
    expect(bytes.getUint16(28, true)).toBe(32);
    expect(bytes.getUint32(30, true)).toBe(3);
    expect([54, 58, 62, 66].map((o) => bytes.getUint32(o, true))).toEqual([0xff, 0xff00, 0xff0000, 0xff000000]);
    for (let i = 0; i < pixels.length; i++) expect(bytes.getUint32(122 + i * 4, true)).toBe(pixels[i]);
  });
});
