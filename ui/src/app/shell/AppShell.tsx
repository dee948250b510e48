// The main window's page: owns the database status, the cache list, filter and selection state, the
// tabs, the dialogs and the toast, and lays out the top bar above the active view.
import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { errorText, invoke } from "../../lib/bridge";
import { cacheTypeBadge } from "../../lib/cacheTypes";
import { dictionaryFor, type Dictionary } from "../../lib/i18n";
import { useSettingsStore } from "../../lib/useSettingsStore";
import { useToast } from "../../lib/toast";
import type { CacheRecord, DbStatus, FetchElevationsResult } from "../../lib/types";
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
import {
  CacheContextMenu,
  CacheToolbar,
  checkedInListOrder,
  projectGcEligibleCount,
  type CacheToolbarHandlers,
} from "../../features/cache-toolbar";
import { defaultColumnPrefs, visibleColumns, type TableViewState } from "../../features/cache-table";
import { ImportSummaryDialog } from "../../features/import-summary";
import { GpxExportDialog } from "../../features/gpx-export";
import {
  defaultCacheFilter,
  homePoint,
  type CacheFilter,
  type DescriptionFilterGroup,
  type LogFilterGroup,
} from "../../features/filters";
import { AttributeIconTile, attributeInfo, type EditTab } from "../../features/cache-detail";
import { StatsView } from "../../features/statistics";
import { CacheEditDialog } from "../../features/cache-edit";
import { useCacheEditing } from "./useCacheEditing";
import { BulkEditDialog } from "../../features/bulk-edit";
import { TransferCachesDialog } from "../../features/transfer";
import { useBulkAndTransfer } from "./useBulkAndTransfer";
import { MacroFormDialog, MacrosView } from "../../features/macros";
import { useCacheActions, useCopy } from "./useCacheActions";
import { useDatabaseActions } from "./useDatabaseActions";
import { ShellDialogs, useShellDialogs } from "./useShellDialogs";
import { useSavedFilters } from "./useSavedFilters";
import { useFileDrop, useStartup, useWindowKeys } from "./useShellEvents";
import { useImportExport, type TableView } from "./useImportExport";
import { useListActions } from "./useListActions";
import { useShellMap } from "./useShellMap";
import { FilterDialogs, useFilterDialogs } from "./useFilterDialogs";
import { useGcCodeImport } from "./useGcCodeImport";
import { ImportGcCodesDialog } from "../../features/gc-code-import";
import { useMacroShell } from "./useMacroShell";
import { BrowserPanel, useBrowserController } from "../../features/browser";
import { isOverlayOpen } from "./shellRules";
import { OverlayGate } from "./overlays";
import { PqHousekeepingDialog, ProfileSyncDialog } from "../../features/pq-housekeeping";
import { usePqAndProfile } from "./usePqAndProfile";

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

export function pruneChecked(checked: string[], caches: CacheRecord[]): string[] {
  const codes = new Set(caches.map((c) => c.gcCode));
  const kept = checked.filter((c) => codes.has(c));
  return kept.length === checked.length ? checked : kept;
}

const statsAttributeName = (id: number, lang: string) => {
  const info = attributeInfo(id);
  return info ? (lang === "en" ? info.en : info.de) : null;
};
const statsAttributeIcon = (id: number, inc: boolean, size: number, title: string) => (
  <AttributeIconTile id={id} inc={inc} size={size} title={title} />
);

export function AppShell() {
  const { settings, updateInfo, clearUpdateInfo, handleSettingsChange } = useSettingsStore();
  const t = dictionaryFor(settings.language);
  const { toast, showToast, closeToast } = useToast();

  const [activeTab, setActiveTab] = useState<TabId>("caches");
  const [statsTabOpen, setStatsTabOpen] = useState(false);
  const [mounted, setMounted] = useState<{ databases: boolean; macros: boolean }>({ databases: false, macros: false });
  const [status, setStatus] = useState<DbStatus>(EMPTY_STATUS);
  const [caches, setCaches] = useState<CacheRecord[]>([]);
  const [loading, setLoading] = useState(true);
  const [statusKnown, setStatusKnown] = useState(false);
  const [searchText, setSearchText] = useState("");
  const [filter, setFilter] = useState<CacheFilter>(defaultCacheFilter);
  const [selectedCode, setSelectedCode] = useState<string | null>(null);
  const [checkedCodes, setCheckedCodes] = useState<string[]>([]);
  const [scrollTarget, setScrollTarget] = useState<string | null>(null);
  const [tourCodes, setTourCodes] = useState<string[]>([]);
  const [openMenu, setOpenMenu] = useState<MenuId | null>(null);
  const [elevationOpen, setElevationOpen] = useState(false);
  const activeTabRef = useRef(activeTab);
  activeTabRef.current = activeTab;

  const closeMenus = useCallback(() => setOpenMenu(null), []);
  const tableViews = useRef(new Map<string | null, TableViewState>());
  const { homeLat, homeLon } = settings;
  const home = useMemo(() => homePoint({ homeLat, homeLon }), [homeLat, homeLon]);
  const ruleApi = useMemo(
    () => ({
      matchDescriptionRules: (groups: DescriptionFilterGroup[]) => invoke("match_description_rules", { groups }),
      matchLogFilter: (groups: LogFilterGroup[]) => invoke("match_log_filter", { groups }),
    }),
    [],
  );
  const list = useCacheList(status.activePath, caches, searchText, filter, home, ruleApi);
  const shellDialogs = useShellDialogs({ tourCodes, setTourCodes, checkedCodes, filtered: list.filtered });

  // Loads the status and the list of the active database (after `open` when given, e.g. a switch). Only
  // the latest load's answers are shown. The table never shows another database's rows: a list of
  // another database than the one shown is dropped as soon as that is known (at once with
  // `clearAtOnce`), so the table shows its loading state meanwhile and the old list can be freed.
  const listLoad = useRef(0);
  const shownPath = useRef<string | null>(null);
  shownPath.current = status.activePath;
  const loadList = useCallback(
    async (open?: () => Promise<DbStatus>, clearAtOnce = false): Promise<DbStatus | null> => {
      const ticket = ++listLoad.current;
      const latest = () => ticket === listLoad.current;
      setLoading(true);
      if (clearAtOnce) setCaches([]);
      try {
        const answer = open ? await open() : await invoke("get_db_status");
        if (!latest()) return null;
        if (answer.activePath !== shownPath.current) setCaches([]);
        shownPath.current = answer.activePath;
        setStatus(answer);
        setStatusKnown(true);
        const list = answer.activePath ? await invoke("get_caches") : [];
        if (!latest()) return null;
        setCaches(list);
        return answer;
      } finally {
        if (latest()) {
          setStatusKnown(true);
          setLoading(false);
        }
      }
    },
    [],
  );

  const reloadStatusAndCaches = useCallback(async () => {
    try {
      await loadList();
    } catch (err) {
      showToast("error", errorText(err));
    }
  }, [loadList, showToast]);

  const db = useDatabaseActions({ t, showToast, setStatus, setCaches, closeMenus, loadList, reloadStatusAndCaches });

  // Loaded at start-up, before the status; the toolbar and the filter dialog take them from here.
  const presets = useSavedFilters(status.activePath, showToast, t);
  const filterDialogs = useFilterDialogs(setFilter, presets);
  const { mapDetached, setMapDetached } = useStartup(reloadStatusAndCaches, setActiveTab);
  useWindowKeys(activeTabRef, setActiveTab);
  const { dragOver, droppedPaths } = useFileDrop();

  // A change of the active database resets the per-database state.
  useEffect(() => {
    setSelectedCode(null);
    setCheckedCodes([]);
    setScrollTarget(null);
    setTourCodes([]);
    setFilter(defaultCacheFilter());
    tableViews.current.clear();
    setSearchText("");
  }, [status.activePath]);

  useEffect(() => {
    setCheckedCodes((checked) => pruneChecked(checked, caches));
  }, [caches]);

  const selectTab = useCallback((tab: TabId) => {
    setActiveTab(tab);
    if (tab === "databases" || tab === "macros") setMounted((m) => (m[tab] ? m : { ...m, [tab]: true }));
  }, []);
  const macro = useMacroShell({
    savedFilters: presets.savedFilters,
    setFilter,
    setActivePresetId: presets.setActivePresetId,
    setSearchText,
    setCheckedCodes,
    showToast,
  });

  // The cache table's statistics action ("Fundstatistiken"): opens the statistics tab and shows it.
  const openStatsTab = useCallback(() => {
    setStatsTabOpen(true);
    setActiveTab("stats");
  }, []);

  const showInTable = useCallback((code: string) => {
    setSelectedCode(code);
    setScrollTarget(code);
    setActiveTab("caches");
  }, []);

  const closeStatsTab = useCallback(() => {
    setStatsTabOpen(false);
    setActiveTab((tab) => (tab === "stats" ? "caches" : tab));
  }, []);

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
  const { copyKey, copyText } = useCopy();
  const cacheActions = useCacheActions(caches, setCaches, reloadStatusAndCaches, showToast, t);
  const editing = useCacheEditing({
    t,
    showToast,
    setStatus,
    setCaches,
    setSelectedCode,
    setScrollTarget,
    reloadStatusAndCaches,
  });
  const allCodes = useMemo(() => caches.map((c) => c.gcCode), [caches]);

  const isFiltered = list.isFiltered;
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

  // An export acts on the ticked rows (in list order) when any are ticked, else on the filtered list.
  const exportCaches = useMemo(() => {
    // While a rule set is checked or has failed, no filtered cache is exported.
    if (list.rulesChecking || list.rulesFailed) return [];
    if (checkedCodes.length === 0) return list.filtered;
    const ticked = new Set(checkedCodes);
    return list.filtered.filter((c) => ticked.has(c.gcCode));
  }, [checkedCodes, list.filtered, list.rulesChecking, list.rulesFailed]);
  const tableViewRef = useRef<TableView>({
    columnIds: visibleColumns(defaultColumnPrefs()).map((c) => c.id),
    sortField: "gcCode",
    sortDir: "asc",
  });
  const onTableViewChange = useCallback((columnIds: string[], sortField: string, sortDir: "asc" | "desc") => {
    tableViewRef.current = { columnIds, sortField, sortDir };
  }, []);
  const io = useImportExport({
    dbStatus: status,
    exportCaches,
    refPoint: list.reference.point,
    language: settings.language,
    t,
    tableViewRef,
    setDbStatus: setStatus,
    setCaches,
    onSwitchToCachesTab: () => setActiveTab("caches"),
    onMacroImported: (name) => {
      macro.onMacroImported(name);
      selectTab("macros");
    },
    onCloseMenus: closeMenus,
    showToast,
  });
  droppedPaths.current = (paths) => void io.handleDroppedFiles(paths);
  const browser = useBrowserController({
    dbStatus: status,
    listingBrowser: settings.listingBrowser,
    t,
    setDbStatus: setStatus,
    setCaches,
    setImporting: io.setImporting,
    setTransferProgress: io.setTransferProgress,
    transferModalActiveRef: io.transferModalActiveRef,
    setImportReport: io.setImportReport,
    getSortedExportGcCodes: io.getSortedExportGcCodes,
    exportCacheCount: exportCaches.length,
    onOpenBrowserTab: () => setActiveTab("geocaching"),
    showToast,
  });
  const pq = usePqAndProfile({
    status,
    settings,
    t,
    showToast,
    onSettingsChange: handleSettingsChange,
    startPqImport: browser.handleStartPqImport,
  });
  const bulk = useBulkAndTransfer({
    t,
    showToast,
    setStatus,
    setCaches,
    setSelectedCode,
    reloadStatusAndCaches,
    setTransferProgress: io.setTransferProgress,
    transferModalActiveRef: io.transferModalActiveRef,
  });
  const filteredCodes = useMemo(() => list.filtered.map((c) => c.gcCode), [list.filtered]);

  const exportCount = exportCaches.length;
  const importActions = {
    onImportGpx: () => void io.handleImportGpx(),
    onImportFieldNotes: () => void io.handleImportFieldNotes(),
    onImportGsak: () => void io.handleImportGsak(),
    onImportGcCodes: () => {
      closeMenus();
      gcCodes.openDialog();
    },
    onImportMacro: () => void io.handleImportMacro(),
  };
  const exportActions = {
    onExportGpx: io.handleExportGpx,
    onExportGgz: () => void io.handleExportGgz(),
    onExportKml: () => void io.handleExportKml(),
    onExportGeojson: () => void io.handleExportGeojson(),
    onExportHtmlTour: () => void io.handleExportHtmlTour(),
    onExportCsv: () => void io.handleExportCsv(),
    onExportGarminPoi: () => void io.handleExportGarminPoi(),
    onCopyCodes: () => void io.handleCopyFilteredGcCodes(),
  };

  // Handlers of dialogs that other parts of the page bring: pass each here. An entry of the toolbar or of a
  // row menu whose handler is undefined stays visible and disabled.
  const dialogHandlers: Pick<
    CacheToolbarHandlers,
    | "onOpenFilter"
    | "onCreateCache"
    | "onOpenBulkEdit"
    | "onOpenTransferCaches"
    | "onOpenPqImport"
    | "onStartLabsImport"
    | "onSendToProjectGc"
    | "onOpenHealthCheck"
  > &
    // opens the edit dialog of a cache on a tab (the row menu asks for "general")
    { onEditCache: ((code: string, tab: EditTab) => void) | undefined } = {
    onOpenFilter: filterDialogs.openFilter,
    onCreateCache: editing.onCreateCache,
    onOpenBulkEdit: bulk.openBulkEdit,
    onOpenTransferCaches: bulk.onOpenTransferCaches,
    onOpenPqImport: pq.openPqImport,
    onStartLabsImport: browser.handleStartLabsImport,
    onSendToProjectGc: () => browser.handleImportProjectGcList(),
    onOpenHealthCheck: filterDialogs.openHealthCheck,
    onEditCache: (code, tab) => void editing.onEditCache(code, tab),
  };
  // Sends codes to Project-GC as a new list (the GC-code import's second action).
  const onSendCodesToProjectGc: (codes: string[], listName: string) => void = (codes) =>
    browser.handleImportProjectGcList(codes);
  const { onOpenPqImport } = dialogHandlers;

  // While a rule set is checked or has failed, no action sees a filtered cache.
  const filteredScope = useMemo(
    () => (list.rulesChecking || list.rulesFailed ? [] : list.filtered.map((c) => c.gcCode)),
    [list.filtered, list.rulesChecking, list.rulesFailed],
  );
  const listActions = useListActions({
    t,
    showToast,
    settings,
    onSettingsChange: handleSettingsChange,
    savedFilters: presets.savedFilters,
    setActivePresetId: presets.setActivePresetId,
    setSearchText,
    setFilter,
    setCaches,
    setSelectedCode,
    setCheckedCodes,
    setActiveTab,
    mapDetached,
    reloadStatusAndCaches,
    filteredScope,
    onOpenFilter: dialogHandlers.onOpenFilter,
  });
  const { setActivePresetId } = presets;
  const clearPreset = useCallback(() => setActivePresetId(""), [setActivePresetId]);
  const shellMap = useShellMap({
    status,
    caches,
    filtered: list.filtered,
    isFiltered,
    activeFilterCount: list.criteria,
    filter,
    setFilter,
    resetFilters: listActions.onResetFilters,
    focus: listActions.focus,
    clearFocus: listActions.clearFocus,
    showOnMap: listActions.onShowOnMap,
    onEditCache: dialogHandlers.onEditCache,
    onOpenFilter: dialogHandlers.onOpenFilter,
    clearPreset,
    home,
    refPoint: list.reference.point,
    settings,
    t,
    showToast,
    selectedCode,
    setSelectedCode,
    setScrollTarget,
    showInTable,
    activeTab,
    activeTabRef,
    setActiveTab,
    mapDetached,
    setMapDetached,
    onCreateDb: db.onCreateDb,
    onOpenDb: db.onOpenDbDialog,
    onImportGpx: () => void io.handleImportGpx(),
    openListing: browser.handleOpenListing,
  });

  const [rowMenu, setRowMenu] = useState<{ code: string; x: number; y: number } | null>(null);
  const closeRowMenu = useCallback(() => setRowMenu(null), []);
  const rowMenuCache = rowMenu ? (caches.find((c) => c.gcCode === rowMenu.code) ?? null) : null;
  const flaggedCount = useMemo(() => caches.reduce((n, c) => (c.userFlag ? n + 1 : n), 0), [caches]);
  const checkedCaches = useMemo(() => checkedInListOrder(caches, checkedCodes), [caches, checkedCodes]);
  const pgcEligible = useMemo(() => {
    const scope = new Set(filteredScope);
    return projectGcEligibleCount(
      list.filtered.filter((c) => scope.has(c.gcCode)),
      checkedCaches,
    );
  }, [filteredScope, list.filtered, checkedCaches]);
  const allFilteredChecked = useMemo(() => {
    const set = new Set(checkedCodes);
    return list.filtered.length > 0 && list.filtered.every((c) => set.has(c.gcCode));
  }, [checkedCodes, list.filtered]);
  const openListing = (_code: string, url: string) => browser.handleOpenListing(url);

  const gcCodes = useGcCodeImport({
    status,
    caches,
    t,
    showToast,
    reloadStatusAndCaches,
    showInTable,
    onSendCodesToProjectGc,
  });

  // True while any menu, dialog or overlay of the page is open: the browser's native view is hidden then.
  const overlayOpen = isOverlayOpen({
    openMenu: openMenu !== null,
    rowMenu: rowMenu !== null,
    shellDialog: shellDialogs.dialog !== null,
    updateNotice: updateInfo !== null,
    createDb: db.createDialog !== null && db.createDialog !== undefined,
    renameDb: db.renameDialog !== null && db.renameDialog !== undefined,
    elevation: elevationOpen,
    gcCodeImport: gcCodes.open,
    gpxExport: io.gpxExportModalOpen,
    importSummary: io.importReport !== null,
    transferProgress: io.transferProgress !== null,
    macroForm: macro.uiRequest !== null && macro.uiRequest !== undefined,
    cacheEdit: Boolean(editing.dialog),
    bulkEdit: bulk.bulkOpen,
    transferCaches: bulk.transferCodes !== null,
    pqHousekeeping: pq.pqOpen,
    profileSync: pq.offer !== null,
    dragOver,
  });

  const toolbar = (
    <CacheToolbar
      t={t}
      language={settings.language}
      searchText={searchText}
      activeCriteria={list.criteria}
      savedFilters={presets.savedFilters}
      activePresetId={presets.activePresetId}
      totalCount={caches.length}
      filteredCount={list.filtered.length}
      filteredScopeCount={filteredScope.length}
      pgcEligibleCount={pgcEligible}
      checkedCodes={checkedCodes}
      allFilteredChecked={allFilteredChecked}
      flaggedCount={flaggedCount}
      flagFilterActive={filter.userFlag === "flagged"}
      onSearchChange={setSearchText}
      onSelectFilterPreset={listActions.onSelectFilterPreset}
      onResetFilters={listActions.onResetFilters}
      onToggleUserFlagFilter={listActions.onToggleUserFlagFilter}
      onClearAllUserFlags={() => void listActions.onClearAllUserFlags()}
      onDeleteFiltered={() => void listActions.onDeleteFiltered()}
      onOpenStats={openStatsTab}
      onOpenTourPlanner={shellDialogs.handlers.openTourPlanner}
      onOpenMysteryTools={shellDialogs.handlers.openMysteryTools}
      onSelectAllVisible={() =>
        setCheckedCodes((checked) => [...new Set([...checked, ...list.filtered.map((c) => c.gcCode)])])
      }
      onClearSelection={() => setCheckedCodes([])}
      onDeleteSelected={() => void cacheActions.deleteCaches(checkedCodes)}
      onOpenElevation={() => setElevationOpen(true)}
      {...dialogHandlers}
      onOpenPqImport={
        onOpenPqImport && (() => (status.activePath ? onOpenPqImport() : showToast("error", t.errNoActiveDb)))
      }
    />
  );

  const pane = (tab: TabId, content: ReactNode) => (
    <div key={tab} className={`tab-keepalive-pane${activeTab === tab ? "" : " is-hidden"}`} data-pane={tab}>
      {content}
    </div>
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
        statusKnown={statusKnown}
        filteredCount={list.filtered.length}
        exportCount={exportCount}
        hasSelection={checkedCodes.length > 0}
        isFiltered={isFiltered}
        importing={io.importing}
        exporting={io.exporting}
        openMenu={openMenu}
        onSetOpenMenu={setOpenMenu}
        onSelectTab={selectTab}
        onCloseStatsTab={closeStatsTab}
        onCreateDb={db.onCreateDb}
        onOpenDbDialog={db.onOpenDbDialog}
        onSwitchDb={db.onSwitchDb}
        exportActions={exportActions}
        importActions={importActions}
        onOpenSettings={shellDialogs.handlers.openSettings}
        onOpenHelp={shellDialogs.handlers.openHelp}
        onOpenAbout={shellDialogs.handlers.openAbout}
      />
      <main className="main-area">
        {activeTab === "caches" && (
          <CacheListView
            statusKnown={statusKnown}
            dbPath={status.activePath}
            dbName={status.activeName}
            toolbar={toolbar}
            allCaches={caches}
            filtered={list.filtered}
            loading={loading}
            importing={io.importing}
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
            onTableViewChange={onTableViewChange}
            scrollToCode={scrollTarget}
            onScrollToDone={() => setScrollTarget(null)}
            onNewDb={db.onCreateDb}
            onOpenDb={db.onOpenDbDialog}
            onImportGpx={importActions.onImportGpx}
            onImportGsak={importActions.onImportGsak}
            onEdit={(code, tab) => void editing.onEditCache(code, tab)}
            onShowOnMap={listActions.onShowOnMap}
            onOpenListing={openListing}
            onRowContextMenu={(code, x, y) => setRowMenu({ code, x, y })}
            rowMenuOpen={rowMenu !== null}
            onDelete={(code) => void cacheActions.deleteCache(code)}
            onSaveNote={cacheActions.saveNote}
          />
        )}
        {shellMap.view}
        {activeTab === "geocaching" && (
          <OverlayGate shellOpen={overlayOpen}>
            {(anyOverlayOpen) => (
              <BrowserPanel
                overlayOpen={anyOverlayOpen}
                activeDbName={status.activePath ? status.activeName || status.activePath : null}
                tabs={browser.browserTabs}
                activeTabId={browser.activeBrowserTabId}
                quickAddSuccess={browser.browserQuickAddSuccess}
                progress={browser.browserProgress ?? (io.importing ? { stage: "importing", fileName: "" } : null)}
                pgcImportStatus={browser.pgcImportStatus}
                labsImportStatus={browser.labsImportStatus}
                pqImportStatus={browser.pqImportStatus}
                notice={browser.browserNotice}
                t={t}
                onNewTab={browser.handleNewTab}
                onSelectTab={browser.handleSelectTab}
                onCloseTab={browser.handleCloseTab}
                onQuickAdd={() => void browser.handleBrowserQuickAdd()}
                onCancelPgcImport={browser.handleCancelPgcImport}
                onCancelLabsImport={browser.handleCancelLabsImport}
                onCancelPqImport={browser.handleCancelPqImport}
                onDismissNotice={() => browser.setBrowserNotice(null)}
                onErrorNotice={browser.handleErrorNotice}
              />
            )}
          </OverlayGate>
        )}
        {mounted.databases &&
          pane(
            "databases",
            <DatabasesView
              t={t}
              language={settings.language}
              status={status}
              caches={caches}
              importing={io.importing}
              onCreateDb={db.onCreateDb}
              onOpenDb={db.onOpenDbDialog}
              onSwitchDb={db.onSwitchDb}
              onRenameDb={db.onRenameDb}
              onBackupDb={db.onBackupDb}
              onDeleteDb={db.onDeleteDb}
              onRemoveRecent={db.onRemoveRecent}
              onImportGpx={importActions.onImportGpx}
              onImportFieldNotes={importActions.onImportFieldNotes}
              onImportGsak={importActions.onImportGsak}
            />,
          )}
        {mounted.macros &&
          pane(
            "macros",
            <MacrosView
              dbStatus={status}
              filteredGcCodes={list.filtered.map((c) => c.gcCode)}
              selectedGcCodes={checkedCodes}
              totalCacheCount={caches.length}
              lang={settings.language}
              t={t}
              isActive={activeTab === "macros"}
              reloadToken={macro.reload.token}
              selectMacroName={macro.reload.name}
              onSelectMacroConsumed={macro.onSelectMacroConsumed}
              onDatabaseMutated={reloadStatusAndCaches}
              onApplyMacroFilter={macro.applyMacroFilter}
              onToast={showToast}
            />,
          )}
        {statsTabOpen &&
          pane(
            "stats",
            <StatsView
              dbStatus={status}
              caches={caches}
              filteredCaches={list.filtered}
              isFiltered={isFiltered}
              labCacheFinds={settings.labCacheFinds}
              homeCoords={home}
              cacherName={settings.cacherName ?? ""}
              lang={settings.language}
              t={t}
              visible={activeTab === "stats"}
              attributeName={statsAttributeName}
              attributeIcon={statsAttributeIcon}
              onShowInTable={showInTable}
              onBackToCaches={() => setActiveTab("caches")}
              onToast={showToast}
            />,
          )}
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
      {editing.dialog && (
        <CacheEditDialog
          cache={editing.dialog.cache}
          createMode={editing.dialog.createMode}
          existingGcCodes={allCodes}
          initialTab={editing.dialog.tab}
          lang={settings.language}
          t={t}
          onSave={editing.onSave}
          onWaypointsChanged={editing.onWaypointsChanged}
          onToast={showToast}
          onClose={editing.onClose}
        />
      )}
      <BulkEditDialog
        language={settings.language}
        open={bulk.bulkOpen}
        selectedGcCodes={checkedCodes}
        filteredGcCodes={filteredCodes}
        allGcCodes={allCodes}
        isFiltered={isFiltered}
        t={t}
        onApply={bulk.onApply}
        onClose={bulk.closeBulkEdit}
      />
      <TransferCachesDialog
        language={settings.language}
        open={bulk.transferCodes !== null}
        dbStatus={status}
        selectedGcCodes={checkedCodes}
        filteredGcCodes={filteredCodes}
        allGcCodes={allCodes}
        overrideGcCodes={bulk.transferCodes}
        isFiltered={isFiltered}
        t={t}
        onTransfer={bulk.onTransfer}
        onClose={bulk.closeTransfer}
      />
      <TransferProgressDialog progress={io.transferProgress} t={t} />
      <GpxExportDialog
        open={io.gpxExportModalOpen}
        cacheCount={exportCaches.length}
        waypointCount={exportCaches.reduce((sum, c) => sum + (c.waypointCount ?? 0), 0)}
        defaultBaseName={`${status.activeName || "geocaches"}_export`}
        language={settings.language}
        t={t}
        onConfirm={(options) => void io.handleConfirmGpxExport(options)}
        onClose={() => io.setGpxExportModalOpen(false)}
      />
      <ImportGcCodesDialog
        open={gcCodes.open}
        dbName={status.activeName}
        existingGcCodes={gcCodes.existingGcCodes}
        t={t}
        onImport={gcCodes.onImport}
        onClose={gcCodes.close}
        projectGcAvailable={onSendCodesToProjectGc !== undefined}
      />
      <ImportSummaryDialog
        report={io.importReport}
        t={t}
        language={settings.language}
        onClose={() => io.setImportReport(null)}
      />
      <PqHousekeepingDialog
        open={pq.pqOpen}
        dbName={status.activeName ?? ""}
        dbStatus={status}
        cacherName={settings.cacherName}
        t={t}
        onStart={pq.onStartPq}
        onClose={pq.closePqImport}
      />
      <ProfileSyncDialog offer={pq.offer} t={t} onApply={pq.onApplyProfile} onDecline={pq.onDeclineProfile} />
      <ElevationDialog
        open={elevationOpen}
        allCaches={caches}
        filteredCaches={list.filtered}
        selectedGcCodes={checkedCodes}
        t={t}
        onCompleted={(result) => void onElevationsUpdated(result)}
        onClose={() => setElevationOpen(false)}
      />
      <ShellDialogs
        state={shellDialogs}
        settings={settings}
        lang={settings.language}
        t={t}
        updateInfo={updateInfo}
        dbName={status.activeName}
        hasActiveDb={status.activePath !== null}
        allCaches={caches}
        filteredCaches={list.filtered}
        checkedCodes={checkedCodes}
        selectedCache={selectedCode ? (caches.find((c) => c.gcCode === selectedCode) ?? null) : null}
        home={home}
        tourCodes={tourCodes}
        onChangeTourCodes={setTourCodes}
        onWaypointsChanged={() => void reloadStatusAndCaches()}
        onToast={showToast}
        onSettingsChange={handleSettingsChange}
        onClearUpdateInfo={clearUpdateInfo}
      />
      {macro.uiRequest && <MacroFormDialog request={macro.uiRequest} t={t} onRespond={macro.respond} />}
      {rowMenu && rowMenuCache && activeTab === "caches" && (
        <CacheContextMenu
          t={t}
          x={rowMenu.x}
          y={rowMenu.y}
          cache={rowMenuCache}
          caches={caches}
          checkedCodes={checkedCodes}
          onClose={closeRowMenu}
          onSelect={setSelectedCode}
          onShowOnMap={listActions.onShowOnMap}
          onRadiusFilterFromCache={listActions.onRadiusFilterFromCache}
          onSetHomeCoords={listActions.onSetHomeCoords}
          onOpenTourPlanner={shellDialogs.handlers.openTourPlanner}
          onToggleUserFlag={cacheActions.toggleUserFlag}
          onBulkSetUserFlag={(codes, flag) => void listActions.onBulkSetUserFlag(codes, flag)}
          onCheckedCodesChange={setCheckedCodes}
          onCopy={copyText}
          onOpenListing={openListing}
          onDeleteCache={(code) => void cacheActions.deleteCache(code)}
          onDeleteCaches={(codes) => void cacheActions.deleteCaches(codes)}
          onEditCache={dialogHandlers.onEditCache}
          onOpenTransferCaches={dialogHandlers.onOpenTransferCaches}
        />
      )}
      <FilterDialogs
        state={filterDialogs}
        caches={caches}
        filteredCaches={list.filtered}
        isFiltered={isFiltered}
        searchText={searchText}
        filter={filter}
        home={home}
        language={settings.language}
        t={t}
        dbName={status.activeName}
        ruleApi={ruleApi}
        onOpenSettings={shellDialogs.handlers.openSettings}
        onShowInTable={showInTable}
      />
      {dragOver && <DropOverlay status={status} t={t} />}
      <Toast toast={toast} onClose={closeToast} closeLabel={t.close} />
    </div>
  );
}

// Shown while files are dragged over the window: where a drop would import them.
function DropOverlay({ status, t }: { status: DbStatus; t: Dictionary }) {
  return (
    <div className="drag-drop-overlay">
      <div className={`drag-drop-card${status.activePath ? "" : " disabled"}`}>
        <h2>{t.dropOverlayTitle}</h2>
        <p>{t.dropOverlaySubtitle}</p>
        <p className="drag-drop-target">
          {status.activePath ? t.dropOverlayTargetDb(status.activeName ?? "") : t.dropOverlayNoDb}
        </p>
      </div>
    </div>
  );
}
