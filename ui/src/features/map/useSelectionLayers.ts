// The selected cache on the map: its marker (unless the open spider shows it) and its waypoints, fetched
// from the back end and drawn with a dashed line to the cache.
import { useEffect, useState } from "react";
import L from "leaflet";
import { invoke } from "../../lib/bridge";
import { cacheIcon, iconElement, type MapHandle } from "./leafletParts";
import {
  cacheTooltipHtml,
  hasFiniteCoords,
  waypointLabel,
  waypointTooltipHtml,
  type MapCache,
  type MapWaypoint,
  type SpiderGroup,
} from "./model";

interface SelectionLayersInput<T extends MapCache> {
  handle: MapHandle | null;
  activePath: string | null;
  selectedCache: T | null;
  spider: SpiderGroup<T> | null;
  expandStack: (c: T) => void;
}

export function useSelectionLayers<T extends MapCache>(input: SelectionLayersInput<T>): MapWaypoint[] {
  const { handle, activePath, selectedCache, spider, expandStack } = input;
  const [waypoints, setWaypoints] = useState<MapWaypoint[]>([]);

  useEffect(() => {
    if (!handle) return;
    const layer = handle.groups.selected;
    layer.clearLayers();
    if (!selectedCache || !hasFiniteCoords(selectedCache)) return;
    if (spider?.caches.some((c) => c.gcCode === selectedCache.gcCode)) return;
    L.marker([selectedCache.lat, selectedCache.lon], { icon: cacheIcon(selectedCache, true), zIndexOffset: 1000 })
      .bindTooltip(cacheTooltipHtml(selectedCache), { direction: "top", offset: [0, -10] })
      .on("click", () => expandStack(selectedCache))
      .addTo(layer);
  }, [handle, selectedCache, spider, expandStack]);

  const selectedWaypointCount = selectedCache?.waypointCount ?? 0;
  const selectedForWaypoints = selectedCache?.gcCode ?? null;
  useEffect(() => {
    setWaypoints([]);
    if (!selectedForWaypoints || selectedWaypointCount === 0) return;
    let current = true;
    invoke("get_waypoints", { parentGcCode: selectedForWaypoints })
      .then((list) => {
        if (current && Array.isArray(list)) setWaypoints(list);
      })
      .catch(() => {});
    return () => {
      current = false;
    };
  }, [selectedForWaypoints, selectedWaypointCount, activePath]);

  useEffect(() => {
    if (!handle) return;
    const layer = handle.groups.waypoints;
    layer.clearLayers();
    if (!selectedCache || !hasFiniteCoords(selectedCache)) return;
    for (const w of waypoints) {
      if (!hasFiniteCoords(w)) continue;
      L.polyline(
        [
          [selectedCache.lat, selectedCache.lon],
          [w.lat, w.lon],
        ],
        { color: "#60a5fa", weight: 1.5, opacity: 0.85, dashArray: "5 5", interactive: false },
      ).addTo(layer);
      const el = iconElement("map-waypoint-marker", 22, waypointLabel(w.prefix));
      el.title = w.code ?? "";
      L.marker([w.lat, w.lon], {
        icon: L.divIcon({ className: "", html: el, iconSize: [22, 22], iconAnchor: [11, 11] }),
        zIndexOffset: 900,
      })
        .bindTooltip(waypointTooltipHtml(w), { direction: "top", offset: [0, -10] })
        .addTo(layer);
    }
  }, [handle, waypoints, selectedCache]);

  return waypoints;
}
