// The marker looks rasterised once each into sprites of premultiplied pixels, kept per device pixel ratio.
import { spriteFromRgba, type Sprite } from "./markerPixels";
import type { MarkerList } from "./markerList";
import type { MarkerLook } from "./model";

export const SPRITE_CSS = 22;

function paintLook(l: MarkerLook, dpr: number): HTMLCanvasElement {
  const canvas = document.createElement("canvas");
  canvas.width = Math.ceil(SPRITE_CSS * dpr);
  canvas.height = Math.ceil(SPRITE_CSS * dpr);
  const ctx = canvas.getContext("2d")!;
  ctx.scale(dpr, dpr);
  const c = SPRITE_CSS / 2;
  ctx.globalAlpha = 0.92;
  ctx.fillStyle = "#0f172a";
  ctx.beginPath();
  ctx.arc(c, c, 9.5, 0, Math.PI * 2);
  ctx.fill();
  ctx.globalAlpha = l.fillOpacity;
  ctx.fillStyle = l.fill;
  ctx.beginPath();
  ctx.arc(c, c, 7.5, 0, Math.PI * 2);
  ctx.fill();
  ctx.globalAlpha = 1;
  ctx.strokeStyle = l.stroke;
  ctx.lineWidth = l.weight;
  ctx.setLineDash(l.dash ?? []);
  ctx.stroke();
  if (l.state === "archived") {
    ctx.setLineDash([]);
    ctx.fillStyle = l.typeColor;
    ctx.beginPath();
    ctx.arc(c, c, 3.2, 0, Math.PI * 2);
    ctx.fill();
  }
  return canvas;
}

export class MarkerSprites {
  private readonly byKey = new Map<string, Sprite>();
  private dpr = 0;

  // The sprite of each of the list's looks (by look index) at a device pixel ratio.
  of(list: MarkerList, dpr: number): Sprite[] {
    if (dpr !== this.dpr) {
      this.byKey.clear();
      this.dpr = dpr;
    }
    return list.lookKeys.map((key, s) => {
      let sprite = this.byKey.get(key);
      if (!sprite) {
        const canvas = paintLook(list.looks[s]!, dpr);
        const rgba = canvas.getContext("2d")!.getImageData(0, 0, canvas.width, canvas.height).data;
        sprite = spriteFromRgba(rgba, canvas.width);
        this.byKey.set(key, sprite);
      }
      return sprite;
    });
  }
}
