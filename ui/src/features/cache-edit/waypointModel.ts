// The waypoint form as text and the request it sends to save_waypoint.
import { formatCoordsDdm, projectCoordinates, type LatLon } from "../../lib/geo";
import type { SaveWaypointRequest, WaypointRecord } from "../../lib/types";

export const WAYPOINT_TYPES = [
  "Parking Area",
  "Virtual Stage",
  "Physical Stage",
  "Final Location",
  "Trailhead",
  "Reference Point",
  "Waypoint",
] as const;

export interface WaypointForm {
  // the stored code of the waypoint being edited; null for a new one
  originalCode: string | null;
  // the stored address of the edited waypoint, sent back unchanged (the form does not show it)
  url: string | null;
  prefix: string;
  code: string;
  waypointType: string;
  name: string;
  coords: string;
  comment: string;
}

export interface ParentCache {
  gcCode: string;
  lat: number;
  lon: number;
}

export function newWaypointForm(cache: ParentCache): WaypointForm {
  return {
    originalCode: null,
    url: null,
    prefix: "S1",
    code: "",
    waypointType: "Reference Point",
    name: "",
    coords: formatCoordsDdm(cache.lat, cache.lon),
    comment: "",
  };
}

export function editWaypointForm(w: WaypointRecord): WaypointForm {
  return {
    originalCode: w.code,
    url: w.url ?? null,
    prefix: w.prefix ?? "",
    code: w.code,
    waypointType: w.waypointType ?? "",
    name: w.name ?? "",
    coords: formatCoordsDdm(w.lat, w.lon),
    comment: w.comment ?? "",
  };
}

// The code the back end makes for an empty code field.
export function codePlaceholder(prefix: string, parentCode: string): string {
  return `${prefix.trim().toUpperCase() || "WP"}${parentCode.trim().toUpperCase().replace(/^GC/, "")}`;
}

export function saveRequest(form: WaypointForm, parentGcCode: string, at: LatLon): SaveWaypointRequest {
  const comment = form.comment.trim();
  return {
    originalCode: form.originalCode,
    code: form.code.trim(),
    parentGcCode,
    prefix: form.prefix.trim(),
    name: form.name.trim(),
    waypointType: form.waypointType,
    lat: at.lat,
    lon: at.lon,
    comment: comment === "" ? null : comment,
    url: form.originalCode === null ? null : form.url,
  };
}

export interface Projection {
  start: string; // "" for the cache, else a waypoint code
  distance: string;
  unit: "m" | "km";
  bearing: string;
}

export const DEFAULT_PROJECTION: Projection = { start: "", distance: "100", unit: "m", bearing: "0" };

const decimal = (s: string) => (s.trim() === "" ? Number.NaN : Number(s.trim().replace(",", ".")));

// The projected point as the coordinate text, or null when distance or bearing cannot be read.
export function projectedText(p: Projection, cache: ParentCache, waypoints: readonly WaypointRecord[]): string | null {
  const distance = decimal(p.distance);
  const bearing = decimal(p.bearing);
  if (!Number.isFinite(distance) || distance < 0 || !Number.isFinite(bearing)) return null;
  const from = waypoints.find((w) => w.code === p.start) ?? cache;
  const metres = p.unit === "km" ? distance * 1000 : distance;
  const to = projectCoordinates(from.lat, from.lon, metres, bearing);
  return formatCoordsDdm(to.lat, to.lon);
}
