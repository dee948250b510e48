// The pixel work of the markers: marker sprites as premultiplied pixels, and a tile's pixel buffer that
// sprites are drawn into front to back.
// A marker's pixels, premultiplied, as 32-bit words in memory order R, G, B, A (alpha in the top byte on
// the little-endian machines the application runs on), with the span of visible pixels of each row.
export interface Sprite {
  size: number;
  pixels: Uint32Array;
  rowStart: Uint8Array;
  rowEnd: Uint8Array;
}

export function spriteFromRgba(rgba: Uint8ClampedArray, size: number): Sprite {
  const pixels = new Uint32Array(size * size);
  const bytes = new Uint8Array(pixels.buffer);
  const rowStart = new Uint8Array(size);
  const rowEnd = new Uint8Array(size);
  for (let y = 0; y < size; y++) {
    let first = size;
    let last = -1;
    for (let x = 0; x < size; x++) {
      const i = (y * size + x) * 4;
      const a = rgba[i + 3]!;
      if (a === 0) continue;
      bytes[i] = Math.round((rgba[i]! * a) / 255);
      bytes[i + 1] = Math.round((rgba[i + 1]! * a) / 255);
      bytes[i + 2] = Math.round((rgba[i + 2]! * a) / 255);
      bytes[i + 3] = a;
      if (x < first) first = x;
      last = x;
    }
    rowStart[y] = last < 0 ? 0 : first;
    rowEnd[y] = last < 0 ? 0 : last + 1;
  }
  return { size, pixels, rowStart, rowEnd };
}

// The premultiplied pixels of a tile, drawn front to back: a sprite goes under what is there already, so
// a pixel that is opaque is final and skipped. `cover` counts the opaque pixels of each 8 × 8 block; a
// sprite over opaque blocks only is skipped whole.
export class PixelBuffer {
  readonly pixels: Uint32Array<ArrayBuffer>;
  readonly cover: Uint8Array;
  readonly coverWidth: number;

  constructor(
    readonly width: number,
    readonly height: number,
    pixels?: Uint32Array<ArrayBuffer>,
  ) {
    this.pixels = pixels ?? new Uint32Array(width * height);
    this.coverWidth = (width + 7) >> 3;
    this.cover = new Uint8Array(this.coverWidth * ((height + 7) >> 3));
  }

  clear(): void {
    this.pixels.fill(0);
    this.cover.fill(0);
  }

  // True when every block the sprite's square touches inside the clip is opaque.
  private hidden(x0: number, y0: number, size: number, cx0: number, cy0: number, cx1: number, cy1: number): boolean {
    const bx0 = Math.max(x0, cx0) >> 3;
    const bx1 = (Math.min(x0 + size, cx1) - 1) >> 3;
    const by0 = Math.max(y0, cy0) >> 3;
    const by1 = (Math.min(y0 + size, cy1) - 1) >> 3;
    const cover = this.cover;
    for (let by = by0; by <= by1; by++) {
      const row = by * this.coverWidth;
      for (let bx = bx0; bx <= bx1; bx++) if (cover[row + bx] !== 64) return false;
    }
    return true;
  }

  // Puts `s` with its top left at (x0, y0) under the pixels there, inside the clip [cx0, cx1) × [cy0, cy1).
  under(s: Sprite, x0: number, y0: number, cx0: number, cy0: number, cx1: number, cy1: number): void {
    const size = s.size;
    if (this.hidden(x0, y0, size, cx0, cy0, cx1, cy1)) return;
    const r0 = Math.max(0, cy0 - y0);
    const r1 = Math.min(size, cy1 - y0);
    const px = s.pixels;
    const buf = this.pixels;
    const cover = this.cover;
    const width = this.width;
    for (let r = r0; r < r1; r++) {
      const a = Math.max(s.rowStart[r]!, cx0 - x0);
      const b = Math.min(s.rowEnd[r]!, cx1 - x0);
      const y = y0 + r;
      const coverRow = (y >> 3) * this.coverWidth;
      let o = y * width + x0 + a;
      let k = r * size + a;
      for (let x = a; x < b; x++, o++, k++) {
        const dst = buf[o]!;
        const da = dst >>> 24;
        if (da === 255) continue;
        const src = px[k]!;
        if (src === 0) continue;
        let out: number;
        if (dst === 0) out = src;
        else {
          // dst + src · (255 − da) / 255, two channels at a time
          const inv = 255 - da;
          let rb = (src & 0xff00ff) * inv + 0x800080;
          rb = ((rb + ((rb >>> 8) & 0xff00ff)) >>> 8) & 0xff00ff;
          let ag = ((src >>> 8) & 0xff00ff) * inv + 0x800080;
          ag = (ag + ((ag >>> 8) & 0xff00ff)) & 0xff00ff00;
          out = (dst + (rb | ag)) >>> 0;
        }
        buf[o] = out;
        if (out >>> 24 === 255) cover[coverRow + ((x0 + x) >> 3)]!++;
      }
    }
  }

  // Turns a rectangle's premultiplied pixels into the straight alpha an ImageData holds.
  straighten(x0: number, y0: number, x1: number, y1: number): void {
    const buf = this.pixels;
    for (let y = y0; y < y1; y++) {
      const end = y * this.width + x1;
      for (let o = y * this.width + x0; o < end; o++) {
        const p = buf[o]!;
        const a = p >>> 24;
        if (a === 0 || a === 255) continue;
        const f = STRAIGHT[a]!;
        const r = Math.min(255, ((p & 255) * f + 0.5) | 0);
        const g = Math.min(255, (((p >>> 8) & 255) * f + 0.5) | 0);
        const b = Math.min(255, (((p >>> 16) & 255) * f + 0.5) | 0);
        buf[o] = ((a << 24) | (b << 16) | (g << 8) | r) >>> 0;
      }
    }
  }
}

const STRAIGHT = new Float64Array(256);
for (let a = 1; a < 256; a++) STRAIGHT[a] = 255 / a;
