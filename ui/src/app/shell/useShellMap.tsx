// The shell's map tab: the map view with the shell's state and handlers, the kept view state of the
// active database, the focus request, the placeholder while the map is detached, and the detached window.
import { useCallback, useEffect, useMemo, useRef, useState, type MutableRefObject } from "react";
import { invoke } from "../../lib/bridge";
import type { LatLon, MapArea } from "../../lib/geo";
import type { Dictionary } from "../../lib/i18n";
import type { ToastKind } from "../../lib/toast";
import type { AppSettings, CacheRecord, DbStatus } from "../../lib/types";
import { MapView, type MapViewState } from "../../features/map";
import { distanceCenter, distanceFilterActive, normalizeMapArea, type CacheFilter } from "../../features/filters";
import type { TabId } from "../../features/topbar";
import { radiusOverlayFor } from "./detachedMap";
import { useDetachedMap } from "./useDetachedMap";

interface ShellMapInput {
  status: DbStatus;
  caches: CacheRecord[];
  filtered: CacheRecord[];
  isFiltered: boolean;
  activeFilterCount: number;
  filter: CacheFilter;
  setFilter: (update: (f: CacheFilter) => CacheFilter) => void;
  resetFilters: () => void;
  clearPreset: () => void;
  home: LatLon | null;
  refPoint: LatLon | null;
  settings: AppSettings;
  t: Dictionary;
  showToast: (kind: ToastKind, text: string) => void;
  selectedCode: string | null;
  setSelectedCode: (code: string | null) => void;
  setScrollTarget: (code: string | null) => void;
  showInTable: (code: string) => void;
  activeTab: TabId;
  activeTabRef: MutableRefObject<TabId>;
  setActiveTab: (tab: TabId) => void;
  mapDetached: boolean;
  setMapDetached: (v: boolean) => void;
  onCreateDb: () => void;
  onOpenDb: () => void;
  onImportGpx: () => void;
  // Opens a listing in the browser the settings choose (the browser controller's handleOpenListing).
  openListing: (url: string) => void;
  // The focus request and "show on map" of the shell's list actions.
  focus: { code: string | null; counter: number };
  clearFocus: () => void;
  showOnMap: (code: string) => void;
  // Given once the edit and filter dialogs exist.
  onEditCache?: (code: string, tab: "general") => void;
  onOpenFilter?: () => void;
}

export function useShellMap(p: ShellMapInput) {
  const { status, caches, filter, settings, t } = p;
  const activePath = status.activePath;
  const mapStateRef = useRef<MapViewState | null>(null);
  const focusCode = p.focus.code;
  const focusNonce = p.focus.counter;
  const [dataRevision, setDataRevision] = useState(0);

  // A change of database drops the kept view.
  useEffect(() => {
    mapStateRef.current = null;
  }, [activePath]);
  useEffect(() => {
    setDataRevision((n) => n + 1);
  }, [caches, activePath]);

  const radiusOverlay = useMemo(
    () =>
      radiusOverlayFor(
        { minKm: filter.minDistanceKm, maxKm: filter.maxDistanceKm },
        distanceFilterActive(filter),
        distanceCenter(filter, p.home),
        filter.distanceCenterMode === "custom",
        settings.language,
      ),
    [filter, p.home, settings.language],
  );

  const { setFilter, clearPreset, setSelectedCode, setScrollTarget, showToast } = p;
  const setMapArea = useCallback(
    (area: unknown) => {
      const normalized = area === null ? null : normalizeMapArea(area);
      if (area !== null && !normalized) return;
      setFilter((f) => ({ ...f, mapArea: normalized }));
      clearPreset();
    },
    [setFilter, clearPreset],
  );
  const selectFromMap = useCallback(
    (code: string | null) => {
      setSelectedCode(code);
      if (code !== null) setScrollTarget(code);
    },
    [setSelectedCode, setScrollTarget],
  );
  const { clearFocus, openListing } = p;

  const filteredCodes = useMemo(
    () => (p.isFiltered ? p.filtered.map((c) => c.gcCode) : null),
    [p.isFiltered, p.filtered],
  );
  const syncState = useMemo(
    () => ({
      dbStatus: status,
      dataRevision,
      totalCacheCount: caches.length,
      isFiltered: p.isFiltered,
      filteredCodes,
      activeFilterCount: p.activeFilterCount,
      selectedCode: p.selectedCode,
      focusCode,
      focusNonce,
      homeCoords: p.home,
      refPoint: p.refPoint,
      radiusOverlay,
      mapArea: filter.mapArea,
      language: settings.language,
      theme: settings.theme,
    }),
    [
      status,
      dataRevision,
      caches.length,
      p.isFiltered,
      filteredCodes,
      p.activeFilterCount,
      p.selectedCode,
      focusCode,
      focusNonce,
      p.home,
      p.refPoint,
      radiusOverlay,
      filter.mapArea,
      settings.language,
      settings.theme,
    ],
  );

  const { onEditCache, onOpenFilter } = p;
  // An edit from the map window only for a cache of the list.
  const editByCode = useMemo(
    () =>
      onEditCache
        ? (code: string, tab: string) => {
            if (!caches.some((c) => c.gcCode === code)) return false;
            onEditCache(code, tab as "general");
            return true;
          }
        : undefined,
    [onEditCache, caches],
  );
  const editFromMap = useMemo(
    () => (onEditCache ? (cache: CacheRecord) => onEditCache(cache.gcCode, "general") : undefined),
    [onEditCache],
  );
  const detached = useDetachedMap({
    mapDetached: p.mapDetached,
    setMapDetached: p.setMapDetached,
    activeTabRef: p.activeTabRef,
    setActiveTab: p.setActiveTab,
    mapStateRef,
    state: syncState,
    t,
    showToast,
    handlers: {
      selectCode: selectFromMap,
      clearFocus,
      showInTable: p.showInTable,
      editCache: editByCode,
      openListing: (url) => {
        openListing(url);
        if (settings.listingBrowser === "internal") invoke("focus_main_window").catch(() => {});
      },
      openFilter: onOpenFilter,
      setMapArea,
      resetFilters: p.resetFilters,
      createDb: p.onCreateDb,
      openDb: p.onOpenDb,
      importGpx: p.onImportGpx,
    },
  });

  const view =
    p.activeTab !== "map" ? null : p.mapDetached ? (
      <div className="map-detached-placeholder" data-map="detached-placeholder">
        <div className="empty-state-card">
          <h2>{t.mapDetachedPlaceholderTitle}</h2>
          <p className="muted">{t.mapDetachedPlaceholderDesc}</p>
          <div className="empty-state-actions">
            <button
              type="button"
              className="btn btn-primary"
              data-action="map-focus-detached"
              onClick={detached.bringForward}
            >
              {t.mapFocusDetachedBtn}
            </button>
            <button type="button" className="btn" data-action="map-dock" onClick={() => detached.dock()}>
              {t.mapDockBtn}
            </button>
          </div>
        </div>
      </div>
    ) : (
      <MapView
        dbStatus={status}
        caches={p.filtered}
        totalCacheCount={caches.length}
        isFiltered={p.isFiltered}
        activeFilterCount={p.activeFilterCount}
        selectedCode={p.selectedCode}
        focusCode={focusCode}
        homeCoords={p.home}
        refPoint={p.refPoint}
        radiusOverlay={radiusOverlay}
        mapArea={filter.mapArea as MapArea | null}
        persistedStateRef={mapStateRef}
        lang={settings.language}
        t={t}
        onSelectCode={selectFromMap}
        onClearFocus={clearFocus}
        onShowInTable={p.showInTable}
        onEditCache={editFromMap}
        onOpenListing={openListing}
        onOpenFilter={onOpenFilter}
        onResetFilters={p.resetFilters}
        onSetMapArea={setMapArea}
        onCreateDb={p.onCreateDb}
        onOpenDb={p.onOpenDb}
        onImportGpx={p.onImportGpx}
        onToggleDetach={() => void detached.detach()}
      />
    );

  return { view };
}
