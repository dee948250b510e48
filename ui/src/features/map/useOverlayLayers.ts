// The map's overlays under the caches: 161 m circles, home with the distance filter's rings, and the area
// filter's shape.
import { useEffect, type RefObject } from "react";
import L from "leaflet";
import { escapeHtml, formatCoordsDdm, isPhysicalCacheType, type LatLon, type MapArea } from "../../lib/geo";
import type { Dictionary } from "../../lib/i18n";
import { roundIcon, widened, type MapHandle } from "./leafletParts";
import {
  PROXIMITY_MIN_ZOOM,
  PROXIMITY_RADIUS_M,
  hasFiniteCoords,
  hasMapPosition,
  waypointGetsCircle,
  type MapCache,
  type MapWaypoint,
  type RadiusOverlay,
} from "./model";

interface OverlayLayersInput {
  handle: MapHandle | null;
  stageRef: RefObject<HTMLDivElement | null>;
  caches: readonly MapCache[];
  waypoints: readonly MapWaypoint[];
  proximity: boolean;
  zoom: number;
  moveCount: number;
  homeCoords: LatLon | null;
  radiusOverlay: RadiusOverlay | null;
  mapArea: MapArea | null;
  t: Dictionary;
}

export function useOverlayLayers(input: OverlayLayersInput) {
  const { handle, stageRef, caches, waypoints, proximity, zoom, moveCount, homeCoords, radiusOverlay, mapArea, t } =
    input;

  // 161 m circles from zoom 12 on, inside the view widened by 15 %.
  useEffect(() => {
    if (!handle) return;
    const layer = handle.groups.proximity;
    layer.clearLayers();
    if (!proximity || zoom < PROXIMITY_MIN_ZOOM) return;
    const bounds = widened(handle.map.getBounds(), 0.15);
    const style = {
      radius: PROXIMITY_RADIUS_M,
      color: "#ef4444",
      weight: 1.25,
      dashArray: "4 4",
      fillColor: "#ef4444",
      fillOpacity: 0.08,
      interactive: false,
    };
    for (const c of caches) {
      if (!hasMapPosition(c) || c.archived || !isPhysicalCacheType(c.cacheType)) continue;
      if (!bounds.contains([c.lat, c.lon])) continue;
      L.circle([c.lat, c.lon], style).addTo(layer);
    }
    for (const w of waypoints) {
      if (!hasFiniteCoords(w) || !waypointGetsCircle(w.waypointType) || !bounds.contains([w.lat, w.lon])) continue;
      L.circle([w.lat, w.lon], { ...style, color: "#f97316", fillColor: "#f97316" }).addTo(layer);
    }
    if (stageRef.current) stageRef.current.dataset.circles = String(layer.getLayers().length);
  }, [handle, stageRef, proximity, zoom, moveCount, caches, waypoints]);

  // Home and the distance filter's rings.
  useEffect(() => {
    if (!handle) return;
    const layer = handle.groups.home;
    layer.clearLayers();
    if (radiusOverlay) {
      const center = L.latLng(radiusOverlay.lat, radiusOverlay.lon);
      if (radiusOverlay.maxKm !== null && radiusOverlay.maxKm > 0)
        L.circle(center, {
          radius: radiusOverlay.maxKm * 1000,
          color: "#38bdf8",
          weight: 2,
          dashArray: "6 6",
          fillColor: "#38bdf8",
          fillOpacity: 0.08,
          interactive: false,
        }).addTo(layer);
      if (radiusOverlay.minKm !== null && radiusOverlay.minKm > 0)
        L.circle(center, {
          radius: radiusOverlay.minKm * 1000,
          color: "#f59e0b",
          weight: 1.5,
          dashArray: "4 4",
          fillColor: "#f59e0b",
          fillOpacity: 0.05,
          interactive: false,
        }).addTo(layer);
      if (radiusOverlay.isCustom)
        L.marker(center, { icon: roundIcon("map-radius-center", 26, "⌖"), zIndexOffset: 750 })
          .bindTooltip(
            `<b>${escapeHtml(t.mapRadiusCenterTooltip)}</b><br>${escapeHtml(formatCoordsDdm(radiusOverlay.lat, radiusOverlay.lon))}`,
            { direction: "top" },
          )
          .addTo(layer);
    }
    if (homeCoords)
      L.marker([homeCoords.lat, homeCoords.lon], { icon: roundIcon("map-home-marker", 28, "⌂"), zIndexOffset: 800 })
        .bindTooltip(
          `<b>${escapeHtml(t.mapHomeTooltip)}</b><br>${escapeHtml(formatCoordsDdm(homeCoords.lat, homeCoords.lon))}`,
          { direction: "top" },
        )
        .addTo(layer);
  }, [handle, homeCoords, radiusOverlay, t]);

  // The area filter.
  useEffect(() => {
    if (!handle) return;
    const layer = handle.groups.area;
    layer.clearLayers();
    if (!mapArea) return;
    const style = {
      color: "#10b981",
      weight: 2,
      dashArray: "6 4",
      fillColor: "#10b981",
      fillOpacity: 0.09,
      interactive: false,
    };
    if (mapArea.kind === "rect")
      L.rectangle(
        [
          [mapArea.south, mapArea.west],
          [mapArea.north, mapArea.east],
        ],
        style,
      ).addTo(layer);
    else if (mapArea.kind === "circle")
      L.circle([mapArea.lat, mapArea.lon], { ...style, radius: mapArea.radiusKm * 1000 }).addTo(layer);
    else if (mapArea.points.length >= 3)
      L.polygon(
        mapArea.points.map((pt) => L.latLng(pt.lat, pt.lon)),
        style,
      ).addTo(layer);
  }, [handle, mapArea]);
}
