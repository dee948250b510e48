// The tour's Leaflet map: the route line, the return leg, numbered stop markers and the home marker.
import { useEffect, useRef } from "react";
import L from "leaflet";
import "leaflet/dist/leaflet.css";
import { Maximize2 } from "lucide-react";
import { cacheTypeBadge } from "../../lib/cacheTypes";
import { escapeHtml, formatDistance, type LatLon } from "../../lib/geo";
import { removeLeafletMap } from "../../lib/leafletMap";
import { tileLayerSpec } from "../../lib/mapTiles";
import type { TourLeg } from "./route";

export interface TourMapStop {
  gcCode: string;
  name: string;
  cacheType: string;
  lat: number;
  lon: number;
}

interface TourMapProps {
  legs: TourLeg<TourMapStop>[];
  start: LatLon | null;
  roundTrip: boolean;
  highlighted: string | null;
  fitToken: string;
  lang: string;
  homeTooltip: string;
  fitTitle: string;
  onMarkerClick: (code: string) => void;
  panTo: { code: string; n: number } | null;
}

const DEFAULT_CENTER: L.LatLngTuple = [51.1657, 10.4515];

// Marker elements are built in the DOM (no style attributes in HTML strings: the page's policy refuses them).
function markerElement(text: string, className: string, size: number, color: string | null): HTMLElement {
  const el = document.createElement("div");
  el.className = className;
  el.textContent = text;
  el.style.width = `${size}px`;
  el.style.height = `${size}px`;
  if (color) el.style.background = color;
  return el;
}

function markerIcon(n: number, color: string, highlighted: boolean): L.DivIcon {
  const size = highlighted ? 28 : 24;
  return L.divIcon({
    className: "",
    html: markerElement(String(n), "tour-marker", size, color),
    iconSize: [size, size],
    iconAnchor: [size / 2, size / 2],
  });
}

interface RouteView {
  legs: TourLeg<TourMapStop>[];
  start: LatLon | null;
  roundTrip: boolean;
  highlighted: string | null;
  lang: string;
  homeTooltip: string;
}

function drawRoute(
  group: L.LayerGroup,
  { legs, start, roundTrip, highlighted, lang, homeTooltip }: RouteView,
  onClick: (code: string) => void,
) {
  group.clearLayers();
  const line: L.LatLngTuple[] = legs.map((l) => [l.stop.lat, l.stop.lon]);
  if (start) {
    line.unshift([start.lat, start.lon]);
    L.marker([start.lat, start.lon], {
      icon: L.divIcon({
        className: "",
        html: markerElement("H", "tour-marker home", 26, null),
        iconSize: [26, 26],
        iconAnchor: [13, 13],
      }),
    })
      .bindTooltip(escapeHtml(homeTooltip))
      .addTo(group);
  }
  if (line.length >= 2) L.polyline(line, { color: "#10b981", weight: 3, opacity: 0.88 }).addTo(group);
  if (roundTrip && legs.length > 0) {
    const last = legs[legs.length - 1]!.stop;
    const to = start ?? (legs.length >= 2 ? legs[0]!.stop : null);
    if (to)
      L.polyline(
        [
          [last.lat, last.lon],
          [to.lat, to.lon],
        ],
        { color: "#38bdf8", weight: 2.5, opacity: 0.8, dashArray: "6 6" },
      ).addTo(group);
  }
  legs.forEach((leg, i) => {
    const s = leg.stop;
    const isHighlighted = s.gcCode === highlighted;
    let tip = `#${i + 1} ${s.gcCode} – ${s.name}`;
    if (leg.legKm !== null) tip += ` · +${formatDistance(leg.legKm, lang)}`;
    L.marker([s.lat, s.lon], {
      icon: markerIcon(i + 1, cacheTypeBadge(s.cacheType).color, isHighlighted),
      zIndexOffset: isHighlighted ? 1000 : 0,
    })
      .bindTooltip(escapeHtml(tip))
      .on("click", () => onClick(s.gcCode))
      .addTo(group);
  });
}

export function TourMap(p: TourMapProps) {
  const host = useRef<HTMLDivElement>(null);
  const map = useRef<L.Map | null>(null);
  const layer = useRef<L.LayerGroup | null>(null);
  const latest = useRef(p);
  latest.current = p;
  const { legs, start, roundTrip, highlighted, lang, homeTooltip } = p;

  const fit = () => {
    const m = map.current;
    if (!m) return;
    const { legs, start } = latest.current;
    const points: L.LatLngTuple[] = legs.map((l) => [l.stop.lat, l.stop.lon]);
    if (start) points.unshift([start.lat, start.lon]);
    if (points.length === 0) return;
    if (points.length === 1) m.setView(points[0]!, 14);
    else m.fitBounds(L.latLngBounds(points), { padding: [32, 32], maxZoom: 16 });
  };

  // Built when the dialog opens, removed when it closes.
  useEffect(() => {
    if (!host.current) return;
    const start = latest.current.start;
    const m = L.map(host.current, { center: start ? [start.lat, start.lon] : DEFAULT_CENTER, zoom: 11 });
    const osm = tileLayerSpec("osm");
    L.tileLayer(osm.url, { maxZoom: osm.maxZoom, attribution: osm.attribution }).addTo(m);
    layer.current = L.layerGroup().addTo(m);
    map.current = m;
    const resize = setTimeout(() => m.invalidateSize(), 60);
    return () => {
      clearTimeout(resize);
      removeLeafletMap(m);
      map.current = null;
      layer.current = null;
    };
  }, []);

  // The route, drawn again on every change, just after the list has been painted.
  useEffect(() => {
    const group = layer.current;
    if (!group) return;
    const view = { legs, start, roundTrip, highlighted, lang, homeTooltip };
    const timer = setTimeout(() => drawRoute(group, view, (code) => latest.current.onMarkerClick(code)), 0);
    return () => clearTimeout(timer);
  }, [legs, start, roundTrip, highlighted, lang, homeTooltip]);

  // Fit 80 ms after opening and after a change of the stops or of the start point.
  useEffect(() => {
    const timer = setTimeout(fit, 80);
    return () => clearTimeout(timer);
  }, [p.fitToken]);

  useEffect(() => {
    if (!p.panTo || !map.current) return;
    const leg = latest.current.legs.find((l) => l.stop.gcCode === p.panTo!.code);
    if (leg) map.current.panTo([leg.stop.lat, leg.stop.lon]);
  }, [p.panTo]);

  return (
    <div className="tour-map">
      <div className="tour-map-host" ref={host} data-tour="map" />
      <button
        type="button"
        className="btn btn-secondary btn-sm tour-map-fit"
        title={p.fitTitle}
        aria-label={p.fitTitle}
        data-action="tour-fit"
        onClick={fit}
      >
        <Maximize2 size={14} aria-hidden />
      </button>
    </div>
  );
}
