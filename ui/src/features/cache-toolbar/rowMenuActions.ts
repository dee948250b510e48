// The actions of a right-clicked row's menu: one list for a single cache, one for a multi-selection.
import { formatCoordsDdm, formatCoordsDecimal } from "../../lib/geo";
import { DIVIDER, type Action, type ActionList } from "../../lib/actions";
import type { CacheContextMenuProps } from "./toolbarTypes";
import { checkedInListOrder, multiCopyCodes, multiCopyCoords } from "./rules";

export interface RowMenuContext {
  p: CacheContextMenuProps;
  code: string;
  // the checked codes, in the order they were checked
  checked: string[];
}

type RowAction = Action<RowMenuContext>;
const isChecked = (c: RowMenuContext) => c.checked.includes(c.code);
const hasUrl = (c: RowMenuContext) => typeof c.p.cache.url === "string" && c.p.cache.url.trim() !== "";
const inListOrder = (c: RowMenuContext) => checkedInListOrder(c.p.caches, c.checked);

const DELETE_CACHE: RowAction = {
  name: "delete-cache",
  label: "ctxDeleteCache",
  danger: true,
  perform: (c) => c.p.onDeleteCache(c.code),
};
const OPEN_LISTING: RowAction = {
  name: "open-listing",
  label: "ctxOpenListing",
  perform: (c) => c.p.onOpenListing(c.code, c.p.cache.url!),
};

const SINGLE_BASE: ActionList<RowMenuContext> = [
  { name: "show-details", label: "ctxShowDetails", perform: (c) => c.p.onSelect(c.code) },
  {
    name: "edit-cache",
    label: "ctxEditCache",
    enabled: (c) => c.p.onEditCache !== undefined,
    perform: (c) => c.p.onEditCache?.(c.code, "general"),
  },
  { name: "show-on-map", label: "ctxShowOnMap", perform: (c) => c.p.onShowOnMap(c.code) },
  { name: "radius-filter", label: "ctxRadiusFilterFromHere", perform: (c) => c.p.onRadiusFilterFromCache(c.p.cache) },
  { name: "set-home", label: "ctxSetAsHome", perform: (c) => c.p.onSetHomeCoords(c.p.cache) },
  { name: "add-to-tour", label: "ctxAddToTour", perform: (c) => c.p.onOpenTourPlanner([c.code]) },
  {
    name: "transfer-caches",
    label: "ctxTransferCaches",
    enabled: (c) => c.p.onOpenTransferCaches !== undefined,
    perform: (c) => c.p.onOpenTransferCaches?.([c.code]),
  },
  {
    name: "toggle-user-flag",
    label: (t, c) => (c.p.cache.userFlag ? t.ctxRemoveUserFlag : t.ctxSetUserFlag),
    perform: (c) => c.p.onToggleUserFlag(c.code, !c.p.cache.userFlag),
  },
  {
    name: "toggle-checked",
    label: (t, c) => (isChecked(c) ? t.ctxRemoveFromSelection : t.ctxAddToSelection),
    perform: (c) =>
      c.p.onCheckedCodesChange(isChecked(c) ? c.checked.filter((x) => x !== c.code) : [...c.checked, c.code]),
  },
  { name: "copy-code", label: "ctxCopyCode", perform: (c) => c.p.onCopy(c.code, "ctx-code") },
  {
    name: "copy-ddm",
    label: "ctxCopyDDM",
    perform: (c) => c.p.onCopy(formatCoordsDdm(c.p.cache.lat, c.p.cache.lon), "ctx-ddm"),
  },
  {
    name: "copy-dd",
    label: "ctxCopyDD",
    perform: (c) => c.p.onCopy(formatCoordsDecimal(c.p.cache.lat, c.p.cache.lon), "ctx-dd"),
  },
];

// The single cache's entries; the listing only for a cache with an address.
export function singleRowMenu(c: RowMenuContext): ActionList<RowMenuContext> {
  return [...SINGLE_BASE, ...(hasUrl(c) ? [DIVIDER, OPEN_LISTING] : []), DIVIDER, DELETE_CACHE];
}

export const MULTI_ROW_MENU: ActionList<RowMenuContext> = [
  {
    name: "copy-all-codes",
    label: (t, c) => t.ctxCopyAllCodes(c.checked.length),
    perform: (c) => c.p.onCopy(multiCopyCodes(inListOrder(c)), "ctx-multi-codes"),
  },
  {
    name: "copy-all-coords",
    label: "ctxCopyAllCoords",
    perform: (c) => c.p.onCopy(multiCopyCoords(inListOrder(c)), "ctx-multi-ddm"),
  },
  {
    name: "plan-tour",
    label: (t, c) => t.ctxPlanTourMulti(c.checked.length),
    perform: (c) => c.p.onOpenTourPlanner(c.checked),
  },
  {
    name: "transfer-caches",
    label: "ctxTransferCaches",
    enabled: (c) => c.p.onOpenTransferCaches !== undefined,
    perform: (c) => c.p.onOpenTransferCaches?.(c.checked),
  },
  {
    name: "set-user-flag-multi",
    label: (t, c) => t.ctxSetUserFlagMulti(c.checked.length),
    perform: (c) => c.p.onBulkSetUserFlag(c.checked, true),
  },
  {
    name: "clear-user-flag-multi",
    label: (t, c) => t.ctxClearUserFlagMulti(c.checked.length),
    perform: (c) => c.p.onBulkSetUserFlag(c.checked, false),
  },
  { name: "clear-selection", label: "clearSelection", perform: (c) => c.p.onCheckedCodesChange([]) },
  DIVIDER,
  {
    name: "delete-selected",
    label: (t, c) => t.ctxDeleteSelected(c.checked.length),
    danger: true,
    perform: (c) => c.p.onDeleteCaches(c.checked),
  },
];
