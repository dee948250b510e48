// The menu of a right-clicked table row: one layout for a single cache, one for a multi-selection. It
// closes on a mouse-down outside it, any scroll, a window resize or Escape; every entry closes it first.
import { useEffect, useRef } from "react";
import { formatCoordsDdm, formatCoordsDecimal } from "../../lib/geo";
import type { Dictionary } from "../../lib/i18n";
import { PopupMenu } from "../../lib/PopupMenu";
import {
  checkedInListOrder,
  multiCopyCodes,
  multiCopyCoords,
  rowMenuKind,
  ROW_MENU_WIDTH,
  type ToolbarCache,
} from "./rules";

export interface CacheContextMenuProps {
  t: Dictionary;
  x: number;
  y: number;
  cache: ToolbarCache;
  // the whole cache list (its order is the order of the copied lines)
  caches: readonly ToolbarCache[];
  // in the order they were checked
  checkedCodes: readonly string[];
  onClose: () => void;
  onSelect: (code: string) => void;
  onShowOnMap: (code: string) => void;
  onRadiusFilterFromCache: (cache: ToolbarCache) => void;
  onSetHomeCoords: (cache: ToolbarCache) => void;
  onOpenTourPlanner: (codes?: string[]) => void;
  onToggleUserFlag: (code: string, flag: boolean) => void;
  onBulkSetUserFlag: (codes: string[], flag: boolean) => void;
  onCheckedCodesChange: (codes: string[]) => void;
  onCopy: (text: string, key: string) => void;
  onOpenListing: (code: string, url: string) => void;
  onDeleteCache: (code: string) => void;
  onDeleteCaches: (codes: string[]) => void;
  onEditCache?: (code: string, tab: "general") => void;
  onOpenTransferCaches?: (codes?: string[]) => void;
}

function Entry(props: { action: string; label: string; danger?: boolean; onPick?: () => void; close: () => void }) {
  const { onPick } = props;
  return (
    <button
      type="button"
      role="menuitem"
      className={`menu-item${props.danger ? " menu-item-danger" : ""}`}
      data-action={props.action}
      disabled={onPick === undefined}
      onClick={() => {
        props.close();
        onPick?.();
      }}
    >
      <span className="menu-item-label">{props.label}</span>
    </button>
  );
}

export function CacheContextMenu(p: CacheContextMenuProps) {
  const { t, cache, onClose } = p;
  const ref = useRef<HTMLDivElement>(null);
  const kind = rowMenuKind(p.checkedCodes, cache.gcCode);
  const hasUrl = typeof cache.url === "string" && cache.url.trim() !== "";

  useEffect(() => {
    const down = (e: MouseEvent) => {
      if (!(e.target instanceof Node) || !ref.current?.contains(e.target)) onClose();
    };
    const key = (e: KeyboardEvent) => {
      if (e.key === "Escape") {
        e.preventDefault();
        onClose();
      }
    };
    window.addEventListener("mousedown", down);
    window.addEventListener("keydown", key);
    // The menu's own scrolling (taller than the window) keeps it open.
    const scroll = (e: Event) => {
      if (!(e.target instanceof Node) || !ref.current?.contains(e.target)) onClose();
    };
    window.addEventListener("scroll", scroll, true);
    window.addEventListener("resize", onClose);
    return () => {
      window.removeEventListener("mousedown", down);
      window.removeEventListener("keydown", key);
      window.removeEventListener("scroll", scroll, true);
      window.removeEventListener("resize", onClose);
    };
  }, [onClose]);

  const code = cache.gcCode;
  const checked = [...p.checkedCodes];
  const n = checked.length;
  const isChecked = p.checkedCodes.includes(code);
  const entry = (action: string, label: string, onPick?: () => void, danger = false) => (
    <Entry action={action} label={label} onPick={onPick} danger={danger} close={onClose} />
  );

  return (
    <PopupMenu
      menuRef={ref}
      className="menu cache-context-menu"
      role="menu"
      data-menu={kind === "multi" ? "row-multi" : "row-single"}
      at={{ x: p.x, y: p.y }}
      onClose={onClose}
      style={{ width: ROW_MENU_WIDTH, minWidth: ROW_MENU_WIDTH, maxWidth: ROW_MENU_WIDTH }}
      onContextMenu={(e) => e.preventDefault()}
    >
      {kind === "single" ? (
        <>
          <div className="context-menu-header">
            <span className="context-menu-code">{code}</span>
            <span className="context-menu-name">{cache.name}</span>
          </div>
          <div className="menu-divider" />
          {entry("show-details", t.ctxShowDetails, () => p.onSelect(code))}
          {entry("edit-cache", t.ctxEditCache, p.onEditCache && (() => p.onEditCache?.(code, "general")))}
          {entry("show-on-map", t.ctxShowOnMap, () => p.onShowOnMap(code))}
          {entry("radius-filter", t.ctxRadiusFilterFromHere, () => p.onRadiusFilterFromCache(cache))}
          {entry("set-home", t.ctxSetAsHome, () => p.onSetHomeCoords(cache))}
          {entry("add-to-tour", t.ctxAddToTour, () => p.onOpenTourPlanner([code]))}
          {entry(
            "transfer-caches",
            t.ctxTransferCaches,
            p.onOpenTransferCaches && (() => p.onOpenTransferCaches?.([code])),
          )}
          {entry("toggle-user-flag", cache.userFlag ? t.ctxRemoveUserFlag : t.ctxSetUserFlag, () =>
            p.onToggleUserFlag(code, !cache.userFlag),
          )}
          {entry("toggle-checked", isChecked ? t.ctxRemoveFromSelection : t.ctxAddToSelection, () =>
            p.onCheckedCodesChange(isChecked ? checked.filter((c) => c !== code) : [...checked, code]),
          )}
          {entry("copy-code", t.ctxCopyCode, () => p.onCopy(code, "ctx-code"))}
          {entry("copy-ddm", t.ctxCopyDDM, () => p.onCopy(formatCoordsDdm(cache.lat, cache.lon), "ctx-ddm"))}
          {entry("copy-dd", t.ctxCopyDD, () => p.onCopy(formatCoordsDecimal(cache.lat, cache.lon), "ctx-dd"))}
          {hasUrl ? (
            <>
              <div className="menu-divider" />
              {entry("open-listing", t.ctxOpenListing, () => p.onOpenListing(code, cache.url!))}
            </>
          ) : null}
          <div className="menu-divider" />
          {entry("delete-cache", t.ctxDeleteCache, () => p.onDeleteCache(code), true)}
        </>
      ) : (
        <>
          <div className="context-menu-header">
            <span className="context-menu-code">{t.ctxMultiHeader(n)}</span>
            <span className="context-menu-name">{t.ctxMultiSub}</span>
          </div>
          <div className="menu-divider" />
          {entry("copy-all-codes", t.ctxCopyAllCodes(n), () =>
            p.onCopy(multiCopyCodes(checkedInListOrder(p.caches, checked)), "ctx-multi-codes"),
          )}
          {entry("copy-all-coords", t.ctxCopyAllCoords, () =>
            p.onCopy(multiCopyCoords(checkedInListOrder(p.caches, checked)), "ctx-multi-ddm"),
          )}
          {entry("plan-tour", t.ctxPlanTourMulti(n), () => p.onOpenTourPlanner(checked))}
          {entry(
            "transfer-caches",
            t.ctxTransferCaches,
            p.onOpenTransferCaches && (() => p.onOpenTransferCaches?.(checked)),
          )}
          {entry("set-user-flag-multi", t.ctxSetUserFlagMulti(n), () => p.onBulkSetUserFlag(checked, true))}
          {entry("clear-user-flag-multi", t.ctxClearUserFlagMulti(n), () => p.onBulkSetUserFlag(checked, false))}
          {entry("clear-selection", t.clearSelection, () => p.onCheckedCodesChange([]))}
          <div className="menu-divider" />
          {entry("delete-selected", t.ctxDeleteSelected(n), () => p.onDeleteCaches(checked), true)}
        </>
      )}
    </PopupMenu>
  );
}
