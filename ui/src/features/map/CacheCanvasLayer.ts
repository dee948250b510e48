// All cache markers on one canvas: each marker is a pre-rendered image drawn in one loop, and a grid of
// screen cells finds the marker under the pointer. Positions are kept in world units, so a pan only
// redraws; a new list or zoom rebuilds the pixel positions and the grid.
import L from "leaflet";
import type { MarkerLook } from "./model";

export interface CanvasMarker {
  lat: number;
  lon: number;
  look: MarkerLook;
}

const PADDING = 0.5;
const SPRITE_CSS = 22;
const HIT_RADIUS = 8.5;
const CELL = 32;
const CELL_ROW = 8388608; // 2^23 cells per row: more than a world at zoom 19 has
const MAX_LAT = 85.0511287798;

function lookKey(l: MarkerLook): string {
  return `${l.state}|${l.fill}|${l.stroke}|${l.weight}|${l.typeColor}`;
}

function renderSprite(l: MarkerLook, dpr: number): HTMLCanvasElement {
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

// World position in units of one 256-pixel tile at zoom 0 (Web Mercator, as the map's projection).
function worldX(lon: number): number {
  return (lon + 180) / 360;
}
function worldY(lat: number): number {
  const clamped = Math.max(-MAX_LAT, Math.min(MAX_LAT, lat));
  const s = Math.sin((clamped * Math.PI) / 180);
  return 0.5 - Math.log((1 + s) / (1 - s)) / (4 * Math.PI);
}

type ZoomAnimEvent = L.LeafletEvent & { center: L.LatLng; zoom: number };

export class CacheCanvasLayer extends L.Layer {
  private canvas: HTMLCanvasElement | null = null;
  private markers: CanvasMarker[] = [];
  private wx = new Float64Array(0);
  private wy = new Float64Array(0);
  private px = new Float64Array(0);
  private py = new Float64Array(0);
  private spriteOf: Uint16Array = new Uint16Array(0);
  private sprites: HTMLCanvasElement[] = [];
  private spriteKeys = new Map<string, number>();
  private grid = new Map<number, number[]>();
  private gridZoom = Number.NaN;
  private origin = L.point(0, 0);
  private center: L.LatLng | null = null;
  private zoom = 0;
  private dpr = 1;
  // Figures of the last draw, read by the benchmark and the tests.
  lastDrawMs = 0;
  lastDrawn = 0;

  constructor(private readonly paneName: string) {
    super();
  }

  override onAdd(map: L.Map): this {
    this.canvas = L.DomUtil.create("canvas", "leaflet-zoom-animated cache-marker-canvas") as HTMLCanvasElement;
    this.canvas.style.pointerEvents = "none";
    map.getPane(this.paneName)!.appendChild(this.canvas);
    this.reset();
    return this;
  }

  override onRemove(): this {
    this.canvas?.remove();
    this.canvas = null;
    return this;
  }

  override getEvents(): Record<string, L.LeafletEventHandlerFn> {
    const events: Record<string, L.LeafletEventHandlerFn> = {
      viewreset: () => this.reset(),
      zoom: () => this.onZoom(),
      moveend: () => this.reset(),
      resize: () => this.reset(),
    };
    if (this._map && this._map.options.zoomAnimation) {
      events.zoomanim = (e) => {
        const ev = e as ZoomAnimEvent;
        this.updateTransform(ev.center, ev.zoom);
      };
    }
    return events;
  }

  // Replaces the markers (in drawing order: later ones lie on top) and redraws.
  setMarkers(markers: CanvasMarker[]): void {
    this.markers = markers;
    const n = markers.length;
    this.wx = new Float64Array(n);
    this.wy = new Float64Array(n);
    this.spriteOf = new Uint16Array(n);
    for (let i = 0; i < n; i++) {
      const m = markers[i]!;
      this.wx[i] = worldX(m.lon);
      this.wy[i] = worldY(m.lat);
      const key = lookKey(m.look);
      let s = this.spriteKeys.get(key);
      if (s === undefined) {
        s = this.sprites.length;
        this.sprites.push(renderSprite(m.look, this.dpr));
        this.spriteKeys.set(key, s);
      }
      this.spriteOf[i] = s;
    }
    this.gridZoom = Number.NaN;
    if (this._map) this.reset();
  }

  markerAt(containerPoint: L.Point): number {
    const map = this._map;
    if (!map || this.markers.length === 0) return -1;
    this.ensurePixels();
    const abs = map.containerPointToLayerPoint(containerPoint).add(map.getPixelOrigin());
    const cx = Math.floor(abs.x / CELL);
    const cy = Math.floor(abs.y / CELL);
    let best = -1;
    for (let dx = -1; dx <= 1; dx++) {
      for (let dy = -1; dy <= 1; dy++) {
        for (const i of this.grid.get(cx + dx + (cy + dy) * CELL_ROW) ?? []) {
          const ddx = this.px[i]! - abs.x;
          const ddy = this.py[i]! - abs.y;
          if (ddx * ddx + ddy * ddy <= HIT_RADIUS * HIT_RADIUS && i > best) best = i;
        }
      }
    }
    return best;
  }

  private ensurePixels(): void {
    const map = this._map;
    const zoom = map.getZoom();
    if (zoom === this.gridZoom) return;
    this.gridZoom = zoom;
    const scale = map.options.crs!.scale(zoom);
    const n = this.markers.length;
    this.px = new Float64Array(n);
    this.py = new Float64Array(n);
    const grid = new Map<number, number[]>();
    for (let i = 0; i < n; i++) {
      const x = this.wx[i]! * scale;
      const y = this.wy[i]! * scale;
      this.px[i] = x;
      this.py[i] = y;
      const key = Math.floor(x / CELL) + Math.floor(y / CELL) * CELL_ROW;
      const cell = grid.get(key);
      if (cell) cell.push(i);
      else grid.set(key, [i]);
    }
    this.grid = grid;
  }

  private onZoom(): void {
    if (!this._map || !this.center) return;
    this.updateTransform(this._map.getCenter(), this._map.getZoom());
  }

  private updateTransform(center: L.LatLng, zoom: number): void {
    const map = this._map;
    if (!map || !this.canvas || !this.center) return;
    const scale = map.getZoomScale(zoom, this.zoom);
    const viewHalf = map.getSize().multiplyBy(0.5 + PADDING);
    const currentCenterPoint = map.project(this.center, zoom);
    const newOrigin = (
      map as unknown as { _getNewPixelOrigin: (c: L.LatLng, z: number) => L.Point }
    )._getNewPixelOrigin(center, zoom);
    const topLeft = viewHalf.multiplyBy(-scale).add(currentCenterPoint).subtract(newOrigin);
    L.DomUtil.setTransform(this.canvas, topLeft, scale);
  }

  // Positions the canvas over the view (with half a view of margin on every side) and redraws.
  private reset(): void {
    const map = this._map;
    if (!map || !this.canvas) return;
    const size = map.getSize();
    const padded = size.multiplyBy(PADDING);
    this.origin = map.containerPointToLayerPoint(padded.multiplyBy(-1)).round();
    this.center = map.getCenter();
    this.zoom = map.getZoom();
    const w = Math.round(size.x * (1 + 2 * PADDING));
    const h = Math.round(size.y * (1 + 2 * PADDING));
    const dpr = window.devicePixelRatio || 1;
    if (dpr !== this.dpr) {
      this.dpr = dpr;
      this.sprites = [];
      this.spriteKeys.clear();
      this.setMarkers(this.markers);
      return;
    }
    L.DomUtil.setPosition(this.canvas, this.origin);
    if (this.canvas.width !== Math.round(w * dpr) || this.canvas.height !== Math.round(h * dpr)) {
      this.canvas.width = Math.round(w * dpr);
      this.canvas.height = Math.round(h * dpr);
      this.canvas.style.width = `${w}px`;
      this.canvas.style.height = `${h}px`;
    }
    this.draw(w, h);
  }

  private draw(w: number, h: number): void {
    const started = performance.now();
    const map = this._map;
    const ctx = this.canvas!.getContext("2d")!;
    ctx.setTransform(this.dpr, 0, 0, this.dpr, 0, 0);
    ctx.clearRect(0, 0, w, h);
    this.ensurePixels();
    const pixelOrigin = map.getPixelOrigin();
    const ox = this.origin.x + pixelOrigin.x;
    const oy = this.origin.y + pixelOrigin.y;
    const half = SPRITE_CSS / 2;
    let drawn = 0;
    const n = this.markers.length;
    // Whole device pixels and the sprite's own size: the canvas copies without resampling.
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    const dpr = this.dpr;
    const size = this.sprites[0]?.width ?? SPRITE_CSS;
    const px = this.px;
    const py = this.py;
    const sprites = this.sprites;
    const spriteOf = this.spriteOf;
    for (let i = 0; i < n; i++) {
      const x = px[i]! - ox;
      const y = py[i]! - oy;
      if (x < -half || y < -half || x > w + half || y > h + half) continue;
      ctx.drawImage(sprites[spriteOf[i]!]!, Math.round((x - half) * dpr), Math.round((y - half) * dpr), size, size);
      drawn++;
    }
    this.lastDrawn = drawn;
    this.lastDrawMs = performance.now() - started;
  }
}
