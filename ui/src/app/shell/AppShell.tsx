// The main window's page: owns the database status, the cache list, filter and selection state, the
// tabs, the dialogs and the toast, and lays out the top bar above the active view.
import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { askBox, errorText, invoke, listen, openUrl, pageReady } from "../../lib/bridge";
import { cacheTypeBadge } from "../../lib/cacheTypes";
import { isWebUrl } from "../../lib/geo";
import { dictionaryFor } from "../../lib/i18n";
import { useSettingsStore } from "../../lib/useSettingsStore";
import { useToast } from "../../lib/toast";
import type {
  CacheRecord,
  DbStatus,
  FetchElevationsResult,
  MacroUiRequest,
  SavedFilter,
  TransferProgress,
  UserProfileEvent,
} from "../../lib/types";
import { PRODUCT_NAME, APP_VERSION } from "../../lib/version";
import {
  CreateDatabaseDialog,
  RenameDatabaseDialog,
  Toast,
  TopBar,
  TransferProgressDialog,
  type MenuId,
  type TabId,
} from "../../features/topbar";
import { DatabasesView } from "../../features/databases";
import { ElevationDialog } from "../../features/elevation";
import { CacheListView, useCacheList } from "../cache-list";
import type { TableViewState } from "../../features/cache-table";
import {
  defaultCacheFilter,
  homePoint,
  type CacheFilter,
  type DescriptionFilterGroup,
  type LogFilterGroup,
} from "../../features/filters";
import { classifyKey, isEditableTarget } from "./keyboard";
import { profileOffer, type ProfileOffer } from "./profileOffer";
import { useDatabaseActions } from "./useDatabaseActions";

export type { CacheFilter };

export const EMPTY_STATUS: DbStatus = {
  databasesDir: "",
  activePath: null,
  activeName: null,
  cacheCount: 0,
  waypointCount: 0,
  logCount: 0,
  recentDatabases: [],
};

// Progress from events nobody tracks is cleared after this idle time.
const PROGRESS_IDLE_MS = 3000;

export function pruneChecked(checked: string[], caches: CacheRecord[]): string[] {
  const codes = new Set(caches.map((c) => c.gcCode));
  const kept = checked.filter((c) => codes.has(c));
  return kept.length === checked.length ? checked : kept;
}

export function AppShell() {
  const { settings, handleSettingsChange } = useSettingsStore();
  const t = dictionaryFor(settings.language);
  const { toast, showToast, closeToast } = useToast();

  const [activeTab, setActiveTab] = useState<TabId>("caches");
  const [statsTabOpen, setStatsTabOpen] = useState(false);
  const [mounted, setMounted] = useState<{ databases: boolean; macros: boolean }>({ databases: false, macros: false });
  const [status, setStatus] = useState<DbStatus>(EMPTY_STATUS);
  const [caches, setCaches] = useState<CacheRecord[]>([]);
  const [loading, setLoading] = useState(true);
  const [searchText, setSearchText] = useState("");
  const [filter, setFilter] = useState<CacheFilter>(defaultCacheFilter);
  const [savedFilters, setSavedFilters] = useState<SavedFilter[]>([]);
  const [activePresetId, setActivePresetId] = useState("");
  const [selectedCode, setSelectedCode] = useState<string | null>(null);
  const [checkedCodes, setCheckedCodes] = useState<string[]>([]);
  const [focusCode, setFocusCode] = useState<string | null>(null);
  const [scrollTarget, setScrollTarget] = useState<string | null>(null);
  const [tourCodes, setTourCodes] = useState<string[]>([]);
  const [mapDetached, setMapDetached] = useState(false);
  const [dataRevision, setDataRevision] = useState(0);
  const [macroRequest, setMacroRequest] = useState<MacroUiRequest | null>(null);
  const [offer, setOffer] = useState<ProfileOffer | null>(null);
  const [dragOver, setDragOver] = useState(false);
  const [openMenu, setOpenMenu] = useState<MenuId | null>(null);
  const [progress, setProgress] = useState<TransferProgress | null>(null);
  const [elevationOpen, setElevationOpen] = useState(false);
  const lastOfferKey = useRef<string | null>(null);
  // The import controller's handler of dropped files; set once the controller is mounted.
  const droppedPaths = useRef<((paths: string[]) => void) | null>(null);
  const settingsRef = useRef(settings);
  settingsRef.current = settings;
  const activeTabRef = useRef(activeTab);
  activeTabRef.current = activeTab;

  const closeMenus = useCallback(() => setOpenMenu(null), []);
  const tableViews = useRef(new Map<string | null, TableViewState>());
  const [copyKey, setCopyKey] = useState<string | null>(null);
  const home = useMemo(() => homePoint(settings), [settings.homeLat, settings.homeLon]);
  const ruleApi = useMemo(
    () => ({
      matchDescriptionRules: (groups: DescriptionFilterGroup[]) => invoke("match_description_rules", { groups }),
      matchLogFilter: (groups: LogFilterGroup[]) => invoke("match_log_filter", { groups }),
    }),
    [],
  );
  const list = useCacheList(status.activePath, caches, searchText, filter, home, ruleApi);

  const reloadStatusAndCaches = useCallback(async () => {
    setLoading(true);
    try {
      const answer = await invoke("get_db_status");
      setStatus(answer);
      setCaches(answer.activePath ? await invoke("get_caches") : []);
    } catch (err) {
      showToast("error", errorText(err));
    } finally {
      setLoading(false);
    }
  }, [showToast]);

  const db = useDatabaseActions({ t, showToast, setStatus, setCaches, closeMenus });

  // Start-up: saved filters, event listeners, the status and the list, the detached-map state.
  useEffect(() => {
    let current = true;
    const offs: (() => void)[] = [];
    invoke("get_saved_filters")
      .then((list) => current && setSavedFilters(Array.isArray(list) ? list : []))
      .catch(() => {});
    offs.push(listen<MacroUiRequest>("macro-ui-request", (req) => current && setMacroRequest(req)));
    offs.push(listen("gc-macro-show-browser", () => current && setActiveTab("geocaching")));
    offs.push(
      listen<UserProfileEvent>("gc-browser-user-profile", (payload) => {
        if (!current) return;
        const next = profileOffer(payload ?? {}, settingsRef.current);
        if (!next || next.key === lastOfferKey.current) return;
        lastOfferKey.current = next.key;
        setOffer(next);
      }),
    );
    let idle: ReturnType<typeof setTimeout> | undefined;
    offs.push(
      listen<TransferProgress>("transfer-progress", (payload) => {
        if (!current || !payload) return;
        setProgress(payload);
        clearTimeout(idle);
        idle = setTimeout(() => current && setProgress(null), PROGRESS_IDLE_MS);
      }),
    );
    void reloadStatusAndCaches();
    invoke("is_detached_map_open")
      .then((open) => current && open === true && setMapDetached(true))
      .catch(() => {});
    offs.push(listen("detached-map-closed", () => current && setMapDetached(false)));
    pageReady();
    return () => {
      current = false;
      clearTimeout(idle);
      for (const off of offs) off();
    };
  }, [reloadStatusAndCaches]);

  // Keyboard and context menu.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const action = classifyKey(e);
      if (action === "none") return;
      const handledByView = e.defaultPrevented;
      e.preventDefault();
      if (action === "find" && !handledByView && activeTabRef.current !== "macros") {
        setActiveTab("caches");
        setTimeout(() => {
          const input = document.getElementById("cache-search-input");
          if (input instanceof HTMLInputElement) {
            input.focus();
            input.select();
          }
        }, 0);
      }
    };
    const onContext = (e: MouseEvent) => {
      if (!isEditableTarget(e.target)) e.preventDefault();
    };
    window.addEventListener("keydown", onKey);
    document.addEventListener("contextmenu", onContext);
    return () => {
      window.removeEventListener("keydown", onKey);
      document.removeEventListener("contextmenu", onContext);
    };
  }, []);

  // File drags onto the window come from the platform; the overlay shows while files are over it.
  useEffect(() => {
    let current = true;
    const show = () => current && setDragOver(true);
    const hide = () => current && setDragOver(false);
    const offs = [
      listen("trvn://drag-enter", show),
      listen("trvn://drag-over", show),
      listen("trvn://drag-leave", hide),
      listen<{ paths?: unknown }>("trvn://drag-drop", (payload) => {
        hide();
        const paths = Array.isArray(payload?.paths)
          ? payload.paths.filter((p): p is string => typeof p === "string")
          : [];
        if (current && paths.length > 0) droppedPaths.current?.(paths);
      }),
    ];
    return () => {
      current = false;
      for (const off of offs) off();
    };
  }, []);

  // A change of the active database resets the per-database state.
  useEffect(() => {
    setSelectedCode(null);
    setCheckedCodes([]);
    setTourCodes([]);
    setFocusCode(null);
    setScrollTarget(null);
    setFilter(defaultCacheFilter());
    tableViews.current.clear();
    setActivePresetId("");
    setSearchText("");
    setDataRevision((r) => r + 1);
  }, [status.activePath]);

  useEffect(() => {
    setCheckedCodes((checked) => pruneChecked(checked, caches));
    setDataRevision((r) => r + 1);
  }, [caches]);

  // A change of the watched settings lets a later profile event offer again.
  useEffect(() => {
    lastOfferKey.current = null;
  }, [
    settings.cacherName,
    settings.homeLat,
    settings.homeLon,
    settings.gcProfileSyncDismissedName,
    settings.gcProfileSyncDismissedHome,
  ]);

  const selectTab = useCallback((tab: TabId) => {
    setActiveTab(tab);
    if (tab === "databases" || tab === "macros") setMounted((m) => (m[tab] ? m : { ...m, [tab]: true }));
  }, []);

  const closeStatsTab = useCallback(() => {
    setStatsTabOpen(false);
    setActiveTab((tab) => (tab === "stats" ? "caches" : tab));
  }, []);

  const onSavePreset = useCallback(
    async (name: string, presetFilter: CacheFilter, id?: string): Promise<SavedFilter | null> => {
      try {
        const list = await invoke("save_filter_preset", {
          preset: { id: id || `flt_${Date.now()}`, name, filter: presetFilter },
        });
        setSavedFilters(list);
        showToast("success", t.filterPresetSaved(name));
        return list.find((f) => f.name.toLowerCase() === name.toLowerCase()) ?? null;
      } catch (err) {
        showToast("error", errorText(err));
        return null;
      }
    },
    [showToast, t],
  );

  const onDeletePreset = useCallback(
    async (id: string, name: string) => {
      try {
        setSavedFilters(await invoke("delete_filter_preset", { id }));
        setActivePresetId((active) => (active === id ? "" : active));
        showToast("success", t.filterPresetDeleted(name));
      } catch (err) {
        showToast("error", errorText(err));
      }
    },
    [showToast, t],
  );

  const tableApi = useMemo(
    () => ({
      getTableColumns: () => invoke("get_table_columns"),
      saveTableColumns: (configJson: string) => invoke("save_table_columns", { configJson }),
    }),
    [],
  );
  const drawerApi = useMemo(
    () => ({
      getCacheDetail: (gcCode: string) => invoke("get_cache_detail", { gcCode }),
      getWaypoints: (parentGcCode: string) => invoke("get_waypoints", { parentGcCode }),
      getCacheAttributes: (gcCode: string) => invoke("get_cache_attributes", { gcCode }),
      getCacheLogs: (gcCode: string) => invoke("get_cache_logs", { gcCode }),
    }),
    [],
  );
  const copyTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const copyText = useCallback((text: string, key: string) => {
    navigator.clipboard
      ?.writeText(text)
      .then(() => {
        setCopyKey(key);
        clearTimeout(copyTimer.current);
        copyTimer.current = setTimeout(() => setCopyKey((k) => (k === key ? null : k)), 1500);
      })
      .catch(() => {});
  }, []);
  const patchCache = useCallback((code: string, patch: Partial<CacheRecord>) => {
    setCaches((list) => list.map((c) => (c.gcCode === code ? { ...c, ...patch } : c)));
  }, []);
  const cacheActions = useMemo(() => {
    const cacheLabel = (code: string) => {
      const c = caches.find((x) => x.gcCode === code);
      return c ? `${code} („${c.name}“)` : code;
    };
    return {
      toggleUserFlag: (gcCode: string, userFlag: boolean) => {
        invoke("set_cache_user_flag", { gcCode, userFlag }).then(
          () => patchCache(gcCode, { userFlag }),
          (err: unknown) => showToast("error", errorText(err)),
        );
      },
      saveNote: async (gcCode: string, personalNote: string | null) => {
        try {
          const stored = await invoke("set_cache_personal_note", { gcCode, personalNote });
          patchCache(gcCode, { personalNote: stored });
        } catch (err) {
          showToast("error", errorText(err));
        }
      },
      deleteCache: async (gcCode: string) => {
        const ok = await askBox(t.confirmDeleteSingleCacheMsg(cacheLabel(gcCode)), {
          title: t.confirmDeleteCacheTitle,
          kind: "warning",
          okLabel: t.confirmDeleteOk,
        });
        if (!ok) return;
        try {
          await invoke("delete_cache", { gcCode });
          showToast("success", t.toastCacheDeleted(gcCode));
        } catch (err) {
          showToast("error", errorText(err));
        }
        await reloadStatusAndCaches();
      },
      deleteCaches: async (codes: string[]) => {
        if (codes.length === 0) return;
        const one = codes.length === 1;
        const ok = await askBox(
          one ? t.confirmDeleteSingleCacheMsg(cacheLabel(codes[0]!)) : t.confirmDeleteMultiCachesMsg(codes.length),
          {
            title: one ? t.confirmDeleteCacheTitle : t.confirmDeleteCachesTitle,
            kind: "warning",
            okLabel: t.confirmDeleteOk,
          },
        );
        if (!ok) return;
        try {
          const n = await invoke("delete_caches", { gcCodes: codes });
          showToast("success", t.toastCachesDeleted(n));
        } catch (err) {
          showToast("error", errorText(err));
        }
        await reloadStatusAndCaches();
      },
    };
  }, [caches, patchCache, reloadStatusAndCaches, showToast, t]);

  // A fetch that stored elevations: the list is reloaded, then the toast says how many.
  const onElevationsUpdated = useCallback(
    async (result: FetchElevationsResult) => {
      try {
        setCaches(await invoke("get_caches"));
        showToast("success", t.toastElevationsUpdated(result.updated));
      } catch (err) {
        showToast("error", errorText(err));
      }
    },
    [showToast, t],
  );

  const isFiltered = list.isFiltered;
  const exportCount = checkedCodes.length > 0 ? checkedCodes.length : list.filtered.length;
  const noop = () => {};
  const importActions = {
    onImportGpx: noop,
    onImportFieldNotes: noop,
    onImportGsak: noop,
    onImportGcCodes: noop,
    onImportMacro: noop,
  };
  const exportActions = {
    onExportGpx: noop,
    onExportGgz: noop,
    onExportKml: noop,
    onExportGeojson: noop,
    onExportHtmlTour: noop,
    onExportCsv: noop,
    onExportGarminPoi: noop,
    onCopyCodes: noop,
  };
  const shellState = useMemo(
    () => ({
      loading,
      filter,
      savedFilters,
      activePresetId,
      selectedCode,
      focusCode,
      scrollTarget,
      tourCodes,
      dataRevision,
      macroRequest,
      offer,
    }),
    [
      loading,
      filter,
      savedFilters,
      activePresetId,
      selectedCode,
      focusCode,
      scrollTarget,
      tourCodes,
      dataRevision,
      macroRequest,
      offer,
    ],
  );
  void shellState;
  void onSavePreset;
  void onDeletePreset;
  void handleSettingsChange;

  const pane = (tab: TabId, content: ReactNode) => (
    <div key={tab} className={`tab-keepalive-pane${activeTab === tab ? "" : " is-hidden"}`} data-pane={tab}>
      {content}
    </div>
  );

  const viewPending = (label: string) => (
    <section className="card view-pending" data-view={activeTab}>
      <h2>{label}</h2>
      <p className="muted">
        {PRODUCT_NAME} {APP_VERSION}
      </p>
    </section>
  );

  return (
    <div className="app-shell" data-shell="main">
      <TopBar
        t={t}
        language={settings.language}
        activeTab={activeTab}
        statsTabOpen={statsTabOpen}
        mapDetached={mapDetached}
        status={status}
        filteredCount={list.filtered.length}
        exportCount={exportCount}
        hasSelection={checkedCodes.length > 0}
        isFiltered={isFiltered}
        importing={false}
        exporting={false}
        openMenu={openMenu}
        onSetOpenMenu={setOpenMenu}
        onSelectTab={selectTab}
        onCloseStatsTab={closeStatsTab}
        onCreateDb={db.onCreateDb}
        onOpenDbDialog={db.onOpenDbDialog}
        onSwitchDb={db.onSwitchDb}
        exportActions={exportActions}
        importActions={importActions}
        onOpenSettings={noop}
        onOpenHelp={noop}
        onOpenAbout={noop}
      />
      <main className="main-area">
        {activeTab === "caches" && (
          <CacheListView
            dbPath={status.activePath}
            dbName={status.activeName}
            allCaches={caches}
            filtered={list.filtered}
            loading={loading}
            importing={false}
            reference={list.reference}
            language={settings.language}
            texts={t}
            api={tableApi}
            drawerApi={drawerApi}
            selectedCode={selectedCode}
            onSelect={setSelectedCode}
            checkedCodes={checkedCodes}
            onCheckedCodesChange={setCheckedCodes}
            onToggleUserFlag={cacheActions.toggleUserFlag}
            onDeleteChecked={() => void cacheActions.deleteCaches(checkedCodes)}
            onCopy={copyText}
            copyKey={copyKey}
            badge={cacheTypeBadge}
            viewState={tableViews.current.get(status.activePath) ?? null}
            onViewStateChange={(v) => tableViews.current.set(v.dbPath, v)}
            scrollToCode={scrollTarget}
            onScrollToDone={() => setScrollTarget(null)}
            onNewDb={db.onCreateDb}
            onOpenDb={db.onOpenDbDialog}
            onImportGpx={noop}
            onImportGsak={noop}
            onEdit={noop}
            onShowOnMap={(code) => {
              setFocusCode(code);
              selectTab("map");
            }}
            onOpenListing={(_code, url) => {
              if (isWebUrl(url)) openUrl(url).catch((err: unknown) => showToast("error", errorText(err)));
            }}
            onDelete={(code) => void cacheActions.deleteCache(code)}
            onSaveNote={cacheActions.saveNote}
            toolbar={
              <div className="cache-tools-bar">
                <button type="button" className="btn tools-fetch-elevation" onClick={() => setElevationOpen(true)}>
                  {t.toolsFetchElevation}
                </button>
              </div>
            }
          />
        )}
        {activeTab === "map" && viewPending(t.tabMap)}
        {activeTab === "geocaching" && viewPending(t.tabGeocaching)}
        {mounted.databases &&
          pane(
            "databases",
            <DatabasesView
              t={t}
              language={settings.language}
              status={status}
              caches={caches}
              importing={false}
              onCreateDb={db.onCreateDb}
              onOpenDb={db.onOpenDbDialog}
              onSwitchDb={db.onSwitchDb}
              onRenameDb={db.onRenameDb}
              onBackupDb={db.onBackupDb}
              onDeleteDb={db.onDeleteDb}
              onRemoveRecent={db.onRemoveRecent}
              onImportGpx={noop}
              onImportFieldNotes={noop}
              onImportGsak={noop}
            />,
          )}
        {mounted.macros && pane("macros", viewPending(t.tabMacros))}
        {statsTabOpen && pane("stats", viewPending(t.tabStats))}
      </main>
      {db.createDialog && (
        <CreateDatabaseDialog
          state={db.createDialog}
          databasesDir={status.databasesDir}
          t={t}
          onChange={db.setCreateName}
          onSubmit={db.submitCreate}
          onClose={db.closeCreate}
        />
      )}
      {db.renameDialog && (
        <RenameDatabaseDialog
          state={db.renameDialog}
          t={t}
          onChange={db.setRenameName}
          onSubmit={db.submitRename}
          onClose={db.closeRename}
        />
      )}
      <TransferProgressDialog progress={progress} t={t} />
      <ElevationDialog
        open={elevationOpen}
        allCaches={caches}
        filteredCaches={list.filtered}
        selectedGcCodes={checkedCodes}
        t={t}
        onCompleted={(result) => void onElevationsUpdated(result)}
        onClose={() => setElevationOpen(false)}
      />
      {dragOver && (
        <div className="drag-drop-overlay">
          <div className={`drag-drop-card${status.activePath ? "" : " disabled"}`}>
            <h2>{t.dropOverlayTitle}</h2>
            <p>{t.dropOverlaySubtitle}</p>
            <p className="drag-drop-target">
              {status.activePath ? t.dropOverlayTargetDb(status.activeName ?? "") : t.dropOverlayNoDb}
            </p>
          </div>
        </div>
      )}
      <Toast toast={toast} onClose={closeToast} closeLabel={t.close} />
    </div>
  );
}
