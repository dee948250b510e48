// One Leaflet map per database: its set-up and teardown, the base layer, the view switches and the saved
// view state (centre, zoom, switches) the shell keeps per database.
import { useCallback, useEffect, useRef, useState, type MutableRefObject } from "react";
import L from "leaflet";
import { removeLeafletMap } from "../../lib/leafletMap";
import { tileLayerSpec } from "../../lib/mapTiles";
import { CacheMarkerLayer } from "./CacheMarkerLayer";
import { MarkedTileLayer } from "./MarkedTileLayer";
import { GROUPS, type Groups, type MapHandle } from "./leafletParts";
import { START_CENTER, START_ZOOM, stateFor, type BaseLayerId, type MapViewState } from "./model";

interface MapHandleInput {
  activePath: string | null;
  persistedStateRef: MutableRefObject<MapViewState | null>;
  onPersistedStateChange?: (state: MapViewState) => void;
}

const TILE_RETRY_MS = 15000;

export function useMapHandle(input: MapHandleInput) {
  const { activePath } = input;
  const latest = useRef(input);
  latest.current = input;
  const stageRef = useRef<HTMLDivElement>(null);
  const hostRef = useRef<HTMLDivElement>(null);
  const [handle, setHandle] = useState<MapHandle | null>(null);
  const handleRef = useRef<MapHandle | null>(null);
  handleRef.current = handle;

  const kept = stateFor(input.persistedStateRef.current, activePath);
  const [baseLayer, setBaseLayer] = useState<BaseLayerId>(kept?.baseLayer ?? "osm");
  const [clustering, setClustering] = useState(kept?.clusteringEnabled ?? false);
  const [proximity, setProximity] = useState(kept?.showProximity ?? false);
  const [zoom, setZoom] = useState(kept?.zoom ?? START_ZOOM);
  const [moveCount, setMoveCount] = useState(0);
  // The database whose caches the view has been fitted to (or placed by a saved state or a focus request).
  const fittedPath = useRef("");
  const switches = useRef({ baseLayer, clustering, proximity });
  switches.current = { baseLayer, clustering, proximity };

  const saveState = useCallback((override?: { center: L.LatLng; zoom: number }) => {
    const h = handleRef.current;
    const path = latest.current.activePath;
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
    map.createPane("trvnTools").style.zIndex = "460";
    const toolRenderer = L.canvas({ padding: 0.5, pane: "trvnTools" });
    const groups = {} as Groups;
    for (const name of GROUPS) groups[name] = L.layerGroup().addTo(map);
    const markers = new CacheMarkerLayer();
    groups.markers.addLayer(markers);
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
    const h: MapHandle = { map, groups, markers, toolRenderer, path: activePath };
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

  // The base layer. When a round of tile loads ends without one tile drawn, `tilesFailing` is set (the
  // tile server cannot be reached) and the layer tries again every TILE_RETRY_MS; the first drawn tile
  // clears it.
  const [tilesFailing, setTilesFailing] = useState(false);
  const layerRef = useRef<MarkedTileLayer | null>(null);
  useEffect(() => {
    if (!handle) return;
    const spec = tileLayerSpec(baseLayer);
    // The caches' markers are drawn into its tiles.
    const layer = new MarkedTileLayer(
      spec.url,
      { maxZoom: spec.maxZoom, attribution: spec.attribution, subdomains: spec.subdomains ?? "abc" },
      handle.markers,
    );
    let drawn = 0;
    let failed = 0;
    const health: L.LeafletEventHandlerFnMap = {
      loading: () => {
        drawn = 0;
        failed = 0;
      },
      tileload: () => {
        drawn++;
        setTilesFailing(false);
      },
      tileerror: () => {
        failed++;
      },
      load: () => {
        if (failed > 0 && drawn === 0) setTilesFailing(true);
      },
    };
    layer.on(health);
    layer.addTo(handle.map);
    layerRef.current = layer;
    if (stageRef.current) stageRef.current.dataset.baseLayer = baseLayer;
    return () => {
      layer.off(health);
      layer.remove();
      layerRef.current = null;
      setTilesFailing(false);
    };
  }, [handle, baseLayer]);
  const retryTiles = useCallback(() => layerRef.current?.retryFailed(), []);
  useEffect(() => {
    if (!tilesFailing) return;
    const timer = window.setInterval(retryTiles, TILE_RETRY_MS);
    return () => window.clearInterval(timer);
  }, [tilesFailing, retryTiles]);

  // Switch changes are saved.
  useEffect(() => {
    saveState();
  }, [baseLayer, clustering, proximity, saveState]);

  return {
    stageRef,
    hostRef,
    handle,
    handleRef,
    fittedPath,
    zoom,
    moveCount,
    baseLayer,
    setBaseLayer,
    clustering,
    setClustering,
    proximity,
    setProximity,
    saveState,
    tilesFailing,
    retryTiles,
  };
}
