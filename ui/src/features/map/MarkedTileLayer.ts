// The base map's tiles with the cache markers drawn in: each tile is an element whose backgrounds are the
// tile's markers (an image made in the page) over the tile's own image, so a drag moves no more layers than
// the tiles alone. The tile image loads as Leaflet's would (its load and error events count as the tile's);
// a tile is shown once its image has loaded or failed and its markers are drawn, a failed one with its
// markers alone. Marker images are drawn in slices of a few milliseconds, and decoded before they are shown.
// The map container carries `data-markers-drawn` (markers with their centre in the view, once the tiles
// in view show them) and `data-markers-pending` while some tile in view waits for its markers.
import L from "leaflet";
import type { CacheMarkerLayer, MarkerTileHost, TileJob } from "./CacheMarkerLayer";
import { PixelBuffer } from "./markerPixels";
import { TILE_CSS } from "./markerTiles";
import { SLICE_MS, later } from "./slices";

// Timing marks of the marker drawing (only the latest of each name is kept), read by the benchmarks.
function mark(name: string): void {
  performance.clearMarks(name);
  performance.mark(name);
}

interface TileState {
  el: HTMLElement;
  img: HTMLImageElement;
  coords: L.Coords;
  // the tile image's address once it has loaded; whether it has loaded or failed, and how
  image: string | null;
  settled: boolean;
  error: Error | null;
  // the markers' image shown, and the marker version it shows (-1: none drawn yet)
  markers: string | null;
  version: number;
  queued: boolean;
  done: L.DoneCallback | null;
}

function cssUrl(url: string): string {
  return `url("${url.replace(/["\\\n]/g, (c) => encodeURIComponent(c))}")`;
}

export class MarkedTileLayer extends L.TileLayer implements MarkerTileHost {
  private readonly states = new Map<HTMLElement, TileState>();
  private queue: TileState[] = [];
  // the tile being drawn, the job and the marker version it draws
  private current: { state: TileState; job: TileJob; version: number } | null = null;
  private buffer: PixelBuffer | null = null;
  private working = false;
  private decoding = 0;
  private version = 0;

  constructor(
    url: string,
    options: L.TileLayerOptions,
    private readonly markerLayer: CacheMarkerLayer,
  ) {
    super(url, options);
    this.on("tileunload tileabort", (e) => this.drop((e as L.TileEvent).tile));
  }

  override onAdd(map: L.Map): this {
    this.markerLayer.attach(this);
    super.onAdd(map);
    map.on("moveend", this.scheduleMarks, this);
    return this;
  }

  override onRemove(map: L.Map): this {
    this.markerLayer.detach(this);
    map.off("moveend", this.scheduleMarks, this);
    super.onRemove(map);
    for (const el of [...this.states.keys()]) this.drop(el);
    this.queue = [];
    this.current = null;
    const box = map.getContainer();
    delete box.dataset.markersDrawn;
    delete box.dataset.markersPending;
    return this;
  }

  override createTile(coords: L.Coords, done: L.DoneCallback): HTMLElement {
    const el = document.createElement("div");
    el.className = "map-marked-tile";
    el.dataset.tile = `${coords.z}/${coords.x}/${coords.y}`;
    const img = super.createTile(coords, (error) => {
      const state = this.states.get(el);
      if (!state) return;
      const retried = state.settled;
      state.settled = true;
      state.error = error ?? null;
      if (error) {
        if (!retried) this.ready(state);
        return;
      }
      state.image = img.src;
      state.el.classList.remove("is-failed");
      this.paint(state);
      this.ready(state);
      // A tile that loads on a second try counts as loaded.
      if (retried) {
        el.classList.add("leaflet-tile-loaded");
        this.fire("tileload", { tile: el, coords });
      }
    }) as HTMLImageElement;
    const state: TileState = {
      el,
      img,
      coords,
      image: null,
      settled: false,
      error: null,
      markers: null,
      version: -1,
      queued: false,
      done,
    };
    this.states.set(el, state);
    this.enqueue(state);
    return el;
  }

  // Loads the images of the tiles that failed once more, keeping the tiles and their markers in place.
  retryFailed(): void {
    for (const state of this.states.values())
      if (state.error) {
        state.error = null;
        state.img.src = this.getTileUrl(state.coords);
      }
  }

  markersChanged(): void {
    this.version++;
    for (const state of this.states.values()) this.enqueue(state);
    this.scheduleMarks();
  }

  private enqueue(state: TileState): void {
    if (state.queued) return;
    state.queued = true;
    this.queue.push(state);
    if (this.working) return;
    this.working = true;
    mark("trvn-map-frame-start");
    later(() => this.work());
  }

  // One slice of marker drawing: tiles in the order they were asked for, a tile's markers over as many
  // slices as they take.
  private work(): void {
    const deadline = performance.now() + SLICE_MS;
    do {
      if (!this.current) {
        const state = this.queue.shift();
        if (!state) break;
        state.queued = false;
        if (!this.states.has(state.el)) continue;
        const dpr = window.devicePixelRatio || 1;
        const side = Math.round(TILE_CSS * dpr);
        if (this.buffer?.width !== side) this.buffer = new PixelBuffer(side, side);
        this.current = {
          state,
          job: this.markerLayer.startTile(state.coords, dpr, this.buffer),
          version: this.version,
        };
      }
      const { state, job, version } = this.current;
      if (!this.states.has(state.el)) {
        this.current = null;
        continue;
      }
      if (!job.step(deadline)) break;
      this.current = null;
      this.draw(state, job.image(), version);
    } while (performance.now() < deadline);
    if (this.current || this.queue.length > 0) {
      later(() => this.work());
      return;
    }
    this.working = false;
    this.finishedMaybe();
  }

  private draw(state: TileState, image: Blob | null, version: number): void {
    if (version !== this.version) return;
    if (!image) {
      this.showMarkers(state, null, version);
      return;
    }
    const url = URL.createObjectURL(image);
    const decoded = new Image();
    decoded.src = url;
    this.decoding++;
    const shown = () => {
      this.decoding--;
      if (this.states.has(state.el) && version === this.version) this.showMarkers(state, url, version);
      else URL.revokeObjectURL(url);
      this.finishedMaybe();
    };
    decoded.decode().then(shown, shown);
  }

  private showMarkers(state: TileState, url: string | null, version: number): void {
    if (state.markers) URL.revokeObjectURL(state.markers);
    state.markers = url;
    state.version = version;
    this.paint(state);
    this.ready(state);
  }

  private paint(state: TileState): void {
    const layers = [state.markers, state.image].filter((u): u is string => !!u).map(cssUrl);
    state.el.style.backgroundImage = layers.join(", ");
  }

  // Hands the tile to Leaflet once its image has settled and its markers are drawn.
  private ready(state: TileState): void {
    if (!state.done || !state.settled || state.version < 0) return;
    const done = state.done;
    state.done = null;
    // A tile whose image failed still shows its markers.
    if (state.error) state.el.classList.add("is-failed");
    done(state.error ?? undefined, state.el);
    this.scheduleMarks();
  }

  private drop(el: HTMLElement): void {
    const state = this.states.get(el);
    if (!state) return;
    this.states.delete(el);
    if (state.markers) URL.revokeObjectURL(state.markers);
    state.markers = null;
    // Ends a pending request of the tile image.
    if (!state.settled) state.img.src = L.Util.emptyImageUrl;
  }

  private finishedMaybe(): void {
    if (this.working || this.decoding > 0) return;
    mark("trvn-map-frame-done");
    this.scheduleMarks();
  }

  private marksQueued = false;

  // The container's marks, once the events of this task are through (a move creates its tiles after its
  // end is announced).
  private scheduleMarks(): void {
    if (this.marksQueued) return;
    this.marksQueued = true;
    queueMicrotask(() => {
      this.marksQueued = false;
      this.updateMarks();
    });
  }

  private updateMarks(): void {
    const map = this._map;
    if (!map) return;
    const box = map.getContainer();
    const zoom = Math.round(map.getZoom());
    let pending = this.working || this.decoding > 0;
    if (!pending)
      for (const state of this.states.values())
        if (state.coords.z === zoom && (state.done || state.version !== this.version)) {
          pending = true;
          break;
        }
    if (pending) {
      box.dataset.markersPending = "1";
      return;
    }
    delete box.dataset.markersPending;
    box.dataset.markersDrawn = String(this.markerLayer.shown ? this.markerLayer.countInView() : 0);
    mark("trvn-map-view-drawn");
  }
}
