// The map's pure rules: positions, stacks, the spider's offsets, cluster bubbles, marker looks, tooltip
// HTML, the saved view state and the figures of the drawing and measuring tools.
import { cacheTypeBadge } from "../../lib/cacheTypes";
import { escapeHtml, formatRating, haversineKm, initialBearingDeg, type LatLon, type MapArea } from "../../lib/geo";
import type { CacheRecord, WaypointRecord } from "../../lib/types";

export const START_CENTER: [number, number] = [51.1657, 10.4515];
export const START_ZOOM = 6;
export const STACK_PICK_RADIUS = 14;
export const PROXIMITY_MIN_ZOOM = 12;
export const CLUSTER_MAX_ZOOM = 14;
export const CLUSTER_CELL = 56;
export const STACK_KEY_FACTOR = 50000;
export const PROXIMITY_RADIUS_M = 161;

export type BaseLayerId = "osm" | "topo" | "sat" | "cycle";
export const BASE_LAYER_IDS: readonly BaseLayerId[] = ["osm", "topo", "sat", "cycle"];

export interface MapViewState {
  dbPath: string;
  center: [number, number];
  zoom: number;
  baseLayer: BaseLayerId;
  clusteringEnabled: boolean;
  showProximity: boolean;
}

export interface RadiusOverlay {
  lat: number;
  lon: number;
  minKm: number | null;
  maxKm: number | null;
  isCustom: boolean;
  label: string;
}

// The cache fields the map reads.
export type MapCache = Pick<
  CacheRecord,
  | "gcCode"
  | "name"
  | "cacheType"
  | "container"
  | "difficulty"
  | "terrain"
  | "lat"
  | "lon"
  | "found"
  | "foundDate"
  | "available"
  | "archived"
  | "owner"
  | "favoritePoints"
  | "url"
  | "waypointCount"
>;

export type MapWaypoint = Pick<WaypointRecord, "code" | "prefix" | "name" | "waypointType" | "lat" | "lon">;

export interface SpiderGroup<T extends MapCache = MapCache> {
  centerLat: number;
  centerLon: number;
  caches: T[];
}

const finite = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);

export function hasFiniteCoords(c: { lat: unknown; lon: unknown }): c is { lat: number; lon: number } {
  return finite(c.lat) && finite(c.lon);
}

// A cache at 0/0 counts as one without coordinates.
export function hasMapPosition(c: { lat: unknown; lon: unknown }): c is { lat: number; lon: number } {
  return hasFiniteCoords(c) && !(Math.abs(c.lat) < 0.000001 && Math.abs(c.lon) < 0.000001);
}

export function stackKey(lat: number, lon: number): string {
  const a = Math.round(lat * STACK_KEY_FACTOR);
  const b = Math.round(lon * STACK_KEY_FACTOR);
  return `${a === 0 ? 0 : a},${b === 0 ? 0 : b}`;
}

// The number a stack is kept under: the stack key's two integers in one exact number when they have up to
// 26 bits (coordinates within ±1342°), the key's text otherwise (a text key per cache costs a long list more
// than the grouping itself).
function spotKey(lat: number, lon: number): number | string {
  const a = Math.round(lat * STACK_KEY_FACTOR);
  const b = Math.round(lon * STACK_KEY_FACTOR);
  const limit = 2 ** 26;
  return Math.abs(a) < limit && Math.abs(b) < limit ? a * 2 ** 27 + b : stackKey(lat, lon);
}

// Caches on one spot, by stack key, in list order; filled at once or a cache at a time.
export class StackIndex<T extends MapCache> {
  private readonly groups = new Map<number | string, T[]>();

  constructor(caches: readonly T[] = []) {
    for (const c of caches) this.add(c);
  }

  add(c: T): void {
    if (!hasMapPosition(c)) return;
    const key = spotKey(c.lat, c.lon);
    const list = this.groups.get(key);
    if (list) list.push(c);
    else this.groups.set(key, [c]);
  }

  // The caches on the spot of (lat, lon).
  at(lat: number, lon: number): T[] | undefined {
    return this.groups.get(spotKey(lat, lon));
  }

  values(): IterableIterator<T[]> {
    return this.groups.values();
  }
}

// The caches on the spot of `c`, in list order (a scan, for one cache without an index).
export function stackOf<T extends MapCache>(caches: readonly T[], c: MapCache): T[] {
  if (!hasMapPosition(c)) return [];
  const key = spotKey(c.lat, c.lon);
  return caches.filter((x) => hasMapPosition(x) && spotKey(x.lat, x.lon) === key);
}

export function buildStackIndex<T extends MapCache>(caches: readonly T[]): StackIndex<T> {
  return new StackIndex(caches);
}

export function spiderfyOffsets(n: number): { x: number; y: number }[] {
  const out: { x: number; y: number }[] = [];
  if (n <= 0) return out;
  if (n <= 8) {
    const radius = Math.max(30, 14 + 3.5 * n);
    for (let i = 0; i < n; i++) {
      const angle = ((-90 + (360 * i) / n) * Math.PI) / 180;
      out.push({ x: Math.cos(angle) * radius, y: Math.sin(angle) * radius });
    }
    return out;
  }
  let a = -Math.PI / 2;
  for (let i = 0; i < n; i++) {
    const radius = 26 + 4.5 * (a + Math.PI / 2);
    out.push({ x: Math.cos(a) * radius, y: Math.sin(a) * radius });
    a += 28 / radius;
  }
  return out;
}

export function byGcCode<T extends { gcCode: string }>(a: T, b: T): number {
  return a.gcCode < b.gcCode ? -1 : a.gcCode > b.gcCode ? 1 : 0;
}

export interface ClusterBubble {
  cls: "sm" | "md" | "lg";
  size: number;
  label: string;
}

export function clusterBubble(count: number): ClusterBubble {
  const label = count >= 1000 ? `${(Math.round(count / 100) / 10).toFixed(1)}k` : String(count);
  if (count < 20) return { cls: "sm", size: 32, label };
  if (count < 100) return { cls: "md", size: 38, label };
  return { cls: "lg", size: 44, label };
}

export function stackBadgeLabel(count: number): string {
  return count > 99 ? "99+" : String(count);
}

export type MarkerState = "archived" | "disabled" | "active";

export interface MarkerLook {
  state: MarkerState;
  fill: string;
  fillOpacity: number;
  stroke: string;
  weight: number;
  dash: number[] | null;
  // the type colour, for the dot of archived caches
  typeColor: string;
}

export function markerState(c: Pick<MapCache, "archived" | "available">): MarkerState {
  if (c.archived) return "archived";
  if (!c.available) return "disabled";
  return "active";
}

export function markerLook(c: Pick<MapCache, "archived" | "available" | "found" | "cacheType">): MarkerLook {
  const typeColor = cacheTypeBadge(c.cacheType).color;
  const state = markerState(c);
  if (state === "archived")
    return { state, fill: "#1e293b", fillOpacity: 0.96, stroke: "#ef4444", weight: 2.5, dash: null, typeColor };
  if (state === "disabled")
    return {
      state,
      fill: typeColor,
      fillOpacity: 0.9,
      stroke: c.found ? "#fbbf24" : "#f59e0b",
      weight: 2.5,
      dash: [4, 3],
      typeColor,
    };
  return c.found
    ? { state, fill: typeColor, fillOpacity: 1, stroke: "#fbbf24", weight: 2.5, dash: null, typeColor }
    : { state, fill: typeColor, fillOpacity: 1, stroke: "#ffffff", weight: 2, dash: null, typeColor };
}

// markerLook with one look object per kind of marker (type, state, found), for long lists.
export function sharedMarkerLooks(): (
  c: Pick<MapCache, "archived" | "available" | "found" | "cacheType">,
) => MarkerLook {
  const byType = new Map<string, MarkerLook[]>();
  return (c) => {
    let looks = byType.get(c.cacheType);
    if (!looks) {
      looks = [];
      byType.set(c.cacheType, looks);
    }
    const slot = (c.archived ? 4 : 0) | (c.available ? 2 : 0) | (c.found ? 1 : 0);
    return (looks[slot] ??= markerLook(c));
  };
}

export function dtText(c: Pick<MapCache, "difficulty" | "terrain">): string {
  return `${formatRating(c.difficulty)}/${formatRating(c.terrain)}`;
}

// Every value put into tooltip HTML is escaped.
export function cacheTooltipHtml(c: Pick<MapCache, "gcCode" | "name" | "difficulty" | "terrain">): string {
  return (
    `<b>${escapeHtml(c.gcCode)}</b> · ${escapeHtml(c.name ?? "")} ` +
    `<span class="map-tip-dt">(${escapeHtml(dtText(c))})</span>`
  );
}

export function stackTooltipHtml(
  caches: readonly Pick<MapCache, "gcCode" | "name">[],
  texts: { header: (n: number) => string; more: (n: number) => string; hint: string },
): string {
  const lines = caches
    .slice(0, 6)
    .map((c) => `<div><b>${escapeHtml(c.gcCode)}</b> · ${escapeHtml(c.name ?? "")}</div>`)
    .join("");
  const more = caches.length > 6 ? `<div>${escapeHtml(texts.more(caches.length - 6))}</div>` : "";
  return (
    `<div><b>${escapeHtml(texts.header(caches.length))}</b></div>${lines}${more}` +
    `<div class="map-tip-hint">${escapeHtml(texts.hint)}</div>`
  );
}

export function waypointLabel(prefix: string | null | undefined): string {
  const p = (prefix ?? "").slice(0, 2).toUpperCase();
  return p === "" ? "WP" : p;
}

export function waypointTooltipHtml(w: MapWaypoint): string {
  return `<b>${escapeHtml(w.code ?? "")}</b> · ${escapeHtml(w.name ?? "")} ` + `(${escapeHtml(w.waypointType ?? "")})`;
}

// Waypoint types that get no 161 m circle.
export function waypointGetsCircle(type: string | null | undefined): boolean {
  const lower = (type ?? "").toLowerCase();
  return !["parking", "trailhead", "reference"].some((t) => lower.includes(t));
}

// "2024-05-01T10:00:00Z" → "2024-05-01 10:00:00".
export function foundDateText(value: string | null | undefined): string {
  if (!value) return "–";
  return value.replace("T", " ").replace(/(?:[zZ]|[+-]\d{2}:?\d{2})$/, "");
}

export function isBaseLayerId(v: unknown): v is BaseLayerId {
  return typeof v === "string" && (BASE_LAYER_IDS as readonly string[]).includes(v);
}

// A kept state is used only for the database it belongs to.
export function stateFor(state: MapViewState | null | undefined, dbPath: string | null): MapViewState | null {
  if (!state || !dbPath || state.dbPath !== dbPath) return null;
  return state;
}

// The stack group of the info card: the open spider when it holds the selection, else the selection's stack.
export function infoStackGroup<T extends MapCache>(selected: T, spider: SpiderGroup<T> | null, stack: T[]): T[] | null {
  if (spider && spider.caches.some((c) => c.gcCode === selected.gcCode)) return spider.caches;
  return stack.length > 1 ? stack : null;
}

// --- Drawing and measuring ---

export function rectFromDrag(a: LatLon, b: LatLon): MapArea | null {
  const south = Math.min(a.lat, b.lat);
  const north = Math.max(a.lat, b.lat);
  const west = Math.min(a.lon, b.lon);
  const east = Math.max(a.lon, b.lon);
  if (north - south > 0.0001 || east - west > 0.0001) return { kind: "rect", south, west, north, east };
  return null;
}

export function circleFromDrag(center: LatLon, edge: LatLon): MapArea | null {
  const km = haversineKm(center.lat, center.lon, edge.lat, edge.lon);
  return km > 0.02 ? { kind: "circle", lat: center.lat, lon: center.lon, radiusKm: km } : null;
}

// The preview circle's radius in metres: at least 25 m.
export function previewRadiusM(center: LatLon, edge: LatLon): number {
  return Math.max(25, haversineKm(center.lat, center.lon, edge.lat, edge.lon) * 1000);
}

export interface MeasureFigures {
  legs: { km: number; bearing: number; mid: LatLon }[];
  totalKm: number;
  directKm: number;
  bearing: number;
}

export function measureFigures(points: readonly LatLon[]): MeasureFigures | null {
  if (points.length < 2) return null;
  const legs: MeasureFigures["legs"] = [];
  let totalKm = 0;
  for (let i = 1; i < points.length; i++) {
    const a = points[i - 1]!;
    const b = points[i]!;
    const km = haversineKm(a.lat, a.lon, b.lat, b.lon);
    totalKm += km;
    legs.push({
      km,
      bearing: initialBearingDeg(a.lat, a.lon, b.lat, b.lon),
      mid: { lat: (a.lat + b.lat) / 2, lon: (a.lon + b.lon) / 2 },
    });
  }
  const first = points[0]!;
  const last = points[points.length - 1]!;
  return {
    legs,
    totalKm,
    directKm: haversineKm(first.lat, first.lon, last.lat, last.lon),
    bearing: initialBearingDeg(first.lat, first.lon, last.lat, last.lon),
  };
}
