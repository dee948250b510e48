// Distances, bearings, number texts, map areas and grid clustering.
import type { LatLon } from "./coords";

export type Language = "de" | "en";

export const EARTH_RADIUS_KM = 6371.0088;
export const EN_DASH = "–";

const COMPASS_DE = ["N", "NO", "O", "SO", "S", "SW", "W", "NW"];
const COMPASS_EN = ["N", "NE", "E", "SE", "S", "SW", "W", "NW"];

const toRad = (deg: number) => (deg * Math.PI) / 180;

export function haversineKm(lat1: number, lon1: number, lat2: number, lon2: number): number {
  const dPhi = toRad(lat2 - lat1);
  const dLambda = toRad(lon2 - lon1);
  const s1 = Math.sin(dPhi / 2);
  const s2 = Math.sin(dLambda / 2);
  const a = s1 * s1 + Math.cos(toRad(lat1)) * Math.cos(toRad(lat2)) * s2 * s2;
  return EARTH_RADIUS_KM * 2 * Math.atan2(Math.sqrt(a), Math.sqrt(Math.max(0, 1 - a)));
}

export function initialBearingDeg(lat1: number, lon1: number, lat2: number, lon2: number): number {
  const phi1 = toRad(lat1);
  const phi2 = toRad(lat2);
  const dLambda = toRad(lon2 - lon1);
  const y = Math.sin(dLambda) * Math.cos(phi2);
  const x = Math.cos(phi1) * Math.sin(phi2) - Math.sin(phi1) * Math.cos(phi2) * Math.cos(dLambda);
  return ((Math.atan2(y, x) * 180) / Math.PI + 360) % 360;
}

export function compassPoint(degrees: number, language: Language | string): string {
  const index = Math.round((((degrees % 360) + 360) % 360) / 45) % 8;
  return (language === "de" ? COMPASS_DE : COMPASS_EN)[index]!;
}

export function formatDistance(km: number, language: Language | string): string {
  if (!Number.isFinite(km) || km < 0) return EN_DASH;
  if (km < 1) return `${Math.round(km * 1000)} m`;
  if (km >= 100) return `${Math.round(km).toLocaleString(language === "de" ? "de-DE" : "en-US")} km`;
  const text = km.toFixed(1);
  return `${language === "de" ? text.replace(".", ",") : text} km`;
}

export function formatBearing(degrees: number, language: Language | string): string {
  if (!Number.isFinite(degrees)) return EN_DASH;
  let n = Math.round(((degrees % 360) + 360) % 360);
  if (n === 360) n = 0;
  return `${compassPoint(n, language)} ${n}°`;
}

export function formatElevation(metres: number | null | undefined, language: Language | string): string {
  if (metres === null || metres === undefined || !Number.isFinite(metres)) return EN_DASH;
  return `${Math.round(metres).toLocaleString(language === "de" ? "de-DE" : "en-US")} m`;
}

// Difficulty and terrain: "2.0", "2.5"; always a decimal point.
export function formatRating(value: number | null | undefined): string {
  if (value === null || value === undefined || typeof value !== "number" || Number.isNaN(value)) return EN_DASH;
  return Number.isInteger(value) ? value.toFixed(1) : String(value);
}

export type MapArea =
  | { kind: "rect"; south: number; west: number; north: number; east: number }
  | { kind: "circle"; lat: number; lon: number; radiusKm: number }
  | { kind: "polygon"; points: LatLon[] };

// Even-odd rule with longitude as x and latitude as y.
export function pointInPolygon(lat: number, lon: number, points: readonly LatLon[]): boolean {
  if (points.length < 3) return false;
  let inside = false;
  for (let i = 0, j = points.length - 1; i < points.length; j = i++) {
    const pi = points[i]!;
    const pj = points[j]!;
    if (
      pi.lat > lat !== pj.lat > lat &&
      lon < ((pj.lon - pi.lon) * (lat - pi.lat)) / (pj.lat - pi.lat + 1e-12) + pi.lon
    ) {
      inside = !inside;
    }
  }
  return inside;
}

export function pointInMapArea(lat: number, lon: number, area: MapArea): boolean {
  if (!Number.isFinite(lat) || !Number.isFinite(lon)) return false;
  switch (area.kind) {
    case "rect":
      return (
        lat >= Math.min(area.south, area.north) &&
        lat <= Math.max(area.south, area.north) &&
        lon >= Math.min(area.west, area.east) &&
        lon <= Math.max(area.west, area.east)
      );
    case "circle":
      return haversineKm(area.lat, area.lon, lat, lon) <= area.radiusKm;
    case "polygon":
      return pointInPolygon(lat, lon, area.points);
  }
}

export interface Cluster<T> {
  lat: number;
  lon: number;
  items: T[];
}

export function clusterByGrid<T extends LatLon>(
  items: readonly T[],
  project: (lat: number, lon: number) => { x: number; y: number },
  cellSize = 56,
): Cluster<T>[] {
  const cells = new Map<string, T[]>();
  for (const item of items) {
    if (!Number.isFinite(item.lat) || !Number.isFinite(item.lon)) continue;
    const { x, y } = project(item.lat, item.lon);
    const key = `${Math.floor(x / cellSize)}:${Math.floor(y / cellSize)}`;
    const cell = cells.get(key);
    if (cell) cell.push(item);
    else cells.set(key, [item]);
  }
  return [...cells.values()].map((members) => ({
    lat: members.reduce((s, m) => s + m.lat, 0) / members.length,
    lon: members.reduce((s, m) => s + m.lon, 0) / members.length,
    items: members,
  }));
}
