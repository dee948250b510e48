// All cache markers on one canvas. Each marker look is rasterised once into a sprite of pixels; a frame
// copies the sprites into one pixel buffer in script and hands it to the canvas in a single putImageData,
// so the browser's canvas sees a few calls per frame whatever the number of markers. The part of the canvas
// over the view is drawn first, the margin around it after; both in slices of a few milliseconds, while
// the previous frame stays shown where it belongs. Positions are kept in world units, so a pan only
// redraws; the marker under the pointer is found by a scan of the pixel positions.
import L from "leaflet";
import { PixelBuffer, spriteFromRgba, type Sprite } from "./markerPixels";
import type { MarkerLook } from "./model";
import { SLICE_MS, later } from "./slices";

const PADDING = 0.5;
const SPRITE_CSS = 22;
const HIT_RADIUS = 8.5;
const MAX_LAT = 85.0511287798;

function lookKey(l: MarkerLook): string {
  return `${l.state}|${l.fill}|${l.fillOpacity}|${l.stroke}|${l.weight}|${l.dash?.join(",") ?? ""}|${l.typeColor}`;
}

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

// World position in units of one 256-pixel tile at zoom 0 (Web Mercator, as the map's projection).
function worldX(lon: number): number {
  return (lon + 180) / 360;
}
function worldY(lat: number): number {
  const clamped = Math.max(-MAX_LAT, Math.min(MAX_LAT, lat));
  const s = Math.sin((clamped * Math.PI) / 180);
  return 0.5 - Math.log((1 + s) / (1 - s)) / (4 * Math.PI);
}

// The canvas's markers in drawing order (later ones lie on top): world positions and an index into the
// distinct looks, added a marker at a time so that a long list can be built in slices.
export class MarkerList {
  readonly wx: Float64Array;
  readonly wy: Float64Array;
  readonly spriteOf: Uint16Array;
  readonly looks: MarkerLook[] = [];
  readonly lookKeys: string[] = [];
  length = 0;
  private readonly byLook = new Map<MarkerLook, number>();
  private readonly byKey = new Map<string, number>();

  constructor(capacity: number) {
    this.wx = new Float64Array(capacity);
    this.wy = new Float64Array(capacity);
    this.spriteOf = new Uint16Array(capacity);
  }

  add(lat: number, lon: number, look: MarkerLook): void {
    const i = this.length++;
    this.wx[i] = worldX(lon);
    this.wy[i] = worldY(lat);
    let s = this.byLook.get(look);
    if (s === undefined) {
      const key = lookKey(look);
      s = this.byKey.get(key);
      if (s === undefined) {
        s = this.looks.length;
        this.looks.push(look);
        this.lookKeys.push(key);
        this.byKey.set(key, s);
      }
      this.byLook.set(look, s);
    }
    this.spriteOf[i] = s;
  }
}

// Timing marks of the marker drawing (only the latest of each name is kept), read by the benchmarks.
function mark(name: string): void {
  performance.clearMarks(name);
  performance.mark(name);
}

type ZoomAnimEvent = L.LeafletEvent & { center: L.LatLng; zoom: number };

type Rect = [number, number, number, number];

// One frame being drawn: the canvas geometry it is for and how far it has come.
interface Frame {
  zoom: number;
  // the canvas's top left in world pixels at `zoom`
  abs: L.Point;
  cssWidth: number;
  cssHeight: number;
  width: number;
  height: number;
  view: Rect;
  margin: Rect[];
  phase: "view" | "margin";
  next: number;
  // margin rectangles put so far
  put: number;
  drawn: number;
  started: number;
}

export class CacheCanvasLayer extends L.Layer {
  private canvas: HTMLCanvasElement | null = null;
  private list = new MarkerList(0);
  private px = new Float64Array(0);
  private py = new Float64Array(0);
  private pixelZoom = Number.NaN;
  private sprites: Sprite[] = [];
  // Sprites by look and the device pixel ratio they were painted for, kept across marker lists.
  private spriteCache = new Map<string, Sprite>();
  private spriteDpr = 0;
  private dpr = 1;
  private image: ImageData | null = null;
  private buffer: PixelBuffer | null = null;
  private frame: Frame | null = null;
  private generation = 0;
  // What the canvas shows: its top left in world pixels at `shownZoom`.
  private shownAbs: L.Point | null = null;
  private shownZoom = 0;
  // Figures of the last finished frame, read by the benchmark and the tests.
  lastDrawMs = 0;
  lastDrawn = 0;

  constructor(private readonly paneName: string) {
    super();
  }

  override onAdd(map: L.Map): this {
    this.canvas = L.DomUtil.create("canvas", "leaflet-zoom-animated cache-marker-canvas") as HTMLCanvasElement;
    this.canvas.style.pointerEvents = "none";
    map.getPane(this.paneName)!.appendChild(this.canvas);
    this.shownAbs = null;
    this.redraw();
    return this;
  }

  override onRemove(): this {
    this.cancel();
    this.canvas?.remove();
    this.canvas = null;
    this.image = null;
    this.buffer = null;
    return this;
  }

  override getEvents(): Record<string, L.LeafletEventHandlerFn> {
    const events: Record<string, L.LeafletEventHandlerFn> = {
      viewreset: () => this.redraw(),
      zoomstart: () => this.cancel(),
      zoom: () => this.placeShown(),
      moveend: () => this.redraw(),
      resize: () => this.redraw(),
    };
    if (this._map && this._map.options.zoomAnimation) {
      events.zoomanim = (e) => {
        const ev = e as ZoomAnimEvent;
        this.placeShownAt(ev.center, ev.zoom);
      };
    }
    return events;
  }

  // Replaces the markers and redraws.
  setMarkers(list: MarkerList): void {
    this.list = list;
    this.sprites = [];
    this.pixelZoom = Number.NaN;
    if (this._map) this.redraw();
  }

  get markerCount(): number {
    return this.list.length;
  }

  // The index of the topmost marker within the hit radius of a container point, or -1.
  markerAt(containerPoint: L.Point): number {
    const map = this._map;
    if (!map || this.list.length === 0) return -1;
    this.ensurePixels(map.getZoom());
    const abs = map.containerPointToLayerPoint(containerPoint).add(map.getPixelOrigin());
    const ax = abs.x;
    const ay = abs.y;
    const r2 = HIT_RADIUS * HIT_RADIUS;
    const px = this.px;
    const py = this.py;
    for (let i = px.length - 1; i >= 0; i--) {
      const dx = px[i]! - ax;
      if (dx > HIT_RADIUS || dx < -HIT_RADIUS) continue;
      const dy = py[i]! - ay;
      if (dx * dx + dy * dy <= r2) return i;
    }
    return -1;
  }

  // Pixel positions at a zoom, in world pixels.
  private ensurePixels(zoom: number): void {
    if (zoom === this.pixelZoom) return;
    this.pixelZoom = zoom;
    const scale = this._map.options.crs!.scale(zoom);
    const { wx, wy, length: n } = this.list;
    if (this.px.length !== n) {
      this.px = new Float64Array(n);
      this.py = new Float64Array(n);
    }
    for (let i = 0; i < n; i++) {
      this.px[i] = wx[i]! * scale;
      this.py[i] = wy[i]! * scale;
    }
  }

  private ensureSprites(): void {
    if (this.spriteDpr !== this.dpr) {
      this.spriteCache.clear();
      this.sprites = [];
      this.spriteDpr = this.dpr;
    }
    const { looks, lookKeys } = this.list;
    for (let s = this.sprites.length; s < looks.length; s++) {
      const key = lookKeys[s]!;
      let sprite = this.spriteCache.get(key);
      if (!sprite) {
        const canvas = paintLook(looks[s]!, this.dpr);
        const rgba = canvas.getContext("2d")!.getImageData(0, 0, canvas.width, canvas.height).data;
        sprite = spriteFromRgba(rgba, canvas.width);
        this.spriteCache.set(key, sprite);
      }
      this.sprites.push(sprite);
    }
  }

  private cancel(): void {
    this.generation++;
    this.frame = null;
  }

  // Starts a new frame for the map's current view (an unfinished one is dropped).
  private redraw(): void {
    const map = this._map;
    if (!map || !this.canvas) return;
    this.cancel();
    this.placeShown();
    const size = map.getSize();
    const padded = size.multiplyBy(PADDING);
    const origin = map.containerPointToLayerPoint(padded.multiplyBy(-1)).round();
    const dpr = window.devicePixelRatio || 1;
    const cssWidth = Math.round(size.x * (1 + 2 * PADDING));
    const cssHeight = Math.round(size.y * (1 + 2 * PADDING));
    const width = Math.round(cssWidth * dpr);
    const height = Math.round(cssHeight * dpr);
    const topLeft = map.containerPointToLayerPoint([0, 0]).subtract(origin);
    const clampX = (v: number) => Math.max(0, Math.min(width, v));
    const clampY = (v: number) => Math.max(0, Math.min(height, v));
    const view: Rect = [
      clampX(Math.floor(topLeft.x * dpr)),
      clampY(Math.floor(topLeft.y * dpr)),
      clampX(Math.ceil((topLeft.x + size.x) * dpr)),
      clampY(Math.ceil((topLeft.y + size.y) * dpr)),
    ];
    const [vx0, vy0, vx1, vy1] = view;
    const margin: Rect[] = (
      [
        [0, 0, width, vy0],
        [0, vy1, width, height],
        [0, vy0, vx0, vy1],
        [vx1, vy0, width, vy1],
      ] as Rect[]
    ).filter(([x0, y0, x1, y1]) => x1 > x0 && y1 > y0);
    this.frame = {
      zoom: map.getZoom(),
      abs: origin.add(map.getPixelOrigin()),
      cssWidth,
      cssHeight,
      width,
      height,
      view,
      margin,
      phase: "view",
      next: 0,
      put: 0,
      drawn: 0,
      started: performance.now(),
    };
    this.dpr = dpr;
    this.canvas.dataset.pending = "1";
    mark("trvn-map-frame-start");
    const generation = this.generation;
    // The first slice once the events of this move are through (a move can end in two of them).
    queueMicrotask(() => this.work(generation));
  }

  // One slice of the current frame's drawing.
  private work(generation: number): void {
    const frame = this.frame;
    const map = this._map;
    if (generation !== this.generation || !frame || !map || !this.canvas) return;
    const deadline = performance.now() + SLICE_MS;
    const n = this.list.length;
    if (n === 0) {
      this.showEmpty(frame);
      return;
    }
    if (frame.next === 0 && frame.phase === "view") {
      this.ensurePixels(frame.zoom);
      this.ensureSprites();
      if (!this.image || this.image.width !== frame.width || this.image.height !== frame.height) {
        this.image = new ImageData(frame.width, frame.height);
        this.buffer = new PixelBuffer(frame.width, frame.height, new Uint32Array(this.image.data.buffer));
      } else this.buffer!.clear();
    }
    const clips = frame.phase === "view" ? [frame.view] : frame.margin;
    const finished = this.drawSlice(frame, clips, deadline);
    if (!finished) {
      later(() => this.work(generation));
      return;
    }
    const ctx = this.canvas.getContext("2d")!;
    if (frame.phase === "view") {
      const [x0, y0, x1, y1] = frame.view;
      this.buffer!.straighten(x0, y0, x1, y1);
      if (this.canvas.width !== frame.width || this.canvas.height !== frame.height) {
        this.canvas.width = frame.width;
        this.canvas.height = frame.height;
        this.canvas.style.width = `${frame.cssWidth}px`;
        this.canvas.style.height = `${frame.cssHeight}px`;
      } else ctx.clearRect(0, 0, frame.width, frame.height);
      if (x1 > x0 && y1 > y0) ctx.putImageData(this.image!, 0, 0, x0, y0, x1 - x0, y1 - y0);
      this.shownAbs = frame.abs;
      this.shownZoom = frame.zoom;
      this.placeShown();
      this.canvas.dataset.drawn = String(frame.drawn);
      mark("trvn-map-view-drawn");
      frame.phase = "margin";
      frame.next = 0;
      delete this.canvas.dataset.pending;
      if (frame.margin.length > 0) {
        later(() => this.work(generation));
        return;
      }
    } else {
      // The margin's rectangles one a slice: each is a large copy.
      const [x0, y0, x1, y1] = frame.margin[frame.put++]!;
      this.buffer!.straighten(x0, y0, x1, y1);
      ctx.putImageData(this.image!, 0, 0, x0, y0, x1 - x0, y1 - y0);
      if (frame.put < frame.margin.length) {
        later(() => this.work(generation));
        return;
      }
    }
    this.finish(frame);
  }

  private finish(frame: Frame): void {
    this.lastDrawn = frame.drawn;
    this.lastDrawMs = performance.now() - frame.started;
    this.frame = null;
    mark("trvn-map-frame-done");
  }

  // A frame without markers: the canvas cleared (and kept small), no pixel buffer.
  private showEmpty(frame: Frame): void {
    const canvas = this.canvas!;
    if (canvas.width > 1 || canvas.height > 1) {
      canvas.width = 1;
      canvas.height = 1;
      canvas.style.width = "1px";
      canvas.style.height = "1px";
    } else canvas.getContext("2d")!.clearRect(0, 0, 1, 1);
    this.image = null;
    this.buffer = null;
    this.shownAbs = frame.abs;
    this.shownZoom = frame.zoom;
    this.placeShown();
    canvas.dataset.drawn = "0";
    delete canvas.dataset.pending;
    mark("trvn-map-view-drawn");
    this.finish(frame);
  }

  // Draws the markers that touch the clips, topmost first, from `frame.next` on (counting from the top),
  // until done (true) or past the deadline.
  private drawSlice(frame: Frame, clips: Rect[], deadline: number): boolean {
    const n = this.list.length;
    const dpr = this.dpr;
    const half = SPRITE_CSS / 2;
    const sprites = this.sprites;
    const size = sprites[0]?.size ?? Math.ceil(SPRITE_CSS * dpr);
    const spriteOf = this.list.spriteOf;
    const px = this.px;
    const py = this.py;
    const buf = this.buffer!;
    const ox = frame.abs.x;
    const oy = frame.abs.y;
    const countView = frame.phase === "view";
    for (let k = frame.next; k < n; k++) {
      if ((k & 511) === 511 && performance.now() > deadline) {
        frame.next = k;
        return false;
      }
      const i = n - 1 - k;
      // Whole device pixels and the sprite's own size: no resampling.
      const x = Math.round((px[i]! - ox - half) * dpr);
      const y = Math.round((py[i]! - oy - half) * dpr);
      let hit = false;
      for (const [cx0, cy0, cx1, cy1] of clips) {
        if (x >= cx1 || y >= cy1 || x + size <= cx0 || y + size <= cy0) continue;
        buf.under(sprites[spriteOf[i]!]!, x, y, cx0, cy0, cx1, cy1);
        hit = true;
      }
      if (hit && countView) frame.drawn++;
    }
    frame.next = n;
    return true;
  }

  // Places the shown pixels over the map's current view (scaled when the zoom differs).
  private placeShown(): void {
    const map = this._map;
    if (!map || !this.canvas || !this.shownAbs) return;
    const scale = map.getZoomScale(map.getZoom(), this.shownZoom);
    L.DomUtil.setTransform(this.canvas, this.shownAbs.multiplyBy(scale).subtract(map.getPixelOrigin()), scale);
  }

  // The same for the view a zoom animation ends in.
  private placeShownAt(center: L.LatLng, zoom: number): void {
    const map = this._map;
    if (!map || !this.canvas || !this.shownAbs) return;
    const scale = map.getZoomScale(zoom, this.shownZoom);
    const newOrigin = (
      map as unknown as { _getNewPixelOrigin: (c: L.LatLng, z: number) => L.Point }
    )._getNewPixelOrigin(center, zoom);
    L.DomUtil.setTransform(this.canvas, this.shownAbs.multiplyBy(scale).subtract(newOrigin), scale);
  }
}
