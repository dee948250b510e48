// What the main window and the detached map window exchange: the map state pushed with
// "detached-map-sync" and the user's actions sent back with "detached-map-action".
import { formatDistance, type LatLon, type MapArea } from "../../lib/geo";
import type { DbStatus, Language, ThemeSetting } from "../../lib/types";
import type { MapViewState, RadiusOverlay } from "../../features/map";

export const DETACHED_LABEL = "detached-map";
export const SYNC_EVENT = "detached-map-sync";
export const ACTION_EVENT = "detached-map-action";

export interface DetachedMapState {
  dbStatus: DbStatus;
  dataRevision: number;
  totalCacheCount: number;
  isFiltered: boolean;
  filteredCodes: string[] | null;
  activeFilterCount: number;
  selectedCode: string | null;
  focusCode: string | null;
  focusNonce: number;
  homeCoords: LatLon | null;
  refPoint: LatLon | null;
  radiusOverlay: RadiusOverlay | null;
  mapArea: MapArea | null;
  persistedState: MapViewState | null;
  language: Language;
  theme: ThemeSetting;
}

export type DetachedMapAction =
  | { type: "ready" }
  | { type: "select-code"; code: string | null }
  | { type: "clear-focus" }
  | { type: "show-in-table"; code: string }
  | { type: "edit-cache"; code: string; tab: string }
  | { type: "open-listing"; url: string }
  | { type: "open-filter" }
  | { type: "set-map-area"; area: MapArea | null }
  | { type: "reset-filters" }
  | { type: "create-db" }
  | { type: "open-db" }
  | { type: "import-gpx" }
  | { type: "persist-state"; state: MapViewState }
  | { type: "dock-map"; state: MapViewState | null };

export const ACTION_TYPES = [
  "ready",
  "select-code",
  "clear-focus",
  "show-in-table",
  "edit-cache",
  "open-listing",
  "open-filter",
  "set-map-area",
  "reset-filters",
  "create-db",
  "open-db",
  "import-gpx",
  "persist-state",
  "dock-map",
] as const;

// Only the listed types with well-formed keys are acted upon; anything else is dropped.
export function readAction(raw: unknown): DetachedMapAction | null {
  if (!raw || typeof raw !== "object") return null;
  const a = raw as Record<string, unknown>;
  const type = a.type;
  if (typeof type !== "string" || !(ACTION_TYPES as readonly string[]).includes(type)) return null;
  const str = (v: unknown) => (typeof v === "string" ? v : null);
  switch (type) {
    case "select-code":
      return a.code === null || typeof a.code === "string" ? { type, code: a.code as string | null } : null;
    case "show-in-table":
      return str(a.code) !== null ? { type, code: a.code as string } : null;
    case "edit-cache":
      return str(a.code) !== null ? { type, code: a.code as string, tab: str(a.tab) ?? "general" } : null;
    case "open-listing":
      return str(a.url) !== null ? { type, url: a.url as string } : null;
    case "set-map-area":
      return { type, area: (a.area ?? null) as MapArea | null };
    case "persist-state":
      return isMapViewState(a.state) ? { type, state: a.state } : null;
    case "dock-map":
      return { type, state: isMapViewState(a.state) ? a.state : null };
    default:
      return { type } as DetachedMapAction;
  }
}

export function isMapViewState(v: unknown): v is MapViewState {
  if (!v || typeof v !== "object") return false;
  const s = v as Record<string, unknown>;
  return (
    typeof s.dbPath === "string" &&
    Array.isArray(s.center) &&
    s.center.length === 2 &&
    s.center.every((n) => typeof n === "number" && Number.isFinite(n)) &&
    typeof s.zoom === "number" &&
    Number.isFinite(s.zoom) &&
    typeof s.baseLayer === "string" &&
    ["osm", "topo", "sat", "cycle"].includes(s.baseLayer) &&
    typeof s.clusteringEnabled === "boolean" &&
    typeof s.showProximity === "boolean"
  );
}

// The rings of an active distance filter whose centre resolves.
export function radiusOverlayFor(
  range: { minKm: number | null; maxKm: number | null },
  active: boolean,
  center: LatLon | null,
  isCustom: boolean,
  lang: Language,
): RadiusOverlay | null {
  if (!active || !center) return null;
  const { minKm, maxKm } = range;
  let label = "";
  if (minKm !== null && maxKm !== null) label = `${formatDistance(minKm, lang)} – ${formatDistance(maxKm, lang)}`;
  else if (maxKm !== null) label = `≤ ${formatDistance(maxKm, lang)}`;
  else if (minKm !== null) label = `≥ ${formatDistance(minKm, lang)}`;
  return { lat: center.lat, lon: center.lon, minKm, maxKm, isCustom, label };
}
