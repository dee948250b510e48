// Resizing and dragging columns, and resizing the drawer: live widths and the drag ghost while the mouse
// moves, the layout saved once on mouse-up, and a short guard so the release is not taken for a header click.
import { useRef, useState, type RefObject } from "react";
import {
  clampColumnWidth,
  columnWidth,
  detailWidthUpperBound,
  dropColumn,
  setColumnWidth,
  setDetailWidth,
  DEFAULT_DETAIL_WIDTH,
  type ColumnDef,
  type ColumnId,
  type TableColumnPrefs,
} from "./columns";

const DRAG_THRESHOLD = 6;
const CLICK_GUARD_MS = 250;

export interface DragGhost {
  id: ColumnId;
  x: number;
  y: number;
  target: { id: ColumnId; after: boolean } | null;
}

type Update = (fn: (p: TableColumnPrefs) => TableColumnPrefs) => void;

// Follows the mouse until the button is released.
function followMouse(move: (ev: MouseEvent) => void, up: () => void) {
  const release = () => {
    window.removeEventListener("mousemove", move);
    window.removeEventListener("mouseup", release);
    up();
  };
  window.addEventListener("mousemove", move);
  window.addEventListener("mouseup", release);
}

export function useColumnDrag(
  prefs: TableColumnPrefs,
  update: Update,
  scrollRef: RefObject<HTMLDivElement | null>,
  areaRef: RefObject<HTMLDivElement | null>,
) {
  const [liveWidths, setLiveWidths] = useState<Partial<Record<ColumnId, number>>>({});
  const [liveDetail, setLiveDetail] = useState<number | null>(null);
  const [ghost, setGhost] = useState<DragGhost | null>(null);
  const guardUntil = useRef(0);

  // True while a resize or drag has just ended.
  const clickGuarded = () => Date.now() < guardUntil.current;

  // Resizing a column: live width while the mouse moves, saved once on mouse-up.
  const startResize = (e: React.MouseEvent, col: ColumnDef) => {
    e.preventDefault();
    e.stopPropagation();
    const startX = e.clientX;
    const startWidth = columnWidth(prefs, col.id);
    let width = startWidth;
    followMouse(
      (ev) => {
        width = clampColumnWidth(col.id, startWidth + ev.clientX - startX);
        setLiveWidths({ [col.id]: width });
      },
      () => {
        guardUntil.current = Date.now() + CLICK_GUARD_MS;
        setLiveWidths({});
        update((p) => setColumnWidth(p, col.id, width));
      },
    );
  };

  const dropTarget = (x: number, dragged: ColumnId): { id: ColumnId; after: boolean } | null => {
    const cells = [...(scrollRef.current?.querySelectorAll<HTMLElement>("th[data-col]") ?? [])];
    if (cells.length === 0) return null;
    let target: { id: ColumnId; after: boolean } | null = null;
    const first = cells[0]!.getBoundingClientRect();
    if (x < first.left) target = { id: cells[0]!.dataset.col as ColumnId, after: false };
    else {
      for (const cell of cells) {
        const r = cell.getBoundingClientRect();
        if (x >= r.left && x < r.right) {
          target = { id: cell.dataset.col as ColumnId, after: x >= r.left + r.width / 2 };
          break;
        }
      }
      if (!target) target = { id: cells[cells.length - 1]!.dataset.col as ColumnId, after: true };
    }
    return target.id === dragged ? null : target;
  };

  // Dragging a header moves its column once the mouse has moved a few pixels.
  const startDrag = (e: React.MouseEvent, col: ColumnDef) => {
    if (e.button !== 0) return;
    const startX = e.clientX;
    let dragging = false;
    let target: { id: ColumnId; after: boolean } | null = null;
    followMouse(
      (ev) => {
        if (!dragging && Math.abs(ev.clientX - startX) < DRAG_THRESHOLD) return;
        dragging = true;
        target = dropTarget(ev.clientX, col.id);
        setGhost({ id: col.id, x: ev.clientX + 12, y: ev.clientY - 14, target });
      },
      () => {
        if (!dragging) return;
        guardUntil.current = Date.now() + CLICK_GUARD_MS;
        setGhost(null);
        const tgt = target;
        if (tgt) update((p) => dropColumn(p, col.id, tgt.id, tgt.after));
      },
    );
  };

  // Drawer width: moving left widens it; saved on mouse-up.
  const detailWidth = liveDetail ?? prefs.detailWidth ?? DEFAULT_DETAIL_WIDTH;
  const startDetailResize = (e: React.MouseEvent) => {
    e.preventDefault();
    const startX = e.clientX;
    const start = detailWidth;
    const upper = detailWidthUpperBound(areaRef.current?.clientWidth || window.innerWidth);
    let width = start;
    followMouse(
      (ev) => {
        width = Math.round(Math.min(upper, Math.max(260, start + (startX - ev.clientX))));
        setLiveDetail(width);
      },
      () => {
        setLiveDetail(null);
        update((p) => setDetailWidth(p, width, upper));
      },
    );
  };

  return {
    liveWidths,
    ghost,
    clickGuarded,
    startResize,
    startDrag,
    detailWidth,
    detailResizing: liveDetail !== null,
    startDetailResize,
  };
}
