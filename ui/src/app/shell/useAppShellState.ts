// The main window's state: composes the settings, the list and its view state, and every action hook of
// the shell; the tabs (ShellMainArea) and the dialogs (ShellModals) read what it answers.
import { useCallback, useMemo, useState } from "react";
import { dictionaryFor } from "../../lib/i18n";
import { useSettingsStore } from "../../lib/useSettingsStore";
import { useToast } from "../../lib/toast";
import type { MenuId } from "../../features/topbar";
import { useCacheList } from "../cache-list";
import type { CacheToolbarHandlers } from "../../features/cache-toolbar";
import { homePoint } from "../../features/filters";
import type { EditTab } from "../../features/cache-detail";
import { useCacheEditing } from "./useCacheEditing";
import { useBulkAndTransfer } from "./useBulkAndTransfer";
import { useCacheActions, useCopy } from "./useCacheActions";
import { useDatabaseActions } from "./useDatabaseActions";
import { useShellDialogs } from "./useShellDialogs";
import { useSavedFilters } from "./useSavedFilters";
import { useFileDrop, useStartup, useWindowKeys } from "./useShellEvents";
import { useImportExport } from "./useImportExport";
import { useListActions } from "./useListActions";
import { useShellMap } from "./useShellMap";
import { useFilterDialogs } from "./useFilterDialogs";
import { useGcCodeImport } from "./useGcCodeImport";
import { useMacroShell } from "./useMacroShell";
import { useBrowserController } from "../../features/browser";
import { isOverlayOpen } from "./shellRules";
import { usePqAndProfile } from "./usePqAndProfile";
import { useDatabaseList } from "./useDatabaseList";
import { useListScopes } from "./useListScopes";
import { useShellView } from "./useShellView";
import { useElevationDialog } from "./useElevationDialog";
import { useRowMenu } from "./useRowMenu";
import { ruleApi } from "./shellApis";

export function useAppShellState() {
  const { settings, updateInfo, clearUpdateInfo, handleSettingsChange } = useSettingsStore();
  const t = dictionaryFor(settings.language);
  const { toast, showToast, closeToast } = useToast();
  const { status, setStatus, caches, setCaches, firstRows, loading, statusKnown, loadList, reloadStatusAndCaches } =
    useDatabaseList(showToast);
  const view = useShellView(status.activePath, caches);
  const { activeTab, setActiveTab, activeTabRef, selectTab, showInTable } = view;
  const { searchText, setSearchText, filter, setFilter, selectedCode, setSelectedCode } = view;
  const { checkedCodes, setCheckedCodes, setScrollTarget, tourCodes, setTourCodes } = view;
  const [openMenu, setOpenMenu] = useState<MenuId | null>(null);

  const closeMenus = useCallback(() => setOpenMenu(null), []);
  const { homeLat, homeLon } = settings;
  const home = useMemo(() => homePoint({ homeLat, homeLon }), [homeLat, homeLon]);
  const list = useCacheList(status.activePath, caches, searchText, filter, home, ruleApi);
  const scopes = useListScopes(caches, list, checkedCodes);
  const { exportCaches, filteredScope } = scopes;
  const shellDialogs = useShellDialogs({ tourCodes, setTourCodes, checkedCodes, filtered: list.filtered });

  const db = useDatabaseActions({ t, showToast, setStatus, setCaches, closeMenus, loadList, reloadStatusAndCaches });

  // Loaded at start-up, before the status; the toolbar and the filter dialog take them from here.
  const presets = useSavedFilters(status.activePath, showToast, t);
  const filterDialogs = useFilterDialogs(setFilter, presets);
  const { mapDetached, setMapDetached } = useStartup(reloadStatusAndCaches, setActiveTab);
  useWindowKeys(activeTabRef, setActiveTab);

  const macro = useMacroShell({
    savedFilters: presets.savedFilters,
    setFilter,
    setActivePresetId: presets.setActivePresetId,
    setSearchText,
    setCheckedCodes,
    showToast,
  });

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

  const isFiltered = list.isFiltered;
  const elevation = useElevationDialog(loadList, showToast, t);

  const io = useImportExport({
    dbStatus: status,
    exportCaches,
    refPoint: list.reference.point,
    language: settings.language,
    t,
    tableViewRef: view.tableViewRef,
    reloadList,
    onSwitchToCachesTab: () => setActiveTab("caches"),
    onMacroImported: (name) => {
      macro.onMacroImported(name);
      selectTab("macros");
    },
    onCloseMenus: closeMenus,
    showToast,
  });
  const { handleDroppedFiles } = io;
  const dragOver = useFileDrop(useCallback((paths: string[]) => void handleDroppedFiles(paths), [handleDroppedFiles]));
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

  const rowMenu = useRowMenu(caches);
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
    rowMenu: rowMenu.at !== null,
    shellDialog: shellDialogs.dialog !== null,
    updateNotice: updateInfo !== null,
    createDb: db.createDialog !== null && db.createDialog !== undefined,
    renameDb: db.renameDialog !== null && db.renameDialog !== undefined,
    elevation: elevation.open,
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
    ...view,
    ...scopes,
    settings,
    updateInfo,
    clearUpdateInfo,
    handleSettingsChange,
    t,
    toast,
    showToast,
    closeToast,
    status,
    caches,
    loading,
    firstRows,
    statusKnown,
    openMenu,
    setOpenMenu,
    elevation,
    home,
    list,
    shellDialogs,
    reloadStatusAndCaches,
    db,
    presets,
    filterDialogs,
    mapDetached,
    dragOver,
    macro,
    copyKey,
    copyText,
    cacheActions,
    editing,
    isFiltered,
    io,
    browser,
    pq,
    bulk,
    exportCount,
    importActions,
    exportActions,
    onSendCodesToProjectGc,
    onOpenPqImport,
    listActions,
    shellMap,
    rowMenu,
    openListing,
    gcCodes,
    overlayOpen,
    dialogHandlers,
  };
}

export type AppShellState = ReturnType<typeof useAppShellState>;
