// The area drawing tools (rectangle, circle, polygon) and the measuring tool of the map view.
import { useCallback, useEffect, useRef, useState } from "react";
import L from "leaflet";
import { formatBearing, formatDistance, haversineKm, type LatLon, type MapArea } from "../../lib/geo";
import { circleFromDrag, measureFigures, previewRadiusM, rectFromDrag } from "./model";

export type DrawMode = "none" | "rect" | "circle" | "polygon";

const GREEN = "#10b981";

interface ToolsInput {
  map: L.Map | null;
  drawLayer: L.LayerGroup | null;
  measureLayer: L.LayerGroup | null;
  renderer: L.Renderer | null;
  lang: string;
  onSetMapArea: (area: MapArea | null) => void;
  closeSpider: () => void;
}

const toLatLon = (ll: L.LatLng): LatLon => ({ lat: ll.lat, lon: ll.lng });

export function useMapTools({ map, drawLayer, measureLayer, renderer, lang, onSetMapArea, closeSpider }: ToolsInput) {
  const [mode, setMode] = useState<DrawMode>("none");
  const [polygon, setPolygon] = useState<LatLon[]>([]);
  const [cursor, setCursor] = useState<LatLon | null>(null);
  const [measuring, setMeasuring] = useState(false);
  const [measurePoints, setMeasurePoints] = useState<LatLon[]>([]);
  const [menuOpen, setMenuOpen] = useState(false);
  const busy = mode !== "none" || measuring;
  const latest = useRef({ onSetMapArea, polygon, mode });
  latest.current = { onSetMapArea, polygon, mode };

  const chooseMode = useCallback(
    (next: DrawMode) => {
      setMenuOpen(false);
      setMeasuring(false);
      setMeasurePoints([]);
      closeSpider();
      setPolygon([]);
      setCursor(null);
      setMode(next);
    },
    [closeSpider],
  );

  const toggleMeasure = useCallback(() => {
    setMenuOpen(false);
    setMode("none");
    setPolygon([]);
    closeSpider();
    setMeasuring((m) => !m);
    setMeasurePoints([]);
  }, [closeSpider]);

  const stopAll = useCallback(() => {
    setMode("none");
    setPolygon([]);
    setCursor(null);
    setMeasuring(false);
    setMeasurePoints([]);
  }, []);

  const finishPolygon = useCallback(() => {
    const points = latest.current.polygon;
    if (latest.current.mode !== "polygon" || points.length < 3) return;
    latest.current.onSetMapArea({ kind: "polygon", points: [...points] });
    setMode("none");
    setPolygon([]);
    setCursor(null);
  }, []);

  // Escape ends every tool; Enter finishes a polygon of three or more points.
  useEffect(() => {
    if (!busy) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") stopAll();
      else if (e.key === "Enter" && latest.current.mode === "polygon" && latest.current.polygon.length >= 3) {
        e.preventDefault();
        finishPolygon();
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [busy, stopAll, finishPolygon]);

  // Rectangle and circle: dragging the map is off; a press, a move and a release draw the shape.
  useEffect(() => {
    if (!map || !drawLayer || (mode !== "rect" && mode !== "circle")) return;
    map.dragging.disable();
    let start: L.LatLng | null = null;
    const style = {
      color: GREEN,
      weight: 2,
      dashArray: "5 5",
      fillColor: GREEN,
      fillOpacity: 0.14,
      interactive: false,
      renderer: renderer ?? undefined,
    };
    const down = (e: L.LeafletMouseEvent) => {
      start = e.latlng;
      drawLayer.clearLayers();
    };
    const move = (e: L.LeafletMouseEvent) => {
      if (!start) return;
      drawLayer.clearLayers();
      if (mode === "rect") {
        L.rectangle(L.latLngBounds(start, e.latlng), style).addTo(drawLayer);
      } else {
        const radius = previewRadiusM(toLatLon(start), toLatLon(e.latlng));
        const km = haversineKm(start.lat, start.lng, e.latlng.lat, e.latlng.lng);
        L.circle(start, { ...style, radius })
          .bindTooltip(formatDistance(km, lang), { permanent: true, direction: "center", className: "map-draw-label" })
          .addTo(drawLayer);
      }
    };
    const up = (e: L.LeafletMouseEvent) => {
      if (!start) return;
      const from = toLatLon(start);
      start = null;
      drawLayer.clearLayers();
      const area = mode === "rect" ? rectFromDrag(from, toLatLon(e.latlng)) : circleFromDrag(from, toLatLon(e.latlng));
      if (area) latest.current.onSetMapArea(area);
      setMode("none");
    };
    map.on("mousedown", down);
    map.on("mousemove", move);
    map.on("mouseup", up);
    return () => {
      map.off("mousedown", down);
      map.off("mousemove", move);
      map.off("mouseup", up);
      map.dragging.enable();
      drawLayer.clearLayers();
    };
  }, [map, drawLayer, renderer, mode, lang]);

  // Polygon: clicks add points; double-click zoom is off.
  useEffect(() => {
    if (!map || !drawLayer || mode !== "polygon") return;
    map.doubleClickZoom.disable();
    const click = (e: L.LeafletMouseEvent) => setPolygon((pts) => [...pts, toLatLon(e.latlng)]);
    const move = (e: L.LeafletMouseEvent) => setCursor(toLatLon(e.latlng));
    const dbl = (e: L.LeafletMouseEvent) => {
      L.DomEvent.stop(e.originalEvent);
      // The double-click's own clicks are appended first.
      setTimeout(finishPolygon, 0);
    };
    map.on("click", click);
    map.on("mousemove", move);
    map.on("dblclick", dbl);
    return () => {
      map.off("click", click);
      map.off("mousemove", move);
      map.off("dblclick", dbl);
      map.doubleClickZoom.enable();
      drawLayer.clearLayers();
    };
  }, [map, drawLayer, mode, finishPolygon]);

  // The polygon's preview.
  useEffect(() => {
    if (!drawLayer || mode !== "polygon") return;
    drawLayer.clearLayers();
    const r = renderer ?? undefined;
    const lls = polygon.map((p) => L.latLng(p.lat, p.lon));
    if (lls.length >= 3)
      L.polygon(lls, {
        color: GREEN,
        weight: 1.5,
        fillColor: GREEN,
        fillOpacity: 0.12,
        interactive: false,
        renderer: r,
      }).addTo(drawLayer);
    if (lls.length >= 2)
      L.polyline(lls, { color: GREEN, weight: 2, dashArray: "5 4", interactive: false, renderer: r }).addTo(drawLayer);
    if (cursor && lls.length >= 1)
      L.polyline([lls[lls.length - 1]!, L.latLng(cursor.lat, cursor.lon)], {
        color: GREEN,
        weight: 1.5,
        dashArray: "3 5",
        opacity: 0.75,
        interactive: false,
        renderer: r,
      }).addTo(drawLayer);
    for (const ll of lls)
      L.circleMarker(ll, {
        radius: 4.5,
        color: "#ffffff",
        weight: 1.5,
        fillColor: GREEN,
        fillOpacity: 1,
        interactive: false,
        renderer: r,
      }).addTo(drawLayer);
  }, [drawLayer, renderer, mode, polygon, cursor]);

  // Measuring: clicks add points.
  useEffect(() => {
    if (!map || !measuring) return;
    const click = (e: L.LeafletMouseEvent) => setMeasurePoints((pts) => [...pts, toLatLon(e.latlng)]);
    map.on("click", click);
    return () => {
      map.off("click", click);
    };
  }, [map, measuring]);

  // The measuring layer: the path, a label per leg and a dot per point.
  useEffect(() => {
    if (!measureLayer) return;
    measureLayer.clearLayers();
    const lls = measurePoints.map((p) => L.latLng(p.lat, p.lon));
    const figures = measureFigures(measurePoints);
    if (figures) {
      L.polyline(lls, {
        color: "#f59e0b",
        weight: 2.5,
        dashArray: "6 5",
        opacity: 0.95,
        interactive: false,
        renderer: renderer ?? undefined,
      }).addTo(measureLayer);
      for (const leg of figures.legs) {
        L.tooltip({ permanent: true, direction: "center", className: "gc-measure-seg-tooltip" })
          .setLatLng([leg.mid.lat, leg.mid.lon])
          .setContent(`${formatDistance(leg.km, lang)} · ${formatBearing(leg.bearing, lang)}`)
          .addTo(measureLayer);
      }
    }
    for (const ll of lls)
      L.marker(ll, {
        icon: L.divIcon({ className: "map-measure-dot", iconSize: [12, 12], iconAnchor: [6, 6] }),
        interactive: false,
        zIndexOffset: 1150,
      }).addTo(measureLayer);
  }, [measureLayer, renderer, measurePoints, lang]);

  // Tools end when the map goes (a change of database).
  useEffect(() => {
    if (!map) stopAll();
  }, [map, stopAll]);

  return {
    mode,
    polygon,
    measuring,
    measurePoints,
    menuOpen,
    busy,
    setMenuOpen,
    chooseMode,
    toggleMeasure,
    cancelDrawing: () => {
      setMode("none");
      setPolygon([]);
      setCursor(null);
    },
    undoPolygon: () => setPolygon((pts) => pts.slice(0, -1)),
    finishPolygon,
    undoMeasure: () => setMeasurePoints((pts) => pts.slice(0, -1)),
    clearMeasure: () => setMeasurePoints([]),
    closeMeasure: () => {
      setMeasuring(false);
      setMeasurePoints([]);
    },
  };
}

export type MapTools = ReturnType<typeof useMapTools>;
