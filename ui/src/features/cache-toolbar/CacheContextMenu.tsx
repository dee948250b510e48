// The menu of a right-clicked table row: one layout for a single cache, one for a multi-selection. It
// closes on a mouse-down outside it, any scroll, a window resize or Escape; every entry closes it first.
// Its entries come from the action registry.
import { useEffect, useRef } from "react";
import { ActionEntries, useActionHost } from "../../lib/actions";
import { PopupMenu } from "../../lib/PopupMenu";
import type { CacheContextMenuProps } from "./toolbarTypes";
import { rowMenuKind, ROW_MENU_WIDTH } from "./rules";

export type { CacheContextMenuProps } from "./toolbarTypes";

export function CacheContextMenu(p: CacheContextMenuProps) {
  const { t, cache, onClose } = p;
  const ref = useRef<HTMLDivElement>(null);
  const kind = rowMenuKind(p.checkedCodes, cache.gcCode);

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

  const host = useActionHost();
  const code = cache.gcCode;
  const entries = (
    <ActionEntries entries={host.menu(kind === "single" ? "row-single" : "row-multi", code)} onDone={onClose} />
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
          {entries}
        </>
      ) : (
        <>
          <div className="context-menu-header">
            <span className="context-menu-code">{t.ctxMultiHeader(p.checkedCodes.length)}</span>
            <span className="context-menu-name">{t.ctxMultiSub}</span>
          </div>
          <div className="menu-divider" />
          {entries}
        </>
      )}
    </PopupMenu>
  );
}
