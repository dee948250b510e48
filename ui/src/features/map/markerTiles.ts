// The markers of one map tile as an image: which markers touch a tile (an index per zoom), their sprites
// drawn into the tile's pixels, and the pixels as an uncompressed BMP the page can show as a background.
import { PixelBuffer, type Sprite } from "./markerPixels";
import type { MarkerList } from "./markerList";
import { SPRITE_CSS } from "./markerSprites";

export const TILE_CSS = 256;

// For one zoom: the markers touching each tile (in drawing order) and the count of markers whose centre lies
// in it.
export class TileIndex {
  private readonly touching = new Map<number, number[]>();
  private readonly own = new Map<number, number>();
  readonly side: number;

  constructor(
    list: MarkerList,
    readonly zoom: number,
  ) {
    this.side = 2 ** zoom;
    const scale = TILE_CSS * this.side;
    const half = SPRITE_CSS / 2;
    const last = this.side - 1;
    const { wx, wy, length: n } = list;
    for (let i = 0; i < n; i++) {
      const x = wx[i]! * scale;
      const y = wy[i]! * scale;
      const own = this.key(Math.min(last, Math.floor(x / TILE_CSS)), Math.min(last, Math.floor(y / TILE_CSS)));
      this.own.set(own, (this.own.get(own) ?? 0) + 1);
      const tx0 = Math.max(0, Math.floor((x - half) / TILE_CSS));
      const tx1 = Math.min(last, Math.floor((x + half) / TILE_CSS));
      const ty0 = Math.max(0, Math.floor((y - half) / TILE_CSS));
      const ty1 = Math.min(last, Math.floor((y + half) / TILE_CSS));
      for (let ty = ty0; ty <= ty1; ty++)
        for (let tx = tx0; tx <= tx1; tx++) {
          const k = this.key(tx, ty);
          const at = this.touching.get(k);
          if (at) at.push(i);
          else this.touching.set(k, [i]);
        }
    }
  }

  private key(tx: number, ty: number): number {
    return ty * this.side + tx;
  }

  markersTouching(tx: number, ty: number): readonly number[] {
    return this.touching.get(this.key(tx, ty)) ?? [];
  }

  markersCentredIn(tx: number, ty: number): number {
    return this.own.get(this.key(tx, ty)) ?? 0;
  }
}

// Draws the markers touching tile (tx, ty) into `buffer` (its side is the tile's in device pixels), topmost
// first, from the `from`-th from the top on (the buffer is cleared when that is the first), until all are
// drawn or the deadline has passed; answers how many are drawn then (all of them: the tile is done).
export function drawTile(
  buffer: PixelBuffer,
  list: MarkerList,
  index: TileIndex,
  sprites: readonly Sprite[],
  tx: number,
  ty: number,
  dpr: number,
  from = 0,
  deadline = Infinity,
): number {
  if (from === 0) buffer.clear();
  const markers = index.markersTouching(tx, ty);
  const scale = TILE_CSS * index.side;
  const half = SPRITE_CSS / 2;
  const ox = tx * TILE_CSS;
  const oy = ty * TILE_CSS;
  const { wx, wy, spriteOf } = list;
  const w = buffer.width;
  const h = buffer.height;
  const n = markers.length;
  for (let done = from; done < n; done++) {
    if (done > from && (done & 255) === 255 && performance.now() > deadline) return done;
    const i = markers[n - 1 - done]!;
    const sprite = sprites[spriteOf[i]!]!;
    // Whole device pixels and the sprite's own size: no resampling.
    const x = Math.round((wx[i]! * scale - ox - half) * dpr);
    const y = Math.round((wy[i]! * scale - oy - half) * dpr);
    buffer.under(
      sprite,
      x,
      y,
      Math.max(0, x),
      Math.max(0, y),
      Math.min(w, x + sprite.size),
      Math.min(h, y + sprite.size),
    );
  }
  return n;
}

const BMP_HEAD = 14 + 108;

// True when some pixel is not fully clear (a BMP whose alpha is zero throughout is shown opaque).
export function anyVisible(pixels: Uint32Array): boolean {
  for (let i = 0; i < pixels.length; i++) if (pixels[i] !== 0) return true;
  return false;
}

// An uncompressed 32-bit BMP (top row first, straight alpha) of pixels in the memory order of an ImageData.
export function bmpBlob(width: number, height: number, pixels: Uint32Array<ArrayBuffer>): Blob {
  const head = new DataView(new ArrayBuffer(BMP_HEAD));
  const bytes = width * height * 4;
  head.setUint8(0, 0x42);
  head.setUint8(1, 0x4d);
  head.setUint32(2, BMP_HEAD + bytes, true);
  head.setUint32(10, BMP_HEAD, true);
  // BITMAPV4HEADER: size, width, height (negative: top-down), planes, bits, BI_BITFIELDS, image size,
  // resolution, then the channel masks and the sRGB colour space.
  head.setUint32(14, 108, true);
  head.setInt32(18, width, true);
  head.setInt32(22, -height, true);
  head.setUint16(26, 1, true);
  head.setUint16(28, 32, true);
  head.setUint32(30, 3, true);
  head.setUint32(34, bytes, true);
  head.setUint32(38, 2835, true);
  head.setUint32(42, 2835, true);
  head.setUint32(54, 0x000000ff, true);
  head.setUint32(58, 0x0000ff00, true);
  head.setUint32(62, 0x00ff0000, true);
  head.setUint32(66, 0xff000000, true);
  head.setUint32(70, 0x73524742, true);
  return new Blob([head, pixels], { type: "image/bmp" });
}
