// Leaflet pieces the map's layers share: the layer groups and the handle of one map, marker icons, a fast
// projection of many points and a widened view.
import L from "leaflet";
import { cacheTypeBadge } from "../../lib/cacheTypes";
import type { CacheMarkerLayer } from "./CacheMarkerLayer";
import type { MapCache } from "./model";

// The ten layer groups, bottom to top.
export const GROUPS = [
  "proximity",
  "area",
  "home",
  "markers",
  "clusters",
  "selected",
  "spider",
  "waypoints",
  "drawing",
  "measuring",
] as const;
export type GroupName = (typeof GROUPS)[number];
export type Groups = Record<GroupName, L.LayerGroup>;

export interface MapHandle {
  map: L.Map;
  groups: Groups;
  markers: CacheMarkerLayer;
  toolRenderer: L.Renderer;
  path: string;
}

export function iconElement(className: string, size: number | [number, number], text = ""): HTMLElement {
  const el = document.createElement("div");
  el.className = className;
  const [w, h] = typeof size === "number" ? [size, size] : size;
  el.style.width = `${w}px`;
  el.style.height = `${h}px`;
  el.textContent = text;
  return el;
}

export function cacheIcon(c: MapCache, selected: boolean): L.DivIcon {
  const size = selected ? 28 : 22;
  const classes = ["gc-marker"];
  if (selected) classes.push("is-selected");
  if (c.found) classes.push("is-found");
  if (c.archived) classes.push("is-archived");
  else if (!c.available) classes.push("is-disabled");
  const el = iconElement(classes.join(" "), size);
  el.style.background = cacheTypeBadge(c.cacheType).color;
  el.dataset.code = c.gcCode;
  const inner = document.createElement("span");
  inner.className = "gc-marker-symbol";
  inner.textContent = c.archived ? "×" : c.available ? "" : "";
  el.appendChild(inner);
  if (c.found) {
    const check = document.createElement("span");
    check.className = "gc-marker-found";
    check.textContent = "✓";
    el.appendChild(check);
  }
  return L.divIcon({ className: "", html: el, iconSize: [size, size], iconAnchor: [size / 2, size / 2] });
}

export function roundIcon(className: string, size: number, symbol: string): L.DivIcon {
  return L.divIcon({
    className: "",
    html: iconElement(className, size, symbol),
    iconSize: [size, size],
    iconAnchor: [size / 2, size / 2],
  });
}

// Container pixels of many points at once (the map's Web Mercator projection without a call per point).
export function containerProjector(map: L.Map): (lat: number, lon: number) => { x: number; y: number } {
  const zoom = map.getZoom();
  const scale = map.options.crs!.scale(zoom);
  const offset = map.containerPointToLayerPoint([0, 0]).add(map.getPixelOrigin());
  return (lat, lon) => {
    const clamped = Math.max(-85.0511287798, Math.min(85.0511287798, lat));
    const s = Math.sin((clamped * Math.PI) / 180);
    return {
      x: ((lon + 180) / 360) * scale - offset.x,
      y: (0.5 - Math.log((1 + s) / (1 - s)) / (4 * Math.PI)) * scale - offset.y,
    };
  };
}

export function widened(bounds: L.LatLngBounds, ratio: number): L.LatLngBounds {
  return bounds.pad(ratio);
}
