// The map of the filtered caches: composes the map's set-up, its layers (caches, spider, selection,
// overlays), the drawing and measuring tools, the toolbar, the info card and the panels over the stage.
import { useCallback, useEffect, useMemo, useRef, useState, type MutableRefObject } from "react";
import L from "leaflet";
import "leaflet/dist/leaflet.css";
import "./map.css";
import type { LatLon, MapArea } from "../../lib/geo";
import type { Dictionary } from "../../lib/i18n";
import type { DbStatus, Language } from "../../lib/types";
import { MapInfoCard } from "./MapInfoCard";
import {
  DrawBanner,
  EmptyDatabaseCard,
  MeasureBar,
  NoDatabaseCard,
  NoVisibleCard,
  TilesFailingNotice,
} from "./MapStagePanels";
import { MapToolbar } from "./MapToolbar";
import {
  CLUSTER_MAX_ZOOM,
  PROXIMITY_MIN_ZOOM,
  hasMapPosition,
  infoStackGroup,
  stackOf,
  type MapCache,
  type MapViewState,
  type RadiusOverlay,
} from "./model";
import { useCacheLayers } from "./useCacheLayers";
import { useMapHandle } from "./useMapHandle";
import { useMapTools } from "./useMapTools";
import { useOverlayLayers } from "./useOverlayLayers";
import { useSelectionLayers } from "./useSelectionLayers";
import { useSpider } from "./useSpider";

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

export function MapView<T extends MapCache>(p: MapViewProps<T>) {
  const { t, lang, caches, selectedCode, dbStatus, focusCode, homeCoords, radiusOverlay, mapArea } = p;
  const activePath = dbStatus.activePath;
  const latest = useRef(p);
  latest.current = p;
  const [copiedKey, setCopiedKey] = useState<string | null>(null);
  // A drawing or measuring tool is on: clicks on caches do nothing.
  const busyRef = useRef(false);

  const view = useMapHandle({
    activePath,
    persistedStateRef: p.persistedStateRef,
    onPersistedStateChange: p.onPersistedStateChange,
  });
  const { handle, handleRef, stageRef, zoom, moveCount, clustering, proximity, saveState, fittedPath } = view;
  const selectedCache = useMemo(
    () => (selectedCode ? (caches.find((c) => c.gcCode === selectedCode) ?? null) : null),
    [caches, selectedCode],
  );
  const selectedStack = useMemo(() => (selectedCache ? stackOf(caches, selectedCache) : []), [caches, selectedCache]);
  const onSelectCode = useCallback((code: string | null) => latest.current.onSelectCode(code), []);

  const { spider, closeSpider, expandStack } = useSpider({
    handle,
    handleRef,
    busyRef,
    caches,
    selectedCode,
    activePath,
    clustering,
    zoom,
    onSelectCode,
  });
  const tools = useMapTools({
    map: handle?.map ?? null,
    drawLayer: handle?.groups.drawing ?? null,
    measureLayer: handle?.groups.measuring ?? null,
    renderer: handle?.toolRenderer ?? null,
    lang,
    onSetMapArea: p.onSetMapArea,
    closeSpider,
  });
  busyRef.current = tools.busy;

  const { fitAll } = useCacheLayers({
    handle,
    handleRef,
    stageRef,
    busyRef,
    fittedPath,
    activePath,
    caches,
    clusterActive: clustering && zoom <= CLUSTER_MAX_ZOOM,
    zoom,
    moveCount,
    focusCode,
    t,
    expandStack,
    closeSpider,
    onSelectCode,
  });
  const waypoints = useSelectionLayers({ handle, activePath, selectedCache, spider, expandStack });
  useOverlayLayers({
    handle,
    stageRef,
    caches,
    waypoints,
    proximity,
    zoom,
    moveCount,
    homeCoords,
    radiusOverlay,
    mapArea,
    t,
  });

  // A focus request: centre on the cache once, then report it handled.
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
  }, [focusCode, handle, caches, activePath, fittedPath, saveState]);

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

  if (!activePath) return <NoDatabaseCard t={t} onCreateDb={p.onCreateDb} onOpenDb={p.onOpenDb} />;

  const stackGroup = selectedCache ? infoStackGroup(selectedCache, spider, selectedStack) : null;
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
        baseLayer={view.baseLayer}
        hasHome={!!homeCoords}
        isDetached={p.isDetached ?? false}
        tools={tools}
        onOpenFilter={p.onOpenFilter}
        onResetFilters={p.onResetFilters}
        onToggleClustering={() => view.setClustering((v) => !v)}
        onToggleProximity={() => view.setProximity((v) => !v)}
        onCenterHome={centerHome}
        onBaseLayer={view.setBaseLayer}
        onFitAll={fitAll}
        canFit={caches.length > 0}
        onToggleDetach={p.onToggleDetach}
        onSetMapArea={p.onSetMapArea}
      />
      {view.tilesFailing && <TilesFailingNotice t={t} onRetry={view.retryTiles} />}
      <div className="map-stage-wrap">
        <div
          ref={stageRef}
          className={`map-stage${tools.busy ? " is-crosshair" : ""}`}
          data-map="stage"
          data-db-path={activePath}
        >
          <div ref={view.hostRef} className="map-host" />
        </div>
        {tools.mode !== "none" && <DrawBanner t={t} tools={tools} />}
        {tools.measuring && <MeasureBar t={t} lang={lang} tools={tools} />}
        {p.totalCacheCount === 0 && (
          <EmptyDatabaseCard t={t} name={dbStatus.activeName ?? ""} onImportGpx={p.onImportGpx} />
        )}
        {showNoVisible && <NoVisibleCard t={t} onOpenFilter={p.onOpenFilter} onResetFilters={p.onResetFilters} />}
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
