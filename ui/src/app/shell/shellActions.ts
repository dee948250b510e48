// The registry of the main window's actions: every entry of the top bar's import and export menus, the
// toolbar's actions and tools menus and buttons, the row menus and the window's shortcuts, each once. The
// performers reach the features' state in the shell's groups; the parts render from the bound host.
import { useEffect, useLayoutEffect, useMemo, useRef } from "react";
import { formatCoordsDdm, formatCoordsDecimal } from "../../lib/geo";
import {
  DIVIDER,
  actionForKey,
  bindAction,
  isEnabled,
  type Action,
  type ActionHost,
  type ActionList,
  type BoundEntry,
} from "../../lib/actions";
import type { Dictionary } from "../../lib/i18n";
import type { CacheRecord } from "../../lib/types";
import { checkedInListOrder, multiCopyCodes, multiCopyCoords } from "../../features/cache-toolbar";
import { FIND_SHORTCUT, classifyKey, isEditableTarget } from "./keyboard";
import type { AppShellState } from "./useAppShellState";

export interface ShellActionContext {
  s: AppShellState;
  // the right-clicked row's cache (the row menus)
  row: CacheRecord | null;
  // a view took the key before the window (the shortcuts)
  handledByView: boolean;
}

type ShellAction = Action<ShellActionContext>;

const hasDb = (c: ShellActionContext) => c.s.env.status.activePath !== null;
const hasCaches = (c: ShellActionContext) => c.s.env.caches.length > 0;
const positive = (n: number) => (n > 0 ? n : undefined);
const checked = (c: ShellActionContext) => [...c.s.view.checkedCodes];
const rowCode = (c: ShellActionContext) => c.row?.gcCode ?? "";
const isChecked = (c: ShellActionContext) => c.s.view.checkedCodes.includes(rowCode(c));
const inListOrder = (c: ShellActionContext) => checkedInListOrder(c.s.env.caches, checked(c));

const exporting = (name: string, label: ShellAction["label"], run: keyof AppShellState["fileExports"]["exports"]) =>
  ({
    name,
    label,
    badge: (c) => c.s.scopes.exportCaches.length,
    perform: (c) => c.s.fileExports.exports[run](),
  }) satisfies ShellAction;

const importing = (name: string, label: ShellAction["label"], perform: (c: ShellActionContext) => void) =>
  ({
    name,
    label,
    enabled: hasDb,
    title: (c) => (hasDb(c) ? undefined : c.s.env.t.gpxImportDisabledTitle),
    perform,
  }) satisfies ShellAction;

const focusSearch = (c: ShellActionContext) => {
  c.s.tabs.setActiveTab("caches");
  setTimeout(() => {
    const input = document.getElementById("cache-search-input");
    if (input instanceof HTMLInputElement) {
      input.focus();
      input.select();
    }
  }, 0);
};

export const SHELL_ACTIONS = {
  // the window's shortcuts
  find: {
    name: "find",
    label: "searchPlaceholder",
    shortcut: FIND_SHORTCUT,
    enabled: (c) => !c.handledByView && c.s.tabs.activeTab !== "macros",
    perform: focusSearch,
  },

  // the top bar's export menu
  exportGpx: exporting("export-gpx", "exportMenuGpx", "gpx"),
  exportGgz: exporting("export-ggz", "exportMenuGgz", "ggz"),
  exportKml: exporting("export-kml", "exportMenuKml", "kml"),
  exportGeojson: exporting("export-geojson", "exportMenuGeojson", "geojson"),
  exportHtmlTour: exporting("export-html-tour", "exportMenuHtmlTour", "htmlTour"),
  exportCsv: exporting("export-csv", "exportMenuCsv", "csv"),
  exportGarminPoi: exporting("export-garmin-poi", "exportMenuGarminPoi", "garminPoi"),
  copyCodes: exporting("copy-codes", "exportMenuCopyCodes", "copyCodes"),

  // the top bar's import menu
  importGpx: importing("import-gpx", "gpxImportMenuGpx", (c) => c.s.fileImports.imports.gpx()),
  importFieldNotes: importing("import-field-notes", "gpxImportMenuFieldNotes", (c) =>
    c.s.fileImports.imports.fieldNotes(),
  ),
  importGsak: importing("import-gsak", "gpxImportMenuGsak", (c) => c.s.fileImports.imports.gsak()),
  importGcCodes: importing("import-gc-codes", "gpxImportMenuGcCodes", (c) => {
    c.s.menus.setOpenMenu(null);
    c.s.gcCodes.openDialog();
  }),
  importMacro: { name: "import-macro", label: "gpxImportMenuMacro", perform: (c) => c.s.fileImports.imports.macro() },

  // the toolbar's buttons
  openFilter: { name: "open-filter", label: "filterButton", perform: (c) => c.s.filterDialogs.openFilter() },
  createCache: { name: "create-cache", label: "createCacheBtnTitle", perform: (c) => c.s.editing.onCreateCache() },
  selectionTour: {
    name: "selection-tour",
    label: "selectionTourBtn",
    perform: (c) => c.s.shellDialogs.handlers.openTourPlanner(checked(c)),
  },
  selectionTransfer: {
    name: "selection-transfer",
    label: "selectionTransferBtn",
    perform: (c) => c.s.transferCaches.open(checked(c)),
  },
  deleteSelected: {
    name: "delete-selected",
    label: (t, c) =>
      c.s.view.checkedCodes.length === 1 ? t.deleteSelectedOne : t.deleteSelectedMany(c.s.view.checkedCodes.length),
    danger: true,
    perform: (c) => void c.s.cacheActions.deleteCaches(checked(c)),
  },

  // the toolbar's actions menu
  bulkEdit: { name: "bulk-edit", label: "toolsBulkEdit", enabled: hasCaches, perform: (c) => c.s.bulk.show() },
  transferCaches: {
    name: "transfer-caches",
    label: "toolsTransferCaches",
    enabled: hasCaches,
    perform: (c) => c.s.transferCaches.open(),
  },
  fetchElevation: {
    name: "fetch-elevation",
    label: "toolsFetchElevation",
    className: "tools-fetch-elevation",
    enabled: hasCaches,
    perform: (c) => c.s.elevation.show(),
  },
  pqHousekeeping: {
    name: "pq-housekeeping",
    label: "toolsPqHousekeeping",
    perform: (c) => (hasDb(c) ? c.s.pq.openPqImport() : c.s.env.showToast("error", c.s.env.t.errNoActiveDb)),
  },
  loadLabs: { name: "load-labs", label: "toolsLoadFoundLabs", perform: (c) => c.s.browser.handleStartLabsImport() },
  projectGcList: {
    name: "project-gc-list",
    label: "toolsProjectGcImport",
    badge: (c) => positive(c.s.scopes.pgcEligible),
    title: (c) =>
      c.s.view.checkedCodes.length > 0 ? c.s.env.t.toolsProjectGcSelectionTitle(c.s.scopes.pgcEligible) : undefined,
    enabled: (c) => c.s.scopes.pgcEligible > 0,
    perform: (c) => c.s.browser.handleImportProjectGcList(),
  },
  clearUserFlags: {
    name: "clear-user-flags",
    label: "actionsClearAllUserFlags",
    badge: (c) => positive(c.s.scopes.flaggedCount),
    enabled: (c) => c.s.scopes.flaggedCount > 0,
    perform: (c) => void c.s.listActions.onClearAllUserFlags(),
  },
  deleteFiltered: {
    name: "delete-filtered",
    label: "toolsDeleteFiltered",
    badge: (c) => positive(c.s.scopes.filteredScope.length),
    danger: true,
    enabled: (c) => c.s.scopes.filteredScope.length > 0,
    perform: (c) => void c.s.listActions.onDeleteFiltered(),
  },

  // the toolbar's tools menu
  foundStats: {
    name: "found-stats",
    label: "toolsFoundStats",
    enabled: hasCaches,
    perform: (c) => c.s.tabs.openStatsTab(),
  },
  dbHealth: {
    name: "db-health",
    label: "toolsDbHealth",
    enabled: hasCaches,
    perform: (c) => c.s.filterDialogs.openHealthCheck(),
  },
  mystery: { name: "mystery", label: "toolsMysteryCalc", perform: (c) => c.s.shellDialogs.handlers.openMysteryTools() },
  tourPlanner: {
    name: "tour-planner",
    label: "toolsTourPlanner",
    enabled: hasCaches,
    perform: (c) => c.s.shellDialogs.handlers.openTourPlanner(checked(c)),
  },

  // a single row's menu
  showDetails: { name: "show-details", label: "ctxShowDetails", perform: (c) => c.s.view.setSelectedCode(rowCode(c)) },
  editCache: {
    name: "edit-cache",
    label: "ctxEditCache",
    perform: (c) => void c.s.editing.onEditCache(rowCode(c), "general"),
  },
  showOnMap: { name: "show-on-map", label: "ctxShowOnMap", perform: (c) => c.s.listActions.onShowOnMap(rowCode(c)) },
  radiusFilter: {
    name: "radius-filter",
    label: "ctxRadiusFilterFromHere",
    perform: (c) => c.row && c.s.listActions.onRadiusFilterFromCache(c.row),
  },
  setHome: { name: "set-home", label: "ctxSetAsHome", perform: (c) => c.row && c.s.listActions.onSetHomeCoords(c.row) },
  addToTour: {
    name: "add-to-tour",
    label: "ctxAddToTour",
    perform: (c) => c.s.shellDialogs.handlers.openTourPlanner([rowCode(c)]),
  },
  rowTransfer: {
    name: "transfer-caches",
    label: "ctxTransferCaches",
    perform: (c) => c.s.transferCaches.open([rowCode(c)]),
  },
  toggleUserFlag: {
    name: "toggle-user-flag",
    label: (t, c) => (c.row?.userFlag ? t.ctxRemoveUserFlag : t.ctxSetUserFlag),
    perform: (c) => c.s.cacheActions.toggleUserFlag(rowCode(c), !c.row?.userFlag),
  },
  toggleChecked: {
    name: "toggle-checked",
    label: (t, c) => (isChecked(c) ? t.ctxRemoveFromSelection : t.ctxAddToSelection),
    perform: (c) =>
      c.s.view.setCheckedCodes(isChecked(c) ? checked(c).filter((x) => x !== rowCode(c)) : [...checked(c), rowCode(c)]),
  },
  copyCode: { name: "copy-code", label: "ctxCopyCode", perform: (c) => c.s.copy.copyText(rowCode(c), "ctx-code") },
  copyDdm: {
    name: "copy-ddm",
    label: "ctxCopyDDM",
    perform: (c) => c.row && c.s.copy.copyText(formatCoordsDdm(c.row.lat, c.row.lon), "ctx-ddm"),
  },
  copyDd: {
    name: "copy-dd",
    label: "ctxCopyDD",
    perform: (c) => c.row && c.s.copy.copyText(formatCoordsDecimal(c.row.lat, c.row.lon), "ctx-dd"),
  },
  openListing: {
    name: "open-listing",
    label: "ctxOpenListing",
    perform: (c) => c.s.browser.handleOpenListing(c.row?.url ?? ""),
  },
  deleteCache: {
    name: "delete-cache",
    label: "ctxDeleteCache",
    danger: true,
    perform: (c) => void c.s.cacheActions.deleteCache(rowCode(c)),
  },

  // the menu of a row of a multi-selection
  copyAllCodes: {
    name: "copy-all-codes",
    label: (t, c) => t.ctxCopyAllCodes(c.s.view.checkedCodes.length),
    perform: (c) => c.s.copy.copyText(multiCopyCodes(inListOrder(c)), "ctx-multi-codes"),
  },
  copyAllCoords: {
    name: "copy-all-coords",
    label: "ctxCopyAllCoords",
    perform: (c) => c.s.copy.copyText(multiCopyCoords(inListOrder(c)), "ctx-multi-ddm"),
  },
  planTour: {
    name: "plan-tour",
    label: (t, c) => t.ctxPlanTourMulti(c.s.view.checkedCodes.length),
    perform: (c) => c.s.shellDialogs.handlers.openTourPlanner(checked(c)),
  },
  multiTransfer: {
    name: "transfer-caches",
    label: "ctxTransferCaches",
    perform: (c) => c.s.transferCaches.open(checked(c)),
  },
  setUserFlagMulti: {
    name: "set-user-flag-multi",
    label: (t, c) => t.ctxSetUserFlagMulti(c.s.view.checkedCodes.length),
    perform: (c) => void c.s.listActions.onBulkSetUserFlag(checked(c), true),
  },
  clearUserFlagMulti: {
    name: "clear-user-flag-multi",
    label: (t, c) => t.ctxClearUserFlagMulti(c.s.view.checkedCodes.length),
    perform: (c) => void c.s.listActions.onBulkSetUserFlag(checked(c), false),
  },
  clearSelection: { name: "clear-selection", label: "clearSelection", perform: (c) => c.s.view.setCheckedCodes([]) },
  deleteChecked: {
    name: "delete-selected",
    label: (t, c) => t.ctxDeleteSelected(c.s.view.checkedCodes.length),
    danger: true,
    perform: (c) => void c.s.cacheActions.deleteCaches(checked(c)),
  },
} satisfies Record<string, ShellAction>;

type Id = keyof typeof SHELL_ACTIONS;
const A = SHELL_ACTIONS;
const hasUrl = (c: ShellActionContext) => typeof c.row?.url === "string" && c.row.url.trim() !== "";

// The menus: each a list of the registry's actions.
export const SHELL_MENUS: Record<string, (c: ShellActionContext) => ActionList<ShellActionContext>> = {
  export: () => [
    A.exportGpx,
    A.exportGgz,
    A.exportKml,
    A.exportGeojson,
    A.exportHtmlTour,
    DIVIDER,
    A.exportCsv,
    A.exportGarminPoi,
    DIVIDER,
    A.copyCodes,
  ],
  import: () => [A.importGpx, A.importFieldNotes, A.importGsak, A.importGcCodes, DIVIDER, A.importMacro],
  "toolbar-actions": () => [
    A.bulkEdit,
    A.transferCaches,
    A.fetchElevation,
    DIVIDER,
    A.pqHousekeeping,
    A.loadLabs,
    A.projectGcList,
    DIVIDER,
    A.clearUserFlags,
    A.deleteFiltered,
  ],
  "toolbar-tools": () => [A.foundStats, A.dbHealth, DIVIDER, A.mystery, A.tourPlanner],
  // the listing only for a cache with an address
  "row-single": (c) => [
    A.showDetails,
    A.editCache,
    A.showOnMap,
    A.radiusFilter,
    A.setHome,
    A.addToTour,
    A.rowTransfer,
    A.toggleUserFlag,
    A.toggleChecked,
    A.copyCode,
    A.copyDdm,
    A.copyDd,
    ...(hasUrl(c) ? [DIVIDER, A.openListing] : []),
    DIVIDER,
    A.deleteCache,
  ],
  "row-multi": () => [
    A.copyAllCodes,
    A.copyAllCoords,
    A.planTour,
    A.multiTransfer,
    A.setUserFlagMulti,
    A.clearUserFlagMulti,
    A.clearSelection,
    DIVIDER,
    A.deleteChecked,
  ],
};

// The actions with a shortcut, for the window's key handler.
export const SHELL_SHORTCUTS: ActionList<ShellActionContext> = Object.values(SHELL_ACTIONS).filter(
  (a: ShellAction) => a.shortcut !== undefined,
);

// The buttons' actions by their data-action name (the toolbar and the selection bar).
const BY_NAME = new Map<string, ShellAction>(
  (["openFilter", "createCache", "selectionTour", "selectionTransfer", "deleteSelected"] satisfies Id[]).map((id) => [
    A[id].name,
    A[id],
  ]),
);

// The registry bound to the shell's state of this render.
export function actionHost(s: AppShellState, t: Dictionary): ActionHost {
  const context = (target?: string): ShellActionContext => ({
    s,
    row: target === undefined ? null : (s.env.caches.find((c) => c.gcCode === target) ?? null),
    handledByView: false,
  });
  return {
    menu: (id, target) => {
      const c = context(target);
      const list = SHELL_MENUS[id]?.(c) ?? [];
      return list.map((a): BoundEntry => (a === DIVIDER ? DIVIDER : bindAction(a, c, t)));
    },
    action: (name, target) => {
      const a = BY_NAME.get(name);
      if (!a) throw new Error(`no action ${name}`);
      return bindAction(a, context(target), t);
    },
  };
}

// The registry bound to the shell's state, for the parts (through ActionHostContext).
export function useActionHostFor(s: AppShellState): ActionHost {
  return useMemo(() => actionHost(s, s.env.t), [s]);
}

// The window's keys: a registry shortcut runs its action (with the state of the moment); the web view's own
// browser shortcuts are suppressed; the browser's context menu shows only on editable fields.
export function useShellKeys(s: AppShellState) {
  const latest = useRef(s);
  useLayoutEffect(() => {
    latest.current = s;
  });
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const action = actionForKey(SHELL_SHORTCUTS, e);
      if (action) {
        const context: ShellActionContext = { s: latest.current, row: null, handledByView: e.defaultPrevented };
        e.preventDefault();
        if (isEnabled(action, context)) action.perform(context);
      } else if (classifyKey(e) === "suppress") e.preventDefault();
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
}
