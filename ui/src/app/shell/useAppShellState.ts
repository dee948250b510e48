// The main window's state: composes the settings, the list and its view state, and every feature's hook of
// the shell. It answers groups (the environment, the view, the list, one object per feature); each part of
// the window takes the groups it renders.
import { useCallback, useMemo, useState } from "react";
import { dictionaryFor } from "../../lib/i18n";
import { useSettingsStore } from "../../lib/useSettingsStore";
import { useToast } from "../../lib/toast";
import { useStore } from "../../lib/store";
import { createTransferStore } from "../../lib/transfer";
import type { MenuId } from "../../features/topbar";
import { useCacheList } from "../cache-list";
import { homePoint, useSavedFilters } from "../../features/filters";
import { useCacheEditing } from "../../features/cache-edit";
import { useElevationDialog } from "../../features/elevation";
import { useGcCodeImport } from "../../features/gc-code-import";
import { usePqAndProfile } from "../../features/pq-housekeeping";
import { useRowMenu } from "../../features/cache-toolbar";
import { useBulkEdit } from "../../features/bulk-edit";
import { useTransferCaches } from "../../features/transfer";
import { useCacheActions, useCopy } from "./useCacheActions";
import { useDatabaseActions } from "./useDatabaseActions";
import { useShellDialogs } from "./useShellDialogs";
import { useFileDrop, useStartup } from "./useShellEvents";
import { useFileExports } from "./useFileExports";
import { useFileImports } from "./useFileImports";
import { useListActions } from "./useListActions";
import { useShellMap } from "./useShellMap";
import { useFilterDialogs } from "./useFilterDialogs";
import { useMacroShell } from "./useMacroShell";
import { useBrowserController } from "../../features/browser";
import { isOverlayOpen } from "./shellRules";
import { useDatabaseList } from "./useDatabaseList";
import { useListScopes } from "./useListScopes";
import { useShellTabs, useShellView } from "./useShellView";
import { ruleApi } from "./shellApis";

export function useAppShellState() {
  const { settings, updateInfo, clearUpdateInfo, handleSettingsChange } = useSettingsStore();
  const t = dictionaryFor(settings.language);
  const { toast, showToast, closeToast } = useToast();
  const { status, setStatus, caches, setCaches, firstRows, loading, statusKnown, loadList, reloadStatusAndCaches } =
    useDatabaseList(showToast);
  const [transfer] = useState(createTransferStore);
  const importing = useStore(transfer, (s) => s.importing);
  const exporting = useStore(transfer, (s) => s.exporting);
  const progressShown = useStore(transfer, (s) => s.progress !== null);
  const reportShown = useStore(transfer, (s) => s.report !== null);
  const tabs = useShellTabs();
  const { setActiveTab, selectTab } = tabs;
  const view = useShellView(status.activePath, caches, setActiveTab);
  const { showInTable } = view;
  const { searchText, setSearchText, filter, setFilter, setSelectedCode, checkedCodes, setCheckedCodes } = view;
  const [openMenu, setOpenMenu] = useState<MenuId | null>(null);

  const closeMenus = useCallback(() => setOpenMenu(null), []);
  const { homeLat, homeLon } = settings;
  const home = useMemo(() => homePoint({ homeLat, homeLon }), [homeLat, homeLon]);
  const list = useCacheList(status.activePath, caches, searchText, filter, home, ruleApi);
  const scopes = useListScopes(caches, list, checkedCodes);
  const { exportCaches, filteredScope } = scopes;
  const shellDialogs = useShellDialogs({
    tourCodes: view.tourCodes,
    setTourCodes: view.setTourCodes,
    checkedCodes,
    filtered: list.filtered,
  });

  // What most parts show: the texts, the settings, the database and its caches.
  const env = useMemo(
    () => ({ settings, t, language: settings.language, showToast, status, caches, statusKnown, home }),
    [settings, t, showToast, status, caches, statusKnown, home],
  );

  const db = useDatabaseActions({ t, showToast, setStatus, setCaches, closeMenus, loadList, reloadStatusAndCaches });

  // Loaded at start-up, before the status; the toolbar and the filter dialog take them from here.
  const presets = useSavedFilters(status.activePath, showToast, t);
  const filterDialogs = useFilterDialogs(setFilter, presets);
  const { mapDetached, setMapDetached } = useStartup(reloadStatusAndCaches, setActiveTab);

  const macro = useMacroShell({
    savedFilters: presets.savedFilters,
    setFilter,
    setActivePresetId: presets.setActivePresetId,
    setSearchText,
    setCheckedCodes,
    showToast,
  });

  const copy = useCopy();
  const cacheActions = useCacheActions(caches, setCaches, reloadStatusAndCaches, showToast, t);
  const reloadList = useCallback(() => loadList(), [loadList]);
  const editing = useCacheEditing({
    t,
    showToast,
    loadList: reloadList,
    setCaches,
    setSelectedCode,
    setScrollTarget: view.setScrollTarget,
    reloadStatusAndCaches,
  });

  const elevation = useElevationDialog(loadList, showToast, t);

  const exportSource = useMemo(
    () => ({ caches: exportCaches, refPoint: list.reference.point, tableViewRef: view.tableViewRef }),
    [exportCaches, list.reference.point, view.tableViewRef],
  );
  const fileImports = useFileImports({
    dbStatus: status,
    t,
    transfer,
    reloadList,
    onSwitchToCachesTab: () => setActiveTab("caches"),
    onMacroImported: (name) => {
      macro.onMacroImported(name);
      selectTab("macros");
    },
    onCloseMenus: closeMenus,
    showToast,
  });
  const fileExports = useFileExports({
    dbStatus: status,
    exportSource,
    language: settings.language,
    t,
    transfer,
    onCloseMenus: closeMenus,
    showToast,
  });
  const { dropFiles } = fileImports;
  const dragOver = useFileDrop(useCallback((paths: string[]) => void dropFiles(paths), [dropFiles]));
  const browser = useBrowserController({
    dbStatus: status,
    listingBrowser: settings.listingBrowser,
    t,
    reloadList,
    setCaches,
    transfer,
    exportCodes: fileExports.sortedExportCodes,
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
  const bulk = useBulkEdit(t, showToast, reloadStatusAndCaches);
  const transferCaches = useTransferCaches({ t, showToast, loadList, setSelectedCode, transfer });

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
    onOpenFilter: filterDialogs.openFilter,
  });
  const { setActivePresetId } = presets;
  const clearPreset = useCallback(() => setActivePresetId(""), [setActivePresetId]);
  const editCache = useCallback((code: string, tab: "general") => void editing.onEditCache(code, tab), [editing]);
  const shellMap = useShellMap({
    env,
    list,
    tabs,
    view,
    listActions,
    detached: { mapDetached, setMapDetached },
    clearPreset,
    commands: {
      onEditCache: editCache,
      onOpenFilter: filterDialogs.openFilter,
      onCreateDb: db.onCreateDb,
      onOpenDb: db.onOpenDbDialog,
      onImportGpx: fileImports.imports.gpx,
      openListing: browser.handleOpenListing,
    },
  });

  const rowMenu = useRowMenu(caches);

  const gcCodes = useGcCodeImport({
    status,
    caches,
    t,
    showToast,
    reloadStatusAndCaches,
    showInTable,
    // sends codes to Project-GC as a new list (the GC-code import's second action)
    onSendCodesToProjectGc: (codes) => browser.handleImportProjectGcList(codes),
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
    gpxExport: fileExports.gpxDialog.open,
    importSummary: reportShown,
    transferProgress: progressShown,
    macroForm: macro.uiRequest !== null && macro.uiRequest !== undefined,
    cacheEdit: Boolean(editing.dialog),
    bulkEdit: bulk.open,
    transferCaches: transferCaches.codes !== null,
    pqHousekeeping: pq.pqOpen,
    profileSync: pq.offer !== null,
    dragOver,
  });

  return {
    env,
    tabs,
    view,
    list,
    listLoad: { loading, firstRows },
    scopes,
    menus: { openMenu, setOpenMenu },
    busy: { importing, exporting },
    transfer,
    settingsStore: { updateInfo, clearUpdateInfo, handleSettingsChange },
    toast: { toast, closeToast },
    reloadStatusAndCaches,
    db,
    presets,
    filterDialogs,
    shellDialogs,
    mapDetached,
    dragOver,
    macro,
    copy,
    cacheActions,
    editing,
    elevation,
    fileImports,
    fileExports,
    browser,
    pq,
    bulk,
    transferCaches,
    listActions,
    shellMap,
    rowMenu,
    gcCodes,
    overlayOpen,
  };
}

export type AppShellState = ReturnType<typeof useAppShellState>;
export type ShellEnv = AppShellState["env"];
