// The one modal frame of the page: a backdrop, a card with a title row and a close button. The topmost
// open frame owns the keys: Escape closes it (or goes back in it), Tab and Shift+Tab stay inside its card.
// Opening moves the focus into the card, closing gives it back to the element the dialog was opened from.
import {
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  type CSSProperties,
  type ReactNode,
  type RefObject,
} from "react";
import { X } from "lucide-react";
import { createFocusTrap } from "focus-trap";
import { isFocusable, tabbable } from "tabbable";
import { focusOpenedField } from "./focus";

export interface ModalProps {
  className?: string;
  // id of the title element (the dialog is labelled by it)
  titleId: string;
  title: ReactNode;
  // shown before the title
  icon?: ReactNode;
  // a line under the title
  subtitle?: ReactNode;
  // header content between the title and the close button
  headerExtra?: ReactNode;
  // every way of closing (Escape, backdrop, close button) is inert while false
  closable?: boolean;
  // the label of the close button (tooltip and accessible name); without it the card has no close button
  closeLabel?: string;
  closeClassName?: string;
  onClose: () => void;
  // Escape handled by the dialog itself (a sub-view going back); return true when handled.
  onEscape?: () => boolean;
  // the field focused on open instead of the first one
  initialFocus?: RefObject<HTMLElement | null>;
  // select the text of the focused field on open
  selectOnOpen?: boolean;
  // without a text field the card itself takes the focus, not its primary button (Enter must not press it)
  focusCardWithoutField?: boolean;
  backdropClassName?: string;
  // the card's data-dialog attribute
  dataDialog?: string;
  cardStyle?: CSSProperties;
  // keys are left alone while false (the dialog's view is hidden)
  active?: boolean;
  children: ReactNode;
}

const TEXT_FIELD =
  "input:not([readonly]):is(:not([type]),[type=text],[type=search],[type=number],[type=email],[type=url],[type=password],[type=tel]), textarea:not([readonly])";
const TABBABLE_OPTIONS = { displayCheck: "full-native" } as const;

// WebKitGTK gives Shift+Tab the key "Unidentified" (its code and key code are Tab's).
const isTab = (e: KeyboardEvent) => e.key === "Tab" || e.code === "Tab" || e.keyCode === 9;

function tabbables(card: HTMLElement): HTMLElement[] {
  return tabbable(card, TABBABLE_OPTIONS).filter((el): el is HTMLElement => el instanceof HTMLElement);
}

// The first text field, else the primary button, else the first tabbable element, else the card.
function openingFocus(card: HTMLElement, cardWithoutField: boolean): HTMLElement {
  const items = tabbables(card);
  const field = items.find((el) => el.matches(TEXT_FIELD));
  if (field) return field;
  if (cardWithoutField) return card;
  return items.find((el) => el.matches(".btn-primary")) ?? items.find((el) => !el.closest(".modal-header")) ?? card;
}

function focusInto(target: HTMLElement, select: boolean) {
  if (target instanceof HTMLInputElement || target instanceof HTMLTextAreaElement) focusOpenedField(target, select);
  else target.focus({ preventScroll: true });
}

// The open frames, the topmost last.
const stack: object[] = [];

// Whether a dialog is open: the window's own keys (the table's Ctrl+A, Delete) wait meanwhile.
export function isModalOpen(): boolean {
  return stack.length > 0;
}

// The element a dialog is opened from: the focused one, or (WebKit leaves a clicked button unfocused)
// the last pressed control.
let lastPressed: HTMLElement | null = null;
if (typeof window !== "undefined") {
  window.addEventListener(
    "pointerdown",
    (e) => {
      let t = e.target instanceof Element ? e.target : null;
      while (t && !(t instanceof HTMLElement && isFocusable(t, TABBABLE_OPTIONS) && t.tabIndex >= 0))
        t = t.parentElement;
      lastPressed = t instanceof HTMLElement ? t : null;
    },
    true,
  );
}

function currentOpener(): { el: HTMLElement | null; fallback: HTMLElement | null } {
  const active = document.activeElement instanceof HTMLElement ? document.activeElement : null;
  const el = active && active !== document.body ? active : lastPressed;
  // An entry of a menu is gone once the dialog is open: its menu's button takes the focus then.
  const fallback =
    el
      ?.closest(".menu-container, [data-menu-anchor]")
      ?.querySelector<HTMLElement>("[aria-expanded], [aria-haspopup]") ?? null;
  return { el, fallback };
}

function giveBack(opener: { el: HTMLElement | null; fallback: HTMLElement | null }) {
  // Another dialog took over, or the user moved on: leave the focus where it is.
  const active = document.activeElement;
  if (active && active !== document.body && active.isConnected) return;
  for (const el of [opener.el, opener.fallback]) {
    if (el?.isConnected && !el.matches(":disabled")) {
      el.focus({ preventScroll: true });
      if (document.activeElement === el) return;
    }
  }
}

export function Modal(p: ModalProps) {
  const { closable = true } = p;
  const latest = useRef(p);
  latest.current = p;
  const card = useRef<HTMLDivElement>(null);
  const [opener] = useState(currentOpener);
  const [self] = useState(() => ({}));

  // The focus moves in before paint; a field the dialog focuses itself keeps its focus.
  useLayoutEffect(() => {
    const c = card.current;
    if (!c) return;
    const wanted = latest.current.initialFocus?.current;
    if (wanted) {
      if (document.activeElement !== wanted) focusInto(wanted, latest.current.selectOnOpen === true);
      return;
    }
    if (c.contains(document.activeElement)) return;
    focusInto(openingFocus(c, latest.current.focusCardWithoutField === true), latest.current.selectOnOpen === true);
  }, []);

  useEffect(() => {
    stack.push(self);
    const c = card.current;
    // Tab and Shift+Tab go round inside the card, and focus that leaves it by other ways comes back. The
    // opening focus is ours (above); a dialog opened over this one pauses the trap until it closes.
    const trap = c
      ? createFocusTrap(c, {
          initialFocus: false,
          fallbackFocus: c,
          escapeDeactivates: false,
          allowOutsideClick: true,
          returnFocusOnDeactivate: false,
          preventScroll: true,
          tabbableOptions: TABBABLE_OPTIONS,
          isKeyForward: (e) => isTab(e) && !e.shiftKey,
          isKeyBackward: (e) => isTab(e) && e.shiftKey,
        })
      : null;
    trap?.activate();
    // A focused control that is disabled or removed (a form that starts loading) leaves the focus on the
    // body: it comes back into the card.
    const lost = new MutationObserver(() => {
      if (stack[stack.length - 1] !== self || !c) return;
      const active = document.activeElement;
      if (!active || active === document.body)
        focusInto(openingFocus(c, latest.current.focusCardWithoutField === true), false);
    });
    if (c) lost.observe(c, { subtree: true, childList: true, attributes: true, attributeFilter: ["disabled"] });
    const onKey = (e: KeyboardEvent) => {
      if (stack[stack.length - 1] !== self || latest.current.active === false) return;
      if (e.key === "Escape") {
        // The dialog owns Escape: nothing behind it (the table's selection, a menu) sees it.
        e.preventDefault();
        e.stopPropagation();
        const { closable: ok = true, onClose, onEscape } = latest.current;
        if (!ok) return;
        if (onEscape?.()) return;
        onClose();
        return;
      }
      // Ctrl+A outside a field would select the text of the whole window.
      if ((e.ctrlKey || e.metaKey) && (e.key === "a" || e.key === "A")) {
        const t = e.target;
        const editable = t instanceof HTMLElement && (t.isContentEditable || t.matches("input, textarea, select"));
        if (!editable) e.preventDefault();
      }
    };
    window.addEventListener("keydown", onKey, true);
    return () => {
      window.removeEventListener("keydown", onKey, true);
      lost.disconnect();
      trap?.deactivate({ returnFocus: false });
      stack.splice(stack.indexOf(self), 1);
      giveBack(opener);
    };
  }, [opener, self]);

  const close = () => {
    if (latest.current.closable !== false) latest.current.onClose();
  };
  return (
    <div
      className={`modal-backdrop${p.backdropClassName ? ` ${p.backdropClassName}` : ""}`}
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) close();
      }}
    >
      <div
        ref={card}
        className={`modal-card${p.className ? ` ${p.className}` : ""}`}
        role="dialog"
        aria-modal="true"
        aria-labelledby={p.titleId}
        tabIndex={-1}
        style={p.cardStyle}
        data-dialog={p.dataDialog}
      >
        <header className="modal-header">
          {p.icon}
          {p.subtitle === undefined ? (
            <h2 id={p.titleId}>{p.title}</h2>
          ) : (
            <div className="modal-title-block">
              <h2 id={p.titleId}>{p.title}</h2>
              {p.subtitle}
            </div>
          )}
          {p.headerExtra}
          {p.closeLabel !== undefined && (
            <button
              type="button"
              className={`icon-btn modal-close${p.closeClassName ? ` ${p.closeClassName}` : ""}`}
              data-modal="close"
              disabled={!closable}
              onClick={close}
              title={p.closeLabel}
              aria-label={p.closeLabel}
            >
              <X size={16} aria-hidden />
            </button>
          )}
        </header>
        {p.children}
      </div>
    </div>
  );
}
