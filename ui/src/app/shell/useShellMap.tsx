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

type SetFilter = (update: (f: CacheFilter) => CacheFilter) => void;

interface ShellMapInput {
  env: {
    status: DbStatus;
    caches: CacheRecord[];
    settings: AppSettings;
    t: Dictionary;
    showToast: (kind: ToastKind, text: string) => void;
    home: LatLon | null;
  };
  list: { filtered: CacheRecord[]; isFiltered: boolean; criteria: number; reference: { point: LatLon | null } };
  view: {
    filter: CacheFilter;
    setFilter: SetFilter;
    selectedCode: string | null;
    setSelectedCode: (code: string | null) => void;
    setScrollTarget: (code: string | null) => void;
    showInTable: (code: string) => void;
  };
  tabs: { activeTab: TabId; activeTabRef: MutableRefObject<TabId>; setActiveTab: (tab: TabId) => void };
  // The focus request and the filter reset of the shell's list actions.
  listActions: { focus: { code: string | null; counter: number }; clearFocus: () => void; onResetFilters: () => void };
  detached: { mapDetached: boolean; setMapDetached: (v: boolean) => void };
  clearPreset: () => void;
  commands: {
    onCreateDb: () => void;
    onOpenDb: () => void;
    onImportGpx: () => void;
    // Opens a listing in the browser the settings choose (the browser controller's handleOpenListing).
    openListing: (url: string) => void;
    onEditCache: (code: string, tab: "general") => void;
    onOpenFilter: () => void;
  };
}

export function useShellMap(input: ShellMapInput) {
  const { status, caches, settings, t, showToast, home } = input.env;
  const { filter, setFilter, setSelectedCode, setScrollTarget, showInTable } = input.view;
  const { filtered, isFiltered, criteria: activeFilterCount } = input.list;
  const refPoint = input.list.reference.point;
  const { mapDetached, setMapDetached } = input.detached;
  const { clearPreset } = input;
  const { onCreateDb, onOpenDb, onImportGpx, openListing, onEditCache, onOpenFilter } = input.commands;
  const { clearFocus, onResetFilters: resetFilters } = input.listActions;
  const selectedCode = input.view.selectedCode;
  const activePath = status.activePath;
  const mapStateRef = useRef<MapViewState | null>(null);
  const focusCode = input.listActions.focus.code;
  const focusNonce = input.listActions.focus.counter;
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
        distanceCenter(filter, home),
        filter.distanceCenterMode === "custom",
        settings.language,
      ),
    [filter, home, settings.language],
  );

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
  const filteredCodes = useMemo(() => (isFiltered ? filtered.map((c) => c.gcCode) : null), [isFiltered, filtered]);
  const syncState = useMemo(
    () => ({
      dbStatus: status,
      dataRevision,
      totalCacheCount: caches.length,
      isFiltered,
      filteredCodes,
      activeFilterCount,
      selectedCode,
      focusCode,
      focusNonce,
      homeCoords: home,
      refPoint,
      radiusOverlay,
      mapArea: filter.mapArea,
      language: settings.language,
      theme: settings.theme,
    }),
    [
      status,
      dataRevision,
      caches.length,
      isFiltered,
      filteredCodes,
      activeFilterCount,
      selectedCode,
      focusCode,
      focusNonce,
      home,
      refPoint,
      radiusOverlay,
      filter.mapArea,
      settings.language,
      settings.theme,
    ],
  );

  // An edit from the map window only for a cache of the list.
  const editByCode = useCallback(
    (code: string, tab: string) => {
      if (!caches.some((c) => c.gcCode === code)) return false;
      onEditCache(code, tab as "general");
      return true;
    },
    [onEditCache, caches],
  );
  const editFromMap = useCallback((cache: CacheRecord) => onEditCache(cache.gcCode, "general"), [onEditCache]);
  const detached = useDetachedMap({
    mapDetached,
    setMapDetached,
    activeTabRef: input.tabs.activeTabRef,
    setActiveTab: input.tabs.setActiveTab,
    mapStateRef,
    state: syncState,
    t,
    showToast,
    handlers: {
      selectCode: selectFromMap,
      clearFocus,
      showInTable,
      editCache: editByCode,
      openListing: (url) => {
        openListing(url);
        if (settings.listingBrowser === "internal") invoke("focus_main_window").catch(() => {});
      },
      openFilter: onOpenFilter,
      setMapArea,
      resetFilters,
      createDb: onCreateDb,
      openDb: onOpenDb,
      importGpx: onImportGpx,
    },
  });

  const view =
    input.tabs.activeTab !== "map" ? null : mapDetached ? (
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
        caches={filtered}
        totalCacheCount={caches.length}
        isFiltered={isFiltered}
        activeFilterCount={activeFilterCount}
        selectedCode={selectedCode}
        focusCode={focusCode}
        homeCoords={home}
        refPoint={refPoint}
        radiusOverlay={radiusOverlay}
        mapArea={filter.mapArea as MapArea | null}
        persistedStateRef={mapStateRef}
        lang={settings.language}
        t={t}
        onSelectCode={selectFromMap}
        onClearFocus={clearFocus}
        onShowInTable={showInTable}
        onEditCache={editFromMap}
        onOpenListing={openListing}
        onOpenFilter={onOpenFilter}
        onResetFilters={resetFilters}
        onSetMapArea={setMapArea}
        onCreateDb={onCreateDb}
        onOpenDb={onOpenDb}
        onImportGpx={onImportGpx}
        onToggleDetach={() => void detached.detach()}
      />
    );

  return { view };
}
