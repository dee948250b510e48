// The page's popup menus. Floating UI places them: below the button they belong to (their parent element),
// aligned to its end or start, flipped above or to the other side when there is more room there, kept
// inside the window with a margin and scrolling when taller than the room they have; a context menu opens
// at the click point, moved left and up to fit. The keys are a desktop menu's: Up and Down go round the
// entries, Home and End to the first and last, Enter and Space press one, Escape closes the menu and gives
// the focus back to the control it was opened from. The first entry takes the focus when the menu opens.
import {
  autoUpdate,
  flip,
  offset,
  shift,
  size,
  useFloating,
  type Middleware,
  type Placement,
} from "@floating-ui/react";
import { useLayoutEffect, useRef, useState, type HTMLAttributes, type KeyboardEvent, type RefObject } from "react";
import { tabbable } from "tabbable";

export const MENU_MARGIN = 8;
const GAP = 4;

// The placement of a menu at a point (a context menu) or by its button.
export function menuPlacement(
  atPoint: boolean,
  align: "start" | "end",
): { placement: Placement; middleware: Middleware[] } {
  const fit = size({
    padding: MENU_MARGIN,
    apply({ availableHeight, elements }) {
      // A context menu may use the whole window's height: it moves up rather than scroll.
      const room = atPoint
        ? elements.floating.ownerDocument.documentElement.clientHeight - 2 * MENU_MARGIN
        : availableHeight;
      elements.floating.style.maxHeight = `${Math.max(0, room)}px`;
    },
  });
  if (atPoint)
    return {
      placement: "bottom-start",
      middleware: [fit, shift({ padding: MENU_MARGIN, crossAxis: true })],
    };
  return {
    placement: align === "end" ? "bottom-end" : "bottom-start",
    middleware: [offset(GAP), flip({ padding: MENU_MARGIN }), shift({ padding: MENU_MARGIN }), fit],
  };
}

const ENTRIES = '[role="menuitem"], [role="menuitemcheckbox"], [role="menuitemradio"]';

// The entries the arrows move between: the menu's items, or in a menu of other controls those.
function entries(menu: HTMLElement): HTMLElement[] {
  const all = tabbable(menu, { displayCheck: "none" }).filter((el): el is HTMLElement => el instanceof HTMLElement);
  const items = all.filter((el) => el.matches(ENTRIES));
  return items.length > 0 ? items : all;
}

// The control a menu goes back to: its button, or the element focused when it opened.
function opener(menu: HTMLElement, atPoint: boolean): HTMLElement | null {
  const button = atPoint ? null : menu.parentElement?.querySelector<HTMLElement>("[aria-expanded], [aria-haspopup]");
  if (button) return button;
  const active = document.activeElement;
  return active instanceof HTMLElement && active !== document.body && !menu.contains(active) ? active : null;
}

interface PopupMenuProps extends HTMLAttributes<HTMLDivElement> {
  // the click point of a context menu; without it the menu belongs to its parent element (the button's box)
  at?: { x: number; y: number };
  align?: "start" | "end";
  menuRef?: RefObject<HTMLDivElement | null>;
  // closes the menu (Escape)
  onClose?: () => void;
}

export function PopupMenu({
  at,
  align = "end",
  menuRef,
  style,
  children,
  onClose,
  onKeyDown,
  ...rest
}: PopupMenuProps) {
  const own = useRef<HTMLDivElement>(null);
  const ref = menuRef ?? own;
  const atPoint = at !== undefined;
  const { placement, middleware } = menuPlacement(atPoint, align);
  const { refs, floatingStyles } = useFloating({
    strategy: "fixed",
    placement,
    middleware,
    transform: false,
    whileElementsMounted: autoUpdate,
  });
  const [back, setBack] = useState<HTMLElement | null>(null);
  const x = at?.x;
  const y = at?.y;

  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    refs.setFloating(el);
    if (x !== undefined && y !== undefined) {
      refs.setPositionReference({
        getBoundingClientRect: () => ({ x, y, left: x, top: y, right: x, bottom: y, width: 0, height: 0 }),
      });
    } else if (el.parentElement) refs.setReference(el.parentElement);
  }, [ref, refs, x, y]);

  // The opener is remembered for Escape, and the first entry takes the focus (Floating UI places the menu
  // before the next paint).
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    setBack(opener(el, atPoint));
    entries(el)[0]?.focus({ preventScroll: true });
    // only on opening
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const onKey = (e: KeyboardEvent<HTMLDivElement>) => {
    onKeyDown?.(e);
    if (e.defaultPrevented) return;
    const items = entries(e.currentTarget);
    const at = items.indexOf(document.activeElement as HTMLElement);
    let next: HTMLElement | undefined;
    if (e.key === "ArrowDown") next = items[(at + 1) % items.length];
    else if (e.key === "ArrowUp") next = items[(at - 1 + items.length) % items.length];
    else if (e.key === "Home") next = items[0];
    else if (e.key === "End") next = items[items.length - 1];
    else if (e.key === "Escape" && onClose) {
      e.preventDefault();
      e.stopPropagation();
      onClose();
      if (back?.isConnected) back.focus({ preventScroll: true });
      return;
    } else return;
    e.preventDefault();
    next?.focus({ preventScroll: true });
  };

  return (
    <div
      ref={ref}
      {...rest}
      onKeyDown={onKey}
      style={{
        ...style,
        ...floatingStyles,
        right: "auto",
        bottom: "auto",
        overflowY: "auto",
      }}
    >
      {children}
    </div>
  );
}
