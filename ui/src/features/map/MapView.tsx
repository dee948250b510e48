// The map of the filtered caches: markers on one canvas, stack badges, grid clusters, the spider, the
// selected cache with its waypoints, 161 m circles, home and radius overlay, the info card, the toolbar,
// the area filter and measuring tools, and the empty states.
import { useCallback, useEffect, useMemo, useRef, useState, type MutableRefObject } from "react";
import L from "leaflet";
import "leaflet/dist/leaflet.css";
import "./map.css";
import { invoke } from "../../lib/bridge";
import { cacheTypeBadge } from "../../lib/cacheTypes";
import {
  clusterByGrid,
  escapeHtml,
  formatBearing,
  formatCoordsDdm,
  formatDistance,
  isPhysicalCacheType,
  type LatLon,
  type MapArea,
} from "../../lib/geo";
import type { Dictionary } from "../../lib/i18n";
import { removeLeafletMap } from "../../lib/leafletMap";
import { tileLayerSpec } from "../../lib/mapTiles";
import type { DbStatus, Language } from "../../lib/types";
import { CacheCanvasLayer, type CanvasMarker } from "./CacheCanvasLayer";
import { MapInfoCard } from "./MapInfoCard";
import { MapToolbar } from "./MapToolbar";
import {
  CLUSTER_CELL,
  CLUSTER_MAX_ZOOM,
  PROXIMITY_MIN_ZOOM,
  PROXIMITY_RADIUS_M,
  START_CENTER,
  START_ZOOM,
  STACK_PICK_RADIUS,
  buildStackIndex,
  byGcCode,
  cacheTooltipHtml,
  clusterBubble,
  hasFiniteCoords,
  hasMapPosition,
  infoStackGroup,
  sharedMarkerLooks,
  measureFigures,
  spiderfyOffsets,
  stackBadgeLabel,
  stackKey,
  stackTooltipHtml,
  stateFor,
  waypointGetsCircle,
  waypointLabel,
  waypointTooltipHtml,
  type BaseLayerId,
  type MapCache,
  type MapViewState,
  type MapWaypoint,
  type RadiusOverlay,
  type SpiderGroup,
} from "./model";
import { useMapTools } from "./useMapTools";

export interface MapViewProps<T extends MapCache = MapCache> {
  dbStatus: Pick<DbStatus, "activePath" | "activeName">;
  caches: readonly T[];
  totalCacheCount: number;
  isFiltered: boolean;
  activeFilterCount: number;
  selectedCode: string | null;
  focusCode: string | null;
  homeCoords: LatLon | null;
  refPoint: LatLon | null;
  radiusOverlay: RadiusOverlay | null;
  mapArea: MapArea | null;
  persistedStateRef: MutableRefObject<MapViewState | null>;
  lang: Language;
  t: Dictionary;
  onSelectCode: (code: string | null) => void;
  onClearFocus: () => void;
  onShowInTable: (code: string) => void;
  // Absent while the shell has no edit dialog or filter dialog: their buttons are then disabled.
  onEditCache?: (cache: T, tab: "general") => void;
  onOpenListing: (url: string) => void;
  onOpenFilter?: () => void;
  onResetFilters: () => void;
  onSetMapArea: (area: MapArea | null) => void;
  onCreateDb: () => void;
  onOpenDb: () => void;
  onImportGpx: () => void;
  isDetached?: boolean;
  onToggleDetach?: () => void;
  onPersistedStateChange?: (state: MapViewState) => void;
}

// The ten layer groups, bottom to top.
const GROUPS = [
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
type GroupName = (typeof GROUPS)[number];
type Groups = Record<GroupName, L.LayerGroup>;

interface MapHandle {
  map: L.Map;
  groups: Groups;
  canvas: CacheCanvasLayer;
  toolRenderer: L.Renderer;
  path: string;
}

function iconElement(className: string, size: number | [number, number], text = ""): HTMLElement {
  const el = document.createElement("div");
  el.className = className;
  const [w, h] = typeof size === "number" ? [size, size] : size;
  el.style.width = `${w}px`;
  el.style.height = `${h}px`;
  el.textContent = text;
  return el;
}

function cacheIcon(c: MapCache, selected: boolean): L.DivIcon {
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

function roundIcon(className: string, size: number, symbol: string): L.DivIcon {
  return L.divIcon({
    className: "",
    html: iconElement(className, size, symbol),
    iconSize: [size, size],
    iconAnchor: [size / 2, size / 2],
  });
}

// Container pixels of many points at once (the map's Web Mercator projection without a call per point).
function containerProjector(map: L.Map): (lat: number, lon: number) => { x: number; y: number } {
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

function widened(bounds: L.LatLngBounds, ratio: number): L.LatLngBounds {
  return bounds.pad(ratio);
}

export function MapView<T extends MapCache>(p: MapViewProps<T>) {
  const { t, lang, caches, selectedCode, dbStatus } = p;
  const activePath = dbStatus.activePath;
  const latest = useRef(p);
  latest.current = p;
  const stageRef = useRef<HTMLDivElement>(null);
  const hostRef = useRef<HTMLDivElement>(null);
  const [handle, setHandle] = useState<MapHandle | null>(null);
  const handleRef = useRef<MapHandle | null>(null);
  handleRef.current = handle;

  const kept = stateFor(p.persistedStateRef.current, activePath);
  const [baseLayer, setBaseLayer] = useState<BaseLayerId>(kept?.baseLayer ?? "osm");
  const [clustering, setClustering] = useState(kept?.clusteringEnabled ?? false);
  const [proximity, setProximity] = useState(kept?.showProximity ?? false);
  const [zoom, setZoom] = useState(kept?.zoom ?? START_ZOOM);
  const [moveCount, setMoveCount] = useState(0);
  const [spider, setSpider] = useState<SpiderGroup<T> | null>(null);
  const [waypoints, setWaypoints] = useState<MapWaypoint[]>([]);
  const [copiedKey, setCopiedKey] = useState<string | null>(null);
  const fittedPath = useRef("");
  const switches = useRef({ baseLayer, clustering, proximity });
  switches.current = { baseLayer, clustering, proximity };

  const closeSpider = useCallback(() => setSpider(null), []);
  const tools = useMapTools({
    map: handle?.map ?? null,
    drawLayer: handle?.groups.drawing ?? null,
    measureLayer: handle?.groups.measuring ?? null,
    renderer: handle?.toolRenderer ?? null,
    lang,
    onSetMapArea: p.onSetMapArea,
    closeSpider,
  });
  const busyRef = useRef(tools.busy);
  busyRef.current = tools.busy;

  const saveState = useCallback((override?: { center: L.LatLng; zoom: number }) => {
    const h = handleRef.current;
    const path = latest.current.dbStatus.activePath;
    if (!h || !path) return;
    const center = override?.center ?? h.map.getCenter();
    if (!Number.isFinite(center.lat) || !Number.isFinite(center.lng)) return;
    const s = switches.current;
    const state: MapViewState = {
      dbPath: path,
      center: [center.lat, center.lng],
      zoom: override?.zoom ?? h.map.getZoom(),
      baseLayer: s.baseLayer,
      clusteringEnabled: s.clustering,
      showProximity: s.proximity,
    };
    latest.current.persistedStateRef.current = state;
    latest.current.onPersistedStateChange?.(state);
  }, []);

  const markStage = useCallback((map: L.Map) => {
    const stage = stageRef.current;
    if (!stage) return;
    const c = map.getCenter();
    stage.dataset.centerLat = String(c.lat);
    stage.dataset.centerLon = String(c.lng);
    stage.dataset.zoom = String(map.getZoom());
    delete stage.dataset.moving;
  }, []);

  // One map per database.
  useEffect(() => {
    const stage = hostRef.current;
    if (!activePath || !stage) return;
    const state = stateFor(latest.current.persistedStateRef.current, activePath);
    if (state) fittedPath.current = activePath;
    const renderer = L.canvas({ padding: 0.5 });
    const map = L.map(stage, {
      center: state ? state.center : START_CENTER,
      zoom: state ? state.zoom : START_ZOOM,
      zoomControl: true,
      preferCanvas: true,
      renderer,
    });
    map.createPane("trvnCaches").style.zIndex = "450";
    map.createPane("trvnTools").style.zIndex = "460";
    const toolRenderer = L.canvas({ padding: 0.5, pane: "trvnTools" });
    const groups = {} as Groups;
    for (const name of GROUPS) groups[name] = L.layerGroup().addTo(map);
    const canvas = new CacheCanvasLayer("trvnCaches");
    groups.markers.addLayer(canvas);
    map.on("zoomstart", () => setSpider(null));
    map.on("movestart zoomstart", () => {
      if (stageRef.current) stageRef.current.dataset.moving = "1";
    });
    map.on("zoomend moveend", () => {
      setZoom(map.getZoom());
      setMoveCount((n) => n + 1);
      markStage(map);
      saveState();
    });
    markStage(map);
    const observer = new ResizeObserver(() => map.invalidateSize());
    observer.observe(stage);
    const h: MapHandle = { map, groups, canvas, toolRenderer, path: activePath };
    handleRef.current = h;
    setHandle(h);
    setZoom(map.getZoom());
    return () => {
      saveState();
      observer.disconnect();
      removeLeafletMap(map);
      handleRef.current = null;
      setHandle(null);
      fittedPath.current = "";
    };
  }, [activePath, saveState, markStage]);

  // The base layer.
  useEffect(() => {
    if (!handle) return;
    const spec = tileLayerSpec(baseLayer);
    const layer = L.tileLayer(spec.url, {
      maxZoom: spec.maxZoom,
      attribution: spec.attribution,
      subdomains: spec.subdomains ?? "abc",
    }).addTo(handle.map);
    if (stageRef.current) stageRef.current.dataset.baseLayer = baseLayer;
    return () => {
      layer.remove();
    };
  }, [handle, baseLayer]);

  // Switch changes are saved.
  useEffect(() => {
    saveState();
  }, [baseLayer, clustering, proximity, saveState]);

  const stackIndex = useMemo(() => buildStackIndex(caches), [caches]);
  const clusterActive = clustering && zoom <= CLUSTER_MAX_ZOOM;

  useEffect(() => {
    setSpider(null);
  }, [caches, activePath, clustering]);

  const selectedCache = useMemo(
    () => (selectedCode ? (caches.find((c) => c.gcCode === selectedCode) ?? null) : null),
    [caches, selectedCode],
  );

  // Stack expansion: a click on a marker, a badge, the selected marker or the card's expand button.
  const expandStack = useCallback((c: T) => {
    const h = handleRef.current;
    const { caches, selectedCode, onSelectCode } = latest.current;
    if (busyRef.current) return;
    if (!h || !hasFiniteCoords(c)) {
      onSelectCode(c.gcCode);
      return;
    }
    const project = containerProjector(h.map);
    const at = project(c.lat, c.lon);
    const key = stackKey(c.lat, c.lon);
    const group: T[] = [];
    for (const other of caches) {
      if (!hasFiniteCoords(other)) continue;
      if (other === c || stackKey(other.lat, other.lon) === key) {
        group.push(other);
        continue;
      }
      const pt = project(other.lat, other.lon);
      if (Math.hypot(pt.x - at.x, pt.y - at.y) <= STACK_PICK_RADIUS) group.push(other);
    }
    if (group.length <= 1) {
      setSpider(null);
      onSelectCode(c.gcCode);
      return;
    }
    group.sort(byGcCode);
    const centerLat = group.reduce((s, g) => s + g.lat, 0) / group.length;
    const centerLon = group.reduce((s, g) => s + g.lon, 0) / group.length;
    setSpider({ centerLat, centerLon, caches: group });
    if (!group.some((g) => g.gcCode === selectedCode)) onSelectCode(group[0]!.gcCode);
  }, []);

  // Markers, stack badges and clusters. Without clustering a move only redraws the canvas.
  const canvasItems = useRef<T[]>([]);
  const fitAll = useCallback(() => {
    const h = handleRef.current;
    if (!h) return;
    // The bounds of the positioned caches, without a map object per cache.
    let count = 0;
    let south = Infinity;
    let west = Infinity;
    let north = -Infinity;
    let east = -Infinity;
    for (const c of latest.current.caches) {
      if (!hasMapPosition(c)) continue;
      count++;
      south = Math.min(south, c.lat);
      north = Math.max(north, c.lat);
      west = Math.min(west, c.lon);
      east = Math.max(east, c.lon);
    }
    if (count === 0) return;
    if (count === 1) h.map.setView([south, west], 14, { animate: true });
    else
      h.map.fitBounds(
        L.latLngBounds([
          [south, west],
          [north, east],
        ]),
        { padding: [36, 36], maxZoom: 15, animate: true },
      );
  }, []);

  const drawMarkers = useCallback((items: T[]) => {
    const h = handleRef.current;
    if (!h) return;
    const ordered: T[] = [];
    for (const c of items) if (c.archived || !c.available) ordered.push(c);
    for (const c of items) if (!c.archived && c.available) ordered.push(c);
    canvasItems.current = ordered;
    const look = sharedMarkerLooks();
    const markers: CanvasMarker[] = new Array(ordered.length);
    for (let i = 0; i < ordered.length; i++) {
      const c = ordered[i]!;
      markers[i] = { lat: c.lat, lon: c.lon, look: look(c) };
    }
    h.canvas.setMarkers(markers);
    if (stageRef.current) stageRef.current.dataset.markers = String(markers.length);
  }, []);

  useEffect(() => {
    if (!handle || clusterActive) return;
    const positioned = caches.filter(hasMapPosition);
    drawMarkers(positioned);
    const layer = handle.groups.clusters;
    layer.clearLayers();
    const texts = { header: t.mapStackTooltipHeader, more: t.mapStackMore, hint: t.mapStackTooltipHint };
    for (const list of stackIndex.values()) {
      if (list.length < 2) continue;
      const first = list[0]!;
      L.marker([first.lat, first.lon], {
        icon: L.divIcon({
          className: "",
          html: iconElement("map-stack-badge", [20, 18], stackBadgeLabel(list.length)),
          iconSize: [20, 18],
          iconAnchor: [-2, 16],
        }),
        zIndexOffset: 650,
      })
        .bindTooltip(stackTooltipHtml(list, texts), { direction: "top", offset: [8, -14] })
        .on("click", () => expandStack(first))
        .addTo(layer);
    }
  }, [handle, caches, stackIndex, clusterActive, t, drawMarkers, expandStack]);

  useEffect(() => {
    if (!handle || !clusterActive) return;
    const map = handle.map;
    const bounds = widened(map.getBounds(), 0.25);
    const inView = caches.filter((c) => hasMapPosition(c) && bounds.contains([c.lat, c.lon]));
    const groups = clusterByGrid(inView, containerProjector(map), CLUSTER_CELL);
    const singles: T[] = [];
    const layer = handle.groups.clusters;
    layer.clearLayers();
    for (const g of groups) {
      if (g.items.length === 1) {
        singles.push(g.items[0]!);
        continue;
      }
      const bubble = clusterBubble(g.items.length);
      const items = g.items;
      L.marker([g.lat, g.lon], {
        icon: L.divIcon({
          className: "",
          html: iconElement(`map-cluster map-cluster-${bubble.cls}`, bubble.size, bubble.label),
          iconSize: [bubble.size, bubble.size],
          iconAnchor: [bubble.size / 2, bubble.size / 2],
        }),
        zIndexOffset: 500,
      })
        .bindTooltip(escapeHtml(t.mapClusterTooltip(items.length)), { direction: "top", offset: [0, -16] })
        .on("click", () => {
          if (busyRef.current) return;
          const first = items[0]!;
          if (items.every((c) => c.lat === first.lat && c.lon === first.lon)) {
            map.setView([g.lat, g.lon], Math.max(map.getZoom() + 2, 16), { animate: true });
          } else {
            map.fitBounds(L.latLngBounds(items.map((c) => L.latLng(c.lat, c.lon))), {
              padding: [48, 48],
              maxZoom: 16,
              animate: true,
            });
          }
        })
        .addTo(layer);
    }
    drawMarkers(singles);
  }, [handle, caches, clusterActive, zoom, moveCount, t, drawMarkers]);

  // First fit of a database's caches, unless a focus request is pending.
  useEffect(() => {
    if (!handle || !activePath) return;
    if (p.focusCode || caches.length === 0 || fittedPath.current === activePath) return;
    fittedPath.current = activePath;
    fitAll();
  }, [handle, activePath, caches, p.focusCode, fitAll]);

  // Pointer over a canvas marker: its tooltip; a click on it expands its stack; elsewhere the click clears.
  useEffect(() => {
    if (!handle) return;
    const { map, canvas } = handle;
    let tip: L.Tooltip | null = null;
    let shown = -1;
    const hover = (e: L.LeafletMouseEvent) => {
      // No tooltips while the map is dragged.
      const dragging = (map.dragging as L.Handler & { moving?: () => boolean }).moving?.() ?? false;
      const i = dragging ? -1 : canvas.markerAt(e.containerPoint);
      if (i === shown) return;
      shown = i;
      tip?.remove();
      tip = null;
      stageRef.current?.classList.toggle("is-over-marker", i >= 0);
      const c = canvasItems.current[i];
      if (i < 0 || !c) return;
      tip = L.tooltip({ direction: "top", offset: [0, -10], className: "map-cache-tooltip" })
        .setLatLng([c.lat, c.lon])
        .setContent(cacheTooltipHtml(c))
        .addTo(map);
    };
    const out = () => {
      shown = -1;
      tip?.remove();
      tip = null;
    };
    const click = (e: L.LeafletMouseEvent) => {
      if (busyRef.current) return;
      const i = canvas.markerAt(e.containerPoint);
      const c = canvasItems.current[i];
      if (i >= 0 && c) {
        expandStack(c);
        return;
      }
      setSpider(null);
      latest.current.onSelectCode(null);
    };
    map.on("mousemove", hover);
    map.on("mouseout zoomstart movestart", out);
    map.on("click", click);
    return () => {
      out();
      map.off("mousemove", hover);
      map.off("mouseout zoomstart movestart", out);
      map.off("click", click);
    };
  }, [handle, expandStack]);

  // The spider.
  useEffect(() => {
    if (!handle) return;
    const layer = handle.groups.spider;
    layer.clearLayers();
    if (!spider || spider.caches.length < 2) return;
    const map = handle.map;
    const center = L.latLng(spider.centerLat, spider.centerLon);
    const centerPx = map.latLngToLayerPoint(center);
    L.marker(center, { icon: roundIcon("map-spider-center", 10, ""), interactive: false, zIndexOffset: 1020 }).addTo(
      layer,
    );
    const offsets = spiderfyOffsets(spider.caches.length);
    spider.caches.forEach((c, i) => {
      const o = offsets[i]!;
      const pos = map.layerPointToLatLng(L.point(centerPx.x + o.x, centerPx.y + o.y));
      const isSelected = c.gcCode === selectedCode;
      L.polyline(
        [center, pos],
        isSelected
          ? { color: "#38bdf8", weight: 2.2, opacity: 0.95, interactive: false }
          : { color: "#94a3b8", weight: 1.5, opacity: 0.85, dashArray: "4 4", interactive: false },
      ).addTo(layer);
      L.marker(pos, { icon: cacheIcon(c, isSelected), zIndexOffset: isSelected ? 1200 : 1100 })
        .bindTooltip(cacheTooltipHtml(c), { direction: "top", offset: [0, -10] })
        .on("click", () => {
          if (!busyRef.current) latest.current.onSelectCode(c.gcCode);
        })
        .addTo(layer);
    });
  }, [handle, spider, selectedCode, zoom]);

  // The selected marker (unless it is part of the open spider).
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

  // The selected cache's waypoints.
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
  }, [handle, proximity, zoom, moveCount, caches, waypoints]);

  // Home and the distance filter's rings.
  const { homeCoords, radiusOverlay } = p;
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
  const { mapArea } = p;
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

  // A focus request: centre on the cache once, then report it handled.
  const { focusCode } = p;
  useEffect(() => {
    if (!focusCode || !handle) return;
    const c = latest.current.caches.find((x) => x.gcCode === focusCode);
    if (c && hasMapPosition(c)) {
      const z = Math.max(handle.map.getZoom(), 15);
      handle.map.setView([c.lat, c.lon], z, { animate: true });
      if (activePath) fittedPath.current = activePath;
      saveState({ center: L.latLng(c.lat, c.lon), zoom: z });
    }
    latest.current.onClearFocus();
  }, [focusCode, handle, caches, activePath, saveState]);

  const centerHome = () => {
    const h = handleRef.current;
    if (!h || !homeCoords) return;
    h.map.setView([homeCoords.lat, homeCoords.lon], Math.max(h.map.getZoom(), 12), { animate: true });
  };

  const copyText = (key: string, text: string) => {
    navigator.clipboard
      ?.writeText(text)
      .then(() => {
        setCopiedKey(key);
        setTimeout(() => setCopiedKey((k) => (k === key ? null : k)), 1500);
      })
      .catch(() => {});
  };

  if (!activePath) {
    return (
      <div className="map-view map-view-empty" data-map="no-db">
        <div className="empty-state-card">
          <h2>{t.emptyNoDbTitle}</h2>
          <p className="muted">{t.emptyNoDbDesc}</p>
          <div className="empty-state-actions">
            <button type="button" className="btn btn-primary" data-action="map-new-db" onClick={p.onCreateDb}>
              {t.btnNewDb}
            </button>
            <button type="button" className="btn" data-action="map-open-db" onClick={p.onOpenDb}>
              {t.btnOpenDb}
            </button>
          </div>
        </div>
      </div>
    );
  }

  const stackGroup = selectedCache ? infoStackGroup(selectedCache, spider, stackIndex) : null;
  const isSpiderfied = !!(selectedCache && spider?.caches.some((c) => c.gcCode === selectedCache.gcCode));
  const showNoVisible = p.totalCacheCount > 0 && caches.length === 0 && tools.mode === "none";

  return (
    <div className={`map-view${tools.busy ? " is-busy" : ""}`} data-map="view">
      <MapToolbar
        t={t}
        lang={lang}
        shown={caches.length}
        total={p.totalCacheCount}
        isFiltered={p.isFiltered}
        activeFilterCount={p.activeFilterCount}
        radiusOverlay={radiusOverlay}
        mapArea={mapArea}
        proximityHint={proximity && zoom < PROXIMITY_MIN_ZOOM}
        clustering={clustering}
        proximity={proximity}
        baseLayer={baseLayer}
        hasHome={!!homeCoords}
        isDetached={p.isDetached ?? false}
        tools={tools}
        onOpenFilter={p.onOpenFilter}
        onResetFilters={p.onResetFilters}
        onToggleClustering={() => setClustering((v) => !v)}
        onToggleProximity={() => setProximity((v) => !v)}
        onCenterHome={centerHome}
        onBaseLayer={setBaseLayer}
        onFitAll={fitAll}
        canFit={caches.length > 0}
        onToggleDetach={p.onToggleDetach}
        onSetMapArea={p.onSetMapArea}
      />
      <div className="map-stage-wrap">
        <div
          ref={stageRef}
          className={`map-stage${tools.busy ? " is-crosshair" : ""}`}
          data-map="stage"
          data-db-path={activePath}
        >
          <div ref={hostRef} className="map-host" />
        </div>
        {tools.mode !== "none" && (
          <div className="map-draw-banner" data-map="draw-banner">
            <span>
              {tools.mode === "rect"
                ? t.mapDrawRectHint
                : tools.mode === "circle"
                  ? t.mapDrawCircleHint
                  : t.mapDrawPolygonHint(tools.polygon.length)}
            </span>
            {tools.mode === "polygon" && tools.polygon.length > 0 && (
              <button type="button" className="btn btn-sm" data-action="draw-undo" onClick={tools.undoPolygon}>
                {t.mapMeasureUndo}
              </button>
            )}
            {tools.mode === "polygon" && tools.polygon.length >= 3 && (
              <button
                type="button"
                className="btn btn-sm btn-primary"
                data-action="draw-finish"
                onClick={tools.finishPolygon}
              >
                {t.mapDrawFinishBtn}
              </button>
            )}
            <button type="button" className="btn btn-sm" data-action="draw-cancel" onClick={tools.cancelDrawing}>
              {t.cancel}
            </button>
          </div>
        )}
        {tools.measuring && <MeasureBar t={t} lang={lang} tools={tools} />}
        {p.totalCacheCount === 0 && (
          <div className="map-overlay-card empty-state-card" data-map="empty-db">
            <h2>{t.emptyDbTitle(dbStatus.activeName ?? "")}</h2>
            <p className="muted">{t.emptyDbDesc}</p>
            <button type="button" className="btn btn-primary" data-action="map-import-gpx" onClick={p.onImportGpx}>
              {t.btnImportGpxLong}
            </button>
          </div>
        )}
        {showNoVisible && (
          <div className="map-overlay-card empty-state-card" data-map="no-visible">
            <p>{t.mapNoVisibleCaches}</p>
            <div className="empty-state-actions">
              <button
                type="button"
                className="btn"
                data-action="map-open-filter"
                disabled={!p.onOpenFilter}
                onClick={() => p.onOpenFilter?.()}
              >
                {t.filterButton}
              </button>
              <button type="button" className="btn" data-action="map-reset-filters" onClick={p.onResetFilters}>
                {t.mapResetFilters}
              </button>
            </div>
          </div>
        )}
        {selectedCache && (
          <MapInfoCard
            selectedCache={selectedCache}
            activeStackGroup={stackGroup}
            isSelectedSpiderfied={isSpiderfied}
            refPoint={p.refPoint}
            waypoints={waypoints}
            copiedKey={copiedKey}
            lang={lang}
            t={t}
            onSelectCode={p.onSelectCode}
            onExpandStack={expandStack}
            onCopyText={copyText}
            onShowInTable={p.onShowInTable}
            onEditCache={p.onEditCache}
            onOpenListing={p.onOpenListing}
          />
        )}
      </div>
    </div>
  );
}

function MeasureBar({ t, lang, tools }: { t: Dictionary; lang: Language; tools: ReturnType<typeof useMapTools> }) {
  const points = tools.measurePoints;
  const figures = points.length >= 2 ? measureFigures(points) : null;
  return (
    <div className="map-measure-bar" data-map="measure-bar">
      {figures ? (
        <>
          <span data-measure="total">
            {t.mapMeasureTotal}: <b>{formatDistance(figures.totalKm, lang)}</b>
          </span>
          {points.length > 2 && (
            <span data-measure="direct">
              {t.mapMeasureDirect}: <b>{formatDistance(figures.directKm, lang)}</b>
            </span>
          )}
          <span data-measure="bearing">{formatBearing(figures.bearing, lang)}</span>
        </>
      ) : (
        <span data-measure="hint">{t.mapMeasureHint}</span>
      )}
      {points.length >= 1 && (
        <>
          <button type="button" className="btn btn-sm" data-action="measure-undo" onClick={tools.undoMeasure}>
            {t.mapMeasureUndo}
          </button>
          <button type="button" className="btn btn-sm" data-action="measure-clear" onClick={tools.clearMeasure}>
            {t.mapMeasureClear}
          </button>
        </>
      )}
      <button type="button" className="btn btn-sm" data-action="measure-close" onClick={tools.closeMeasure}>
        {t.mapMeasureClose}
      </button>
    </div>
  );
}
