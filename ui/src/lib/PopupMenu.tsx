// The one placement of the page's popup menus: inside the window with a margin, below its button (above
// when there is more room there), aligned to the button's end or start, and scrolling when it is taller
// than the room it has. A context menu opens at the click point, moved left and up to fit.
import { useLayoutEffect, useRef, type HTMLAttributes, type RefObject } from "react";

export const MENU_MARGIN = 8;
const GAP = 4;

export interface Placement {
  left: number;
  top: number;
  maxHeight: number;
}

export interface Rect {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

// A menu of `width` × `height` at the point (x, y) of a view of viewW × viewH.
export function placeAtPoint(
  x: number,
  y: number,
  width: number,
  height: number,
  viewW: number,
  viewH: number,
  margin = MENU_MARGIN,
): Placement {
  const maxHeight = Math.max(0, viewH - 2 * margin);
  const h = Math.min(height, maxHeight);
  return {
    left: Math.max(margin, Math.min(x, viewW - width - margin)),
    top: Math.max(margin, Math.min(y, viewH - h - margin)),
    maxHeight,
  };
}

// A menu of `width` × `height` next to its button `anchor`.
export function placeByAnchor(
  anchor: Rect,
  width: number,
  height: number,
  viewW: number,
  viewH: number,
  align: "start" | "end",
  margin = MENU_MARGIN,
): Placement {
  const below = viewH - margin - (anchor.bottom + GAP);
  const above = anchor.top - GAP - margin;
  const up = height > below && above > below;
  const room = Math.max(0, up ? above : below);
  const h = Math.min(height, room);
  const top = up ? anchor.top - GAP - h : anchor.bottom + GAP;
  const atEnd = anchor.right - width;
  const atStart = anchor.left;
  let left = align === "end" ? atEnd : atStart;
  // Flip to the other side when the preferred one leaves the window and the other does not.
  if (align === "end" && left < margin && atStart + width <= viewW - margin) left = atStart;
  if (align === "start" && left + width > viewW - margin && atEnd >= margin) left = atEnd;
  left = Math.max(margin, Math.min(left, viewW - width - margin));
  return { left, top, maxHeight: room };
}

interface PopupMenuProps extends HTMLAttributes<HTMLDivElement> {
  // the click point of a context menu; without it the menu belongs to its parent element (the button's box)
  at?: { x: number; y: number };
  align?: "start" | "end";
  menuRef?: RefObject<HTMLDivElement | null>;
}

export function PopupMenu({ at, align = "end", menuRef, style, children, ...rest }: PopupMenuProps) {
  const own = useRef<HTMLDivElement>(null);
  const ref = menuRef ?? own;
  const x = at?.x;
  const y = at?.y;
  const place = useRef(() => {});
  place.current = () => {
    const el = ref.current;
    if (!el) return;
    el.style.maxHeight = "";
    const width = el.offsetWidth;
    const height = el.offsetHeight;
    const viewW = document.documentElement.clientWidth || window.innerWidth;
    const viewH = document.documentElement.clientHeight || window.innerHeight;
    const anchor = el.parentElement?.getBoundingClientRect();
    const p =
      x !== undefined && y !== undefined
        ? placeAtPoint(x, y, width, height, viewW, viewH)
        : anchor
          ? placeByAnchor(anchor, width, height, viewW, viewH, align)
          : placeAtPoint(0, 0, width, height, viewW, viewH);
    el.style.left = `${p.left}px`;
    el.style.top = `${p.top}px`;
    el.style.maxHeight = `${p.maxHeight}px`;
  };
  // Placed before every paint: content that arrives later (a count, a list) can change the size.
  useLayoutEffect(() => place.current());
  useLayoutEffect(() => {
    const onResize = () => place.current();
    window.addEventListener("resize", onResize);
    return () => window.removeEventListener("resize", onResize);
  }, []);
  return (
    <div ref={ref} {...rest} style={{ ...style, position: "fixed", right: "auto", bottom: "auto", overflowY: "auto" }}>
      {children}
    </div>
  );
}
