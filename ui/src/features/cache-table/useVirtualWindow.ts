// The table's virtual window: the scroll position (snapped to whole pages of rows), the viewport height,
// restoring a database's position, clamping when the list shrinks, scrolling to a code, and the pages of
// rows the window renders.
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type RefObject } from "react";
import { ROW_HEIGHT, scrollTopFor, visibleRange, windowRows } from "./selection";
import type { TableViewState } from "./useTableLayout";

export const HEADER_HEIGHT = 34;
const FLASH_MS = 1700;

// Rows are grouped in pages of PAGE_ROWS rows, each page a body on a layer of its own, moved to its offset
// by a transform. Pages are keyed by their slot in a ring as long as the window, so when the window moves,
// the page that left it is moved to the other end and refilled: no element is created, removed or moved
// among its siblings, and the pages that stay are not painted again. Eight rows a page let a fast scroll
// (about four rows a frame) refill a page every other frame.
export const PAGE_ROWS = 8;

// Pages [firstPage, ceil(end / PAGE_ROWS)) in the order of their ring slots.
export function ringPages(firstPage: number, end: number, ring: number): number[] {
  const endPage = Math.ceil(end / PAGE_ROWS);
  const out: number[] = [];
  const start = firstPage % ring;
  for (let slot = 0; slot < ring; slot++) {
    const page = firstPage + ((slot - start + ring) % ring);
    if (page < endPage) out.push(page);
  }
  return out;
}

function snapScrollTop(top: number): number {
  const step = PAGE_ROWS * ROW_HEIGHT;
  return Math.floor(top / step) * step;
}

interface WindowInput {
  scrollRef: RefObject<HTMLDivElement | null>;
  viewRef: RefObject<TableViewState>;
  writeView: (patch: Partial<TableViewState>) => void;
  dbPath: string | null;
  viewState: TableViewState | null;
  rowCount: number;
  sortedCodes: readonly string[];
  loaded: boolean;
  loading: boolean;
  scrollToCode: string | null | undefined;
  onScrollToDone: (() => void) | undefined;
}

export function useVirtualWindow(input: WindowInput) {
  const { scrollRef, viewRef, writeView, dbPath, rowCount, sortedCodes, loaded, scrollToCode, onScrollToDone } = input;
  const count = sortedCodes.length;
  // The rendered window moves a page of rows at a time (the overscan covers the rest), so a scroll
  // re-renders the table only every few rows rather than on every scroll event.
  const [scrollTop, setSnappedScrollTop] = useState(() => snapScrollTop(viewRef.current.scrollTop));
  const setScrollTop = useCallback((top: number) => setSnappedScrollTop(snapScrollTop(top)), []);
  const [viewport, setViewport] = useState(600);
  const [flash, setFlash] = useState<string | null>(null);

  // Viewport height follows the scroll area.
  useLayoutEffect(() => {
    const el = scrollRef.current;
    if (!el || typeof ResizeObserver === "undefined") return;
    const ro = new ResizeObserver(() => setViewport(el.clientHeight || 600));
    ro.observe(el);
    return () => ro.disconnect();
  }, [scrollRef]);

  // Restores this database's scroll position when the database changes or the list fills.
  const hadRows = useRef(rowCount > 0);
  useLayoutEffect(() => {
    const el = scrollRef.current;
    if (!el || input.scrollToCode) return;
    const saved = input.viewState && input.viewState.dbPath === dbPath ? input.viewState : null;
    el.scrollTop = saved?.scrollTop ?? 0;
    el.scrollLeft = saved?.scrollLeft ?? 0;
    setScrollTop(el.scrollTop);
    // eslint-disable-next-line react-hooks/exhaustive-deps -- restores only when the database changes
  }, [dbPath]);
  useLayoutEffect(() => {
    const el = scrollRef.current;
    const has = rowCount > 0;
    if (el && has && !hadRows.current && !input.scrollToCode) {
      el.scrollTop = viewRef.current.scrollTop;
      setScrollTop(el.scrollTop);
    }
    hadRows.current = has;
    // eslint-disable-next-line react-hooks/exhaustive-deps -- restores only when the list fills
  }, [rowCount]);

  // Clamps the scroll position when the list shrinks.
  useLayoutEffect(() => {
    const el = scrollRef.current;
    if (!el) return;
    const max = Math.max(0, count * ROW_HEIGHT - viewport);
    if (el.scrollTop > max + ROW_HEIGHT) {
      el.scrollTop = max;
      setScrollTop(max);
    }
  }, [count, viewport, scrollRef, setScrollTop]);

  // Scroll to a code once the layout is known.
  useEffect(() => {
    if (!scrollToCode || !loaded) return;
    const el = scrollRef.current;
    if (!el) {
      if (!input.loading && rowCount === 0) onScrollToDone?.();
      return;
    }
    writeView({ lastAnchorCode: scrollToCode });
    setFlash(scrollToCode);
    const timer = window.setTimeout(() => setFlash((f) => (f === scrollToCode ? null : f)), FLASH_MS);
    const index = sortedCodes.indexOf(scrollToCode);
    if (index < 0) {
      onScrollToDone?.();
      return () => window.clearTimeout(timer);
    }
    const top = scrollTopFor(index, count, viewport, HEADER_HEIGHT);
    el.scrollTop = top;
    setScrollTop(top);
    writeView({ scrollTop: top });
    const frame = requestAnimationFrame(() => {
      const row = el.querySelector<HTMLElement>(`tr[data-gc-code="${CSS.escape(scrollToCode)}"]`);
      if (row) {
        const area = el.getBoundingClientRect();
        const r = row.getBoundingClientRect();
        const middle = area.top + HEADER_HEIGHT + (area.height - HEADER_HEIGHT) / 2;
        const diff = r.top + r.height / 2 - middle;
        if (Math.abs(diff) > 1) el.scrollTop = Math.max(0, el.scrollTop + diff);
      }
      onScrollToDone?.();
    });
    return () => {
      cancelAnimationFrame(frame);
      window.clearTimeout(timer);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- scrolls once per requested code, with the list as it is then
  }, [scrollToCode, loaded]);

  // Keeps the position for the next visit of this database.
  useEffect(() => {
    const el = scrollRef.current;
    return () => {
      if (el) writeView({ scrollTop: el.scrollTop, scrollLeft: el.scrollLeft });
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- saves the position once, when the table goes
  }, []);

  const onScroll = (e: React.UIEvent<HTMLDivElement>) => {
    const el = e.currentTarget;
    setScrollTop(el.scrollTop);
    writeView({ scrollTop: el.scrollTop, scrollLeft: el.scrollLeft });
  };

  // The window in whole pages: as many as the viewport and its overscan need, the same count wherever it is.
  const pageRing = Math.ceil(Math.max(1, windowRows(viewport)) / PAGE_ROWS);
  const firstPage = Math.floor(visibleRange(scrollTop, viewport, count).first / PAGE_ROWS);
  const end = Math.min(count, (firstPage + pageRing) * PAGE_ROWS);

  return { onScroll, flash, firstPage, end, pageRing };
}
