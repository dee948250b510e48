// All cache markers on one canvas. Each marker look is rasterised once into a sprite of pixels; a frame
// copies the sprites into one pixel buffer in script and hands it to a canvas off the page with putImageData,
// in strips sized to what a slice allows, so the browser's canvas sees a few calls per slice whatever the
// number of markers. The part over the view is drawn first and its canvas then takes the shown one's place;
// the margin around it follows, put with the view on the other canvas, which takes the place in turn. All in
// slices of a few milliseconds, while the previous frame stays shown where it belongs. Positions are kept in
// world units; a move that keeps the view inside the drawn canvas at the same zoom draws nothing, a longer
// one redraws. The marker under the pointer is found by a scan of the pixel positions.
import L from "leaflet";
import { PixelBuffer, type Sprite } from "./markerPixels";
import { MarkerList } from "./markerList";
import { MarkerSprites, SPRITE_CSS } from "./markerSprites";
import { PixelStrips, type Rect } from "./pixelStrips";
import { SLICE_MS, later } from "./slices";

const PADDING = 0.5;
const HIT_RADIUS = 8.5;

// Timing marks of the marker drawing (only the latest of each name is kept), read by the benchmarks.
function mark(name: string): void {
  performance.clearMarks(name);
  performance.mark(name);
}

type ZoomAnimEvent = L.LeafletEvent & { center: L.LatLng; zoom: number };

// One frame being drawn: the canvas geometry it is for and how far it has come.
interface Frame {
  list: MarkerList;
  dpr: number;
  zoom: number;
  // the canvas's top left in world pixels at `zoom`
  abs: L.Point;
  cssWidth: number;
  cssHeight: number;
  width: number;
  height: number;
  view: Rect;
  margin: Rect[];
  // the view's markers into the pixel buffer, its pixels onto the back canvas (which is then shown), the
  // margin's markers, and all pixels onto the other canvas (shown in turn)
  phase: "view" | "putView" | "margin" | "putAll";
  // the pixel positions, sprites and pixel buffer are ready
  ready: boolean;
  // markers drawn so far in this phase, counting from the top
  next: number;
  drawn: number;
  started: number;
}

// The frame's view is on the shown canvas.
function markView(canvas: HTMLCanvasElement, frame: Frame): void {
  canvas.dataset.drawn = String(frame.drawn);
  delete canvas.dataset.pending;
  mark("trvn-map-view-drawn");
}

function markerCanvas(): HTMLCanvasElement {
  const canvas = L.DomUtil.create("canvas", "leaflet-zoom-animated cache-marker-canvas") as HTMLCanvasElement;
  canvas.style.pointerEvents = "none";
  return canvas;
}

function context(canvas: HTMLCanvasElement): CanvasRenderingContext2D {
  return canvas.getContext("2d")!;
}

export class CacheCanvasLayer extends L.Layer {
  // The canvas on the map, and the one off the page that the frame's pixels are put on before they trade
  // places.
  private canvas: HTMLCanvasElement | null = null;
  private back: HTMLCanvasElement | null = null;
  private list = new MarkerList(0);
  private px = new Float64Array(0);
  private py = new Float64Array(0);
  private pixelZoom = Number.NaN;
  private readonly spriteSet = new MarkerSprites();
  private sprites: Sprite[] = [];
  private dpr = 1;
  private image: ImageData | null = null;
  private buffer: PixelBuffer | null = null;
  private readonly strips = new PixelStrips((x0, y0, x1, y1) => this.putRows(x0, y0, x1, y1));
  // The canvas the strips go to.
  private target: HTMLCanvasElement | null = null;
  private frame: Frame | null = null;
  // The last finished frame while the canvas shows it, margin and all.
  private shownFrame: Frame | null = null;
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
    this.canvas = markerCanvas();
    this.back = markerCanvas();
    map.getPane(this.paneName)!.appendChild(this.canvas);
    this.shownAbs = null;
    this.redraw();
    return this;
  }

  override onRemove(): this {
    this.cancel();
    this.canvas?.remove();
    this.canvas = null;
    this.back = null;
    this.target = null;
    this.image = null;
    this.buffer = null;
    return this;
  }

  override getEvents(): Record<string, L.LeafletEventHandlerFn> {
    const events: Record<string, L.LeafletEventHandlerFn> = {
      viewreset: () => this.redraw(),
      zoomstart: () => this.cancel(),
      zoom: () => this.placeShown(),
      moveend: () => this.moved(),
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

  private cancel(): void {
    this.generation++;
    this.frame = null;
    this.shownFrame = null;
  }

  // After a move: a new frame unless the one drawn (or being drawn) holds the whole view at this zoom.
  private moved(): void {
    const map = this._map;
    const held = this.frame ?? this.shownFrame;
    if (map && held && held.list === this.list && held.zoom === map.getZoom()) {
      const size = map.getSize();
      const topLeft = map.containerPointToLayerPoint([0, 0]).add(map.getPixelOrigin()).subtract(held.abs);
      const inside =
        topLeft.x >= 0 &&
        topLeft.y >= 0 &&
        topLeft.x + size.x <= held.cssWidth &&
        topLeft.y + size.y <= held.cssHeight &&
        held.dpr === (window.devicePixelRatio || 1);
      if (inside) return;
    }
    this.redraw();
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
    this.shownFrame = null;
    this.frame = {
      list: this.list,
      dpr,
      zoom: map.getZoom(),
      abs: origin.add(map.getPixelOrigin()),
      cssWidth,
      cssHeight,
      width,
      height,
      view,
      margin,
      phase: "view",
      ready: false,
      next: 0,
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
    if (generation !== this.generation || !frame || !this._map || !this.canvas) return;
    const deadline = performance.now() + SLICE_MS;
    if (this.list.length === 0) {
      this.showEmpty(frame);
      return;
    }
    if (frame.phase === "view" && frame.next === 0 && !frame.ready) {
      // Its buffers in a slice of their own (a first frame allocates them).
      this.startFrame(frame);
      frame.ready = true;
      later(() => this.work(generation));
      return;
    }
    if (!this.advance(frame, deadline)) {
      later(() => this.work(generation));
      return;
    }
    this.finish(frame);
  }

  private startFrame(frame: Frame): void {
    this.ensurePixels(frame.zoom);
    this.sprites = this.spriteSet.of(this.list, this.dpr);
    if (!this.image || this.image.width !== frame.width || this.image.height !== frame.height) {
      this.image = new ImageData(frame.width, frame.height);
      this.buffer = new PixelBuffer(frame.width, frame.height, new Uint32Array(this.image.data.buffer));
    } else this.buffer!.clear();
  }

  // Carries the frame on until it is done (true) or the deadline has passed.
  private advance(frame: Frame, deadline: number): boolean {
    for (;;) {
      switch (frame.phase) {
        case "view":
          if (!this.drawSlice(frame, [frame.view], deadline)) return false;
          this.startPut(this.back!, frame);
          this.strips.reset([frame.view]);
          frame.phase = "putView";
          break;
        case "putView":
          if (!this.strips.step(deadline)) return false;
          this.swap(frame);
          markView(this.canvas!, frame);
          if (frame.margin.length === 0) return true;
          frame.phase = "margin";
          frame.next = 0;
          // The margin from the next slice on: the page paints the new view first.
          return false;
        case "margin":
          if (!this.drawSlice(frame, frame.margin, deadline)) return false;
          this.startPut(this.back!, frame);
          this.strips.reset([frame.view, ...frame.margin]);
          frame.phase = "putAll";
          break;
        case "putAll":
          if (!this.strips.step(deadline)) return false;
          this.swap(frame);
          return true;
      }
      if (performance.now() >= deadline) return false;
    }
  }

  // Readies a canvas for a frame's pixels: its size, cleared.
  private startPut(canvas: HTMLCanvasElement, frame: Frame): void {
    if (canvas.width !== frame.width || canvas.height !== frame.height) {
      canvas.width = frame.width;
      canvas.height = frame.height;
      canvas.style.width = `${frame.cssWidth}px`;
      canvas.style.height = `${frame.cssHeight}px`;
    } else context(canvas).clearRect(0, 0, frame.width, frame.height);
    this.target = canvas;
  }

  private putRows(x0: number, y0: number, x1: number, y1: number): void {
    this.buffer!.straighten(x0, y0, x1, y1);
    context(this.target!).putImageData(this.image!, 0, 0, x0, y0, x1 - x0, y1 - y0);
  }

  // The back canvas takes the shown one's place. Pixels are put on a canvas off the page only: on a shown
  // one each call waits for the page's compositing.
  private swap(frame: Frame): void {
    const shown = this.canvas!;
    const next = this.back!;
    this.canvas = next;
    this.back = shown;
    this.shownAbs = frame.abs;
    this.shownZoom = frame.zoom;
    this.placeShown();
    next.dataset.drawn = String(frame.drawn);
    shown.replaceWith(next);
    delete shown.dataset.drawn;
    delete shown.dataset.pending;
  }

  private finish(frame: Frame): void {
    this.lastDrawn = frame.drawn;
    this.lastDrawMs = performance.now() - frame.started;
    this.frame = null;
    this.shownFrame = frame;
    mark("trvn-map-frame-done");
  }

  // A frame without markers: the canvases cleared (and kept small), no pixel buffer.
  private showEmpty(frame: Frame): void {
    const canvas = this.canvas!;
    for (const c of [canvas, this.back!]) {
      if (c.width > 1 || c.height > 1) {
        c.width = 1;
        c.height = 1;
        c.style.width = "1px";
        c.style.height = "1px";
      } else context(c).clearRect(0, 0, 1, 1);
    }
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
