// The actions of the toolbar's two menus. An entry whose handler the shell does not give stays visible
// and disabled.
import { DIVIDER, type Action, type ActionList } from "../../lib/actions";
import type { CacheToolbarProps } from "./toolbarTypes";

type ToolbarAction = Action<CacheToolbarProps>;

const hasCaches = (p: CacheToolbarProps) => p.totalCount > 0;
const positive = (n: number) => (n > 0 ? n : undefined);
const checked = (p: CacheToolbarProps) => (p.checkedCodes.length > 0 ? [...p.checkedCodes] : []);

export const BULK_EDIT: ToolbarAction = {
  name: "bulk-edit",
  label: "toolsBulkEdit",
  enabled: (p) => hasCaches(p) && p.onOpenBulkEdit !== undefined,
  perform: (p) => p.onOpenBulkEdit?.(),
};

export const ACTIONS_MENU: ActionList<CacheToolbarProps> = [
  BULK_EDIT,
  {
    name: "transfer-caches",
    label: "toolsTransferCaches",
    enabled: (p) => hasCaches(p) && p.onOpenTransferCaches !== undefined,
    perform: (p) => p.onOpenTransferCaches?.(),
  },
  {
    name: "fetch-elevation",
    label: "toolsFetchElevation",
    className: "tools-fetch-elevation",
    enabled: (p) => hasCaches(p) && p.onOpenElevation !== undefined,
    perform: (p) => p.onOpenElevation?.(),
  },
  DIVIDER,
  {
    name: "pq-housekeeping",
    label: "toolsPqHousekeeping",
    enabled: (p) => p.onOpenPqImport !== undefined,
    perform: (p) => p.onOpenPqImport?.(),
  },
  {
    name: "load-labs",
    label: "toolsLoadFoundLabs",
    enabled: (p) => p.onStartLabsImport !== undefined,
    perform: (p) => p.onStartLabsImport?.(),
  },
  {
    name: "project-gc-list",
    label: "toolsProjectGcImport",
    badge: (p) => positive(p.pgcEligibleCount),
    title: (p) => (p.checkedCodes.length > 0 ? p.t.toolsProjectGcSelectionTitle(p.pgcEligibleCount) : undefined),
    enabled: (p) => p.pgcEligibleCount > 0 && p.onSendToProjectGc !== undefined,
    perform: (p) => p.onSendToProjectGc?.(),
  },
  DIVIDER,
  {
    name: "clear-user-flags",
    label: "actionsClearAllUserFlags",
    badge: (p) => positive(p.flaggedCount),
    enabled: (p) => p.flaggedCount > 0,
    perform: (p) => p.onClearAllUserFlags(),
  },
  {
    name: "delete-filtered",
    label: "toolsDeleteFiltered",
    badge: (p) => positive(p.filteredScopeCount),
    danger: true,
    enabled: (p) => p.filteredScopeCount > 0,
    perform: (p) => p.onDeleteFiltered(),
  },
];

export const TOOLS_MENU: ActionList<CacheToolbarProps> = [
  { name: "found-stats", label: "toolsFoundStats", enabled: hasCaches, perform: (p) => p.onOpenStats() },
  {
    name: "db-health",
    label: "toolsDbHealth",
    enabled: (p) => hasCaches(p) && p.onOpenHealthCheck !== undefined,
    perform: (p) => p.onOpenHealthCheck?.(),
  },
  DIVIDER,
  { name: "mystery", label: "toolsMysteryCalc", perform: (p) => p.onOpenMysteryTools() },
  {
    name: "tour-planner",
    label: "toolsTourPlanner",
    enabled: hasCaches,
    perform: (p) => p.onOpenTourPlanner(checked(p)),
  },
];
