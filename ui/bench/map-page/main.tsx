// The map view over generated caches, for the map benchmark: "view" mounts the map view, "circles" the
// same caches as two Leaflet circle markers each on a plain map, "empty" the map view without caches, "data"
// only the generated caches (the heap they take by themselves).
import { useRef, useState } from "react";
import { createRoot } from "react-dom/client";
import L from "leaflet";
import "leaflet/dist/leaflet.css";
import { MapView, type MapViewState } from "../../src/features/map";
import { dictionaryFor } from "../../src/lib/i18n";
import { generateCaches } from "../generate";
import "../../src/styles/theme.css";
import "../../src/styles/index.css";

declare global {
  interface Window {
    __maps: L.Map[];
    __mountedAt: number;
    __select: string | null;
    __caches: readonly { lat: number; lon: number; archived: boolean; available: boolean }[];
  }
}

window.__maps = [];
L.Map.addInitHook(function (this: L.Map) {
  window.__maps.push(this);
});

const params = new URLSearchParams(location.search);
const mode = params.get("mode") ?? "view";
const n = Number(params.get("n") ?? "100000");
const caches = mode === "empty" ? [] : generateCaches(n);
window.__caches = caches;
const t = dictionaryFor("de");
const STATE: MapViewState = {
  dbPath: "/bench.db",
  center: [51.1657, 10.4515],
  zoom: 6,
  baseLayer: "osm",
  clusteringEnabled: false,
  showProximity: false,
};

function Bench() {
  const kept = useRef<MapViewState | null>(STATE);
  const [selected, setSelected] = useState<string | null>(null);
  window.__select = selected;
  return (
    <div style={{ height: "100vh" }}>
      <MapView
        dbStatus={{ activePath: "/bench.db", activeName: "bench" }}
        caches={caches}
        totalCacheCount={Math.max(1, caches.length)}
        isFiltered={false}
        activeFilterCount={0}
        selectedCode={selected}
        focusCode={null}
        homeCoords={null}
        refPoint={null}
        radiusOverlay={null}
        mapArea={null}
        persistedStateRef={kept}
        lang="de"
        t={t}
        onSelectCode={setSelected}
        onClearFocus={() => {}}
        onShowInTable={() => {}}
        onOpenListing={() => {}}
        onResetFilters={() => {}}
        onSetMapArea={() => {}}
        onCreateDb={() => {}}
        onOpenDb={() => {}}
        onImportGpx={() => {}}
      />
    </div>
  );
}

function circles() {
  const host = document.getElementById("root")!;
  host.style.height = "100vh";
  const map = L.map(host, { center: STATE.center, zoom: 6, preferCanvas: true, renderer: L.canvas({ padding: 0.5 }) });
  const group = L.layerGroup();
  for (const c of caches) {
    L.circleMarker([c.lat, c.lon], { radius: 9.5, stroke: false, fillColor: "#0f172a", fillOpacity: 0.92 }).addTo(
      group,
    );
    L.circleMarker([c.lat, c.lon], {
      radius: 7.5,
      color: "#ffffff",
      weight: 2,
      fillColor: "#10b981",
      fillOpacity: 1,
    }).addTo(group);
  }
  group.addTo(map);
}

window.__mountedAt = performance.now();
if (mode === "circles") circles();
else if (mode === "data") document.getElementById("root")!.textContent = String(caches.length);
else createRoot(document.getElementById("root")!).render(<Bench />);
