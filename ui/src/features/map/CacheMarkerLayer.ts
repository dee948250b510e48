// All cache markers, drawn into the base map's tiles rather than onto a layer of their own: a large
// transparent layer over the tiles costs the compositor as much again per frame of a drag as the tiles do.
// This layer holds the markers (world positions and looks), rasterises each look once into a sprite, and
// answers the image of one tile's markers to the tile layers that show it (`MarkedTileLayer`). Added to the
// map, its markers are drawn; removed, the tiles are drawn without them. The marker under the pointer is
// found by a scan of the pixel positions.
import L from "leaflet";
import type { PixelBuffer, Sprite } from "./markerPixels";
import { MarkerList } from "./markerList";
import { MarkerSprites } from "./markerSprites";
import { TileIndex, anyVisible, bmpBlob, drawTile } from "./markerTiles";

const HIT_RADIUS = 8.5;

// What a tile layer that shows the markers is told.
export interface MarkerTileHost {
  markersChanged(): void;
}

// The drawing of one tile's markers, a slice at a time: `step` until it answers true, then `image` (null when
// no marker shows in the tile).
export interface TileJob {
  step(deadline: number): boolean;
  image(): Blob | null;
}

const NOTHING: TileJob = { step: () => true, image: () => null };

export class CacheMarkerLayer extends L.Layer {
  private list = new MarkerList(0);
  private px = new Float64Array(0);
  private py = new Float64Array(0);
  private pixelZoom = Number.NaN;
  private readonly spriteSet = new MarkerSprites();
  private readonly indexes = new Map<number, TileIndex>();
  private readonly hosts = new Set<MarkerTileHost>();

  override onAdd(): this {
    this.changed();
    return this;
  }

  override onRemove(): this {
    this.changed();
    return this;
  }

  // A tile layer that shows the markers from now on (or no longer).
  attach(host: MarkerTileHost): void {
    this.hosts.add(host);
  }

  detach(host: MarkerTileHost): void {
    this.hosts.delete(host);
  }

  // Replaces the markers and has the tiles drawn again.
  setMarkers(list: MarkerList): void {
    this.list = list;
    this.pixelZoom = Number.NaN;
    this.indexes.clear();
    this.changed();
  }

  get markerCount(): number {
    return this.list.length;
  }

  // Whether the markers are shown at all.
  get shown(): boolean {
    return !!this._map && this.list.length > 0;
  }

  private changed(): void {
    for (const host of this.hosts) host.markersChanged();
  }

  // Starts on the markers of tile (x, y) at zoom z, at a device pixel ratio, into `buffer` (the tile's side
  // in device pixels; the caller's until the job is done). A zoom's first tile builds the zoom's index and
  // the sprites in a step of its own.
  startTile(coords: { x: number; y: number; z: number }, dpr: number, buffer: PixelBuffer): TileJob {
    if (!this.shown) return NOTHING;
    const list = this.list;
    let index: TileIndex | undefined;
    let sprites: Sprite[] = [];
    let done = 0;
    let count = -1;
    return {
      step: (deadline) => {
        // markers replaced meanwhile: the tile is drawn again
        if (list !== this.list) return true;
        if (!index) {
          index = this.indexes.get(coords.z);
          sprites = this.spriteSet.of(list, dpr);
          if (!index) {
            index = new TileIndex(list, coords.z);
            this.indexes.set(coords.z, index);
            return false;
          }
        }
        count = index.markersTouching(coords.x, coords.y).length;
        done = drawTile(buffer, list, index, sprites, coords.x, coords.y, dpr, done, deadline);
        return done >= count;
      },
      image: () => {
        if (list !== this.list || count <= 0 || !anyVisible(buffer.pixels)) return null;
        buffer.straighten(0, 0, buffer.width, buffer.height);
        return bmpBlob(buffer.width, buffer.height, buffer.pixels);
      },
    };
  }

  // How many markers have their centre inside the map's view.
  countInView(): number {
    const map = this._map;
    if (!map || this.list.length === 0) return 0;
    this.ensurePixels(map.getZoom());
    const topLeft = map.containerPointToLayerPoint([0, 0]).add(map.getPixelOrigin());
    const size = map.getSize();
    const x0 = topLeft.x;
    const y0 = topLeft.y;
    const x1 = x0 + size.x;
    const y1 = y0 + size.y;
    const px = this.px;
    const py = this.py;
    let n = 0;
    for (let i = 0; i < px.length; i++) {
      const x = px[i]!;
      const y = py[i]!;
      if (x >= x0 && x < x1 && y >= y0 && y < y1) n++;
    }
    return n;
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
}
