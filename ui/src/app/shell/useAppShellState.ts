// The main window's state: tabs, the list and its filters, the selection, and every action hook the shell composes.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { errorText, invoke } from "../../lib/bridge";
import { dictionaryFor } from "../../lib/i18n";
import { useSettingsStore } from "../../lib/useSettingsStore";
import { useToast } from "../../lib/toast";
import type { CacheRecord, FetchElevationsResult } from "../../lib/types";
import type { MenuId, TabId } from "../../features/topbar";
import { useCacheList } from "../cache-list";
import { checkedInListOrder, projectGcEligibleCount, type CacheToolbarHandlers } from "../../features/cache-toolbar";
import { defaultColumnPrefs, visibleColumns, type TableViewState } from "../../features/cache-table";
import {
  defaultCacheFilter,
  homePoint,
  type CacheFilter,
  type DescriptionFilterGroup,
  type LogFilterGroup,
} from "../../features/filters";
import type { EditTab } from "../../features/cache-detail";
import { useCacheEditing } from "./useCacheEditing";
import { useBulkAndTransfer } from "./useBulkAndTransfer";
import { useCacheActions, useCopy } from "./useCacheActions";
import { useDatabaseActions } from "./useDatabaseActions";
import { useShellDialogs } from "./useShellDialogs";
import { useSavedFilters } from "./useSavedFilters";
import { useFileDrop, useStartup, useWindowKeys } from "./useShellEvents";
import { useImportExport, type TableView } from "./useImportExport";
import { useListActions } from "./useListActions";
import { useShellMap } from "./useShellMap";
import { useFilterDialogs } from "./useFilterDialogs";
import { useGcCodeImport } from "./useGcCodeImport";
import { useMacroShell } from "./useMacroShell";
import { useBrowserController } from "../../features/browser";
import { isOverlayOpen } from "./shellRules";
import { usePqAndProfile } from "./usePqAndProfile";
import { useDatabaseList } from "./useDatabaseList";

export function pruneChecked(checked: string[], caches: CacheRecord[]): string[] {
  const codes = new Set(caches.map((c) => c.gcCode));
  const kept = checked.filter((c) => codes.has(c));
  return kept.length === checked.length ? checked : kept;
}

export function useAppShellState() {
  const { settings, updateInfo, clearUpdateInfo, handleSettingsChange } = useSettingsStore();
  const t = dictionaryFor(settings.language);
  const { toast, showToast, closeToast } = useToast();
  const { status, setStatus, caches, setCaches, firstRows, loading, statusKnown, loadList, reloadStatusAndCaches } =
    useDatabaseList(showToast);

  const [activeTab, setActiveTab] = useState<TabId>("caches");
  const [statsTabOpen, setStatsTabOpen] = useState(false);
  const [mounted, setMounted] = useState<{ databases: boolean; macros: boolean }>({ databases: false, macros: false });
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
  const reloadList = useCallback(() => loadList(), [loadList]);
  const editing = useCacheEditing({
    t,
    showToast,
    loadList: reloadList,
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
        await loadList();
        showToast("success", t.toastElevationsUpdated(result.updated));
      } catch (err) {
        showToast("error", errorText(err));
      }
    },
    [loadList, showToast, t],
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
    reloadList,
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
    reloadList,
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
    loadList: reloadList,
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

  return {
    settings,
    updateInfo,
    clearUpdateInfo,
    handleSettingsChange,
    t,
    toast,
    showToast,
    closeToast,
    activeTab,
    setActiveTab,
    statsTabOpen,
    mounted,
    status,
    caches,
    loading,
    firstRows,
    statusKnown,
    searchText,
    setSearchText,
    filter,
    selectedCode,
    setSelectedCode,
    checkedCodes,
    setCheckedCodes,
    scrollTarget,
    setScrollTarget,
    tourCodes,
    setTourCodes,
    openMenu,
    setOpenMenu,
    elevationOpen,
    setElevationOpen,
    tableViews,
    home,
    ruleApi,
    list,
    shellDialogs,
    reloadStatusAndCaches,
    db,
    presets,
    filterDialogs,
    mapDetached,
    dragOver,
    selectTab,
    macro,
    openStatsTab,
    showInTable,
    closeStatsTab,
    tableApi,
    drawerApi,
    copyKey,
    copyText,
    cacheActions,
    editing,
    allCodes,
    isFiltered,
    onElevationsUpdated,
    exportCaches,
    onTableViewChange,
    io,
    browser,
    pq,
    bulk,
    filteredCodes,
    exportCount,
    importActions,
    exportActions,
    onSendCodesToProjectGc,
    onOpenPqImport,
    filteredScope,
    listActions,
    shellMap,
    rowMenu,
    setRowMenu,
    closeRowMenu,
    rowMenuCache,
    flaggedCount,
    pgcEligible,
    allFilteredChecked,
    openListing,
    gcCodes,
    overlayOpen,
    dialogHandlers,
  };
}

export type AppShellState = ReturnType<typeof useAppShellState>;
