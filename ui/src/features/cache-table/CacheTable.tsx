// The cache table: the filtered caches in the chosen sort order, virtualised rows, per-database column
// layout, selection and keys, the column menu, resizing and dragging, and the drawer slot.
import "./cacheTable.css";
import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { ArrowDown, ArrowUp, ArrowUpDown, GripVertical } from "lucide-react";
import {
  formatBearing,
  formatCoordsDdm,
  formatDistance,
  formatElevation,
  formatRating,
  datePrefix,
  hasValidCoords,
  haversineKm,
  initialBearingDeg,
} from "../../lib/geo";
import { prepareSortTexts, sortCaches, type SortableCache } from "../../lib/sort";
import type { ReferencePoint } from "../../lib/geo";
import {
  columnWidth,
  defaultColumnPrefs,
  detailWidthUpperBound,
  dropColumn,
  moveColumn,
  parseColumnPrefs,
  resetColumns,
  serializeColumnPrefs,
  setColumnWidth,
  setDetailWidth,
  toggleColumn,
  toggleSort,
  visibleColumns,
  clampColumnWidth,
  DEFAULT_DETAIL_WIDTH,
  type ColumnDef,
  type ColumnId,
  type TableColumnPrefs,
} from "./columns";
import { RecentLogsLight, type LightCache } from "./RecentLogsLight";
import { ensureRowIconStyles } from "./rowIcons";
import {
  headerCheckClick,
  headerCheckState,
  isEditableTarget,
  rangeCheck,
  scrollTopFor,
  toggleChecked,
  visibleRange,
  windowRows,
  ROW_HEIGHT,
} from "./selection";
import { label, type TableTexts } from "./texts";

export interface TableCache extends Omit<SortableCache, "recentLogs">, LightCache {
  origLat: number | null;
  origLon: number | null;
}

export interface TableApi {
  getTableColumns(): Promise<string | null>;
  saveTableColumns(configJson: string): Promise<unknown>;
}

export interface TableViewState {
  dbPath: string | null;
  scrollTop: number;
  scrollLeft: number;
  lastAnchorCode: string | null;
  columnPrefs: TableColumnPrefs;
  columnPrefsLoaded: boolean;
}

export interface DrawerSlot {
  width: number;
  resizing: boolean;
  startResize: (e: React.MouseEvent) => void;
  resetWidth: () => void;
}

export interface CacheTableProps {
  dbPath: string | null;
  rows: readonly TableCache[];
  loading: boolean;
  reference: ReferencePoint;
  language: string;
  t: TableTexts;
  api: TableApi;
  selectedCode: string | null;
  onSelect: (code: string | null) => void;
  checkedCodes: readonly string[];
  onCheckedCodesChange: (codes: string[]) => void;
  onToggleUserFlag: (code: string, flag: boolean) => void;
  onDeleteChecked: () => void;
  onCopy: (text: string, key: string) => void;
  copyKey: string | null;
  badge: (type: string) => { label: string; className: string };
  viewState: TableViewState | null;
  onViewStateChange: (state: TableViewState) => void;
  onTableViewChange?: (columns: ColumnId[], sortField: string, sortDir: "asc" | "desc") => void;
  onRowContextMenu?: (code: string, x: number, y: number) => void;
  scrollToCode?: string | null;
  onScrollToDone?: () => void;
  drawer?: (slot: DrawerSlot) => ReactNode;
}

if (typeof document !== "undefined") ensureRowIconStyles();

const CHECK_COL = 34;
const HEADER_HEIGHT = 34;
const DRAG_THRESHOLD = 6;
const CLICK_GUARD_MS = 250;
const FLASH_MS = 1700;

function usePrefs(dbPath: string | null, api: TableApi, viewState: TableViewState | null) {
  const fromView =
    viewState && viewState.dbPath === dbPath && viewState.columnPrefsLoaded ? viewState.columnPrefs : null;
  const [prefs, setPrefs] = useState<TableColumnPrefs>(fromView ?? defaultColumnPrefs());
  const [loaded, setLoaded] = useState(fromView !== null);

  useEffect(() => {
    if (dbPath === null) {
      setPrefs(defaultColumnPrefs());
      setLoaded(false);
      return;
    }
    if (fromView) {
      setPrefs(fromView);
      setLoaded(true);
      return;
    }
    let current = true;
    setLoaded(false);
    api.getTableColumns().then(
      (text) => current && (setPrefs(parseColumnPrefs(text)), setLoaded(true)),
      () => current && (setPrefs(defaultColumnPrefs()), setLoaded(true)),
    );
    return () => {
      current = false;
    };
    // the view state is read only when the database changes
  }, [dbPath, api]);

  return { prefs, setPrefs, loaded };
}

// Text of a clipping cell: always one span, so a refilled row changes only its text and title.
function Ellipsis({ text }: { text: string | null | undefined }) {
  return (
    <span className="ellipsis" title={text || undefined}>
      {text || "–"}
    </span>
  );
}

export function CacheTable(props: CacheTableProps) {
  const { rows, reference, t, api, dbPath, checkedCodes, onCheckedCodesChange } = props;
  const { prefs, setPrefs, loaded } = usePrefs(dbPath, api, props.viewState);
  const scrollRef = useRef<HTMLDivElement>(null);
  const areaRef = useRef<HTMLDivElement>(null);
  const viewRef = useRef<TableViewState>({
    dbPath,
    scrollTop: 0,
    scrollLeft: 0,
    lastAnchorCode: null,
    columnPrefs: prefs,
    columnPrefsLoaded: loaded,
    ...(props.viewState && props.viewState.dbPath === dbPath ? props.viewState : {}),
  });
  // The rendered window moves a page of rows at a time (the overscan covers the rest), so a scroll
  // re-renders the table only every few rows rather than on every scroll event.
  const [scrollTop, setSnappedScrollTop] = useState(snapScrollTop(viewRef.current.scrollTop));
  const setScrollTop = useCallback((top: number) => setSnappedScrollTop(snapScrollTop(top)), []);
  const [viewport, setViewport] = useState(600);
  const [liveWidths, setLiveWidths] = useState<Partial<Record<ColumnId, number>>>({});
  const [liveDetail, setLiveDetail] = useState<number | null>(null);
  const [menu, setMenu] = useState<{ x: number; y: number } | null>(null);
  const [ghost, setGhost] = useState<{
    id: ColumnId;
    x: number;
    y: number;
    target: { id: ColumnId; after: boolean } | null;
  } | null>(null);
  const [flash, setFlash] = useState<string | null>(null);
  const guardUntil = useRef(0);

  const writeView = useCallback(
    (patch: Partial<TableViewState>) => {
      viewRef.current = { ...viewRef.current, dbPath, ...patch };
      props.onViewStateChange(viewRef.current);
    },
    [dbPath, props],
  );

  const update = useCallback(
    (fn: (p: TableColumnPrefs) => TableColumnPrefs) => {
      setPrefs((old) => {
        const next = fn(old);
        if (next === old) return old;
        const text = serializeColumnPrefs(next);
        if (text === serializeColumnPrefs(old)) return old;
        writeView({ columnPrefs: next, columnPrefsLoaded: true });
        if (dbPath !== null) api.saveTableColumns(text).catch(() => undefined);
        return next;
      });
    },
    [api, dbPath, setPrefs, writeView],
  );

  useEffect(() => {
    if (loaded) writeView({ columnPrefs: prefs, columnPrefsLoaded: true });
  }, [loaded]);

  const cols = useMemo(() => visibleColumns(prefs), [prefs]);
  const { onTableViewChange } = props;
  useEffect(() => {
    onTableViewChange?.(
      cols.map((c) => c.id),
      prefs.sortField,
      prefs.sortDir,
    );
  }, [cols, prefs.sortField, prefs.sortDir, onTableViewChange]);

  const sorted = useMemo(
    () => sortCaches(rows, prefs.sortField, prefs.sortDir, reference.point),
    [rows, prefs.sortField, prefs.sortDir, reference.point],
  );
  const sortedCodes = useMemo(() => sorted.map((c) => c.gcCode), [sorted]);
  // A new list gets its names ranked in idle time, so a first sort by name does not collate them on the click.
  useEffect(() => prepareSortTexts(rows, "name", null), [rows]);
  const checkedSet = useMemo(() => new Set(checkedCodes), [checkedCodes]);

  // Viewport height follows the scroll area.
  useLayoutEffect(() => {
    const el = scrollRef.current;
    if (!el || typeof ResizeObserver === "undefined") return;
    const ro = new ResizeObserver(() => setViewport(el.clientHeight || 600));
    ro.observe(el);
    return () => ro.disconnect();
  }, []);

  // Restores this database's scroll position when the database changes or the list fills.
  const hadRows = useRef(rows.length > 0);
  useLayoutEffect(() => {
    const el = scrollRef.current;
    if (!el || props.scrollToCode) return;
    const saved = props.viewState && props.viewState.dbPath === dbPath ? props.viewState : null;
    el.scrollTop = saved?.scrollTop ?? 0;
    el.scrollLeft = saved?.scrollLeft ?? 0;
    setScrollTop(el.scrollTop);
  }, [dbPath]);
  useLayoutEffect(() => {
    const el = scrollRef.current;
    const has = rows.length > 0;
    if (el && has && !hadRows.current && !props.scrollToCode) {
      el.scrollTop = viewRef.current.scrollTop;
      setScrollTop(el.scrollTop);
    }
    hadRows.current = has;
  }, [rows.length]);

  // Clamps the scroll position when the list shrinks.
  useLayoutEffect(() => {
    const el = scrollRef.current;
    if (!el) return;
    const max = Math.max(0, sorted.length * ROW_HEIGHT - viewport);
    if (el.scrollTop > max + ROW_HEIGHT) {
      el.scrollTop = max;
      setScrollTop(max);
    }
  }, [sorted.length, viewport]);

  // Scroll to a code once the layout is known.
  const { scrollToCode, onScrollToDone } = props;
  useEffect(() => {
    if (!scrollToCode || !loaded) return;
    const el = scrollRef.current;
    if (!el) {
      if (!props.loading && rows.length === 0) onScrollToDone?.();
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
    const top = scrollTopFor(index, sorted.length, viewport, HEADER_HEIGHT);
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
  }, [scrollToCode, loaded]);

  useEffect(() => {
    const el = scrollRef.current;
    return () => {
      if (el) writeView({ scrollTop: el.scrollTop, scrollLeft: el.scrollLeft });
    };
  }, []);

  // Window keys.
  const { onDeleteChecked } = props;
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (isEditableTarget(e.target)) return;
      if ((e.ctrlKey || e.metaKey) && (e.key === "a" || e.key === "A")) {
        e.preventDefault();
        onCheckedCodesChange([...new Set([...checkedCodes, ...sortedCodes])]);
      } else if (e.key === "Delete" && checkedCodes.length > 0) {
        onDeleteChecked();
      } else if (e.key === "Escape" && !menu) {
        if (checkedCodes.length > 0) onCheckedCodesChange([]);
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [checkedCodes, sortedCodes, onCheckedCodesChange, onDeleteChecked, menu]);

  // Column menu closes on outside mouse-down, Escape or a window resize.
  useEffect(() => {
    if (!menu) return;
    const close = () => setMenu(null);
    const down = (e: MouseEvent) => {
      if (!(e.target instanceof Element) || !e.target.closest(".column-menu")) close();
    };
    const key = (e: KeyboardEvent) => e.key === "Escape" && close();
    window.addEventListener("mousedown", down);
    window.addEventListener("keydown", key);
    window.addEventListener("resize", close);
    return () => {
      window.removeEventListener("mousedown", down);
      window.removeEventListener("keydown", key);
      window.removeEventListener("resize", close);
    };
  }, [menu]);

  const anchor = () => viewRef.current.lastAnchorCode;

  const onRowClick = (e: React.MouseEvent, code: string) => {
    if (e.shiftKey) {
      const r = rangeCheck(sortedCodes, checkedCodes, anchor(), code);
      writeView({ lastAnchorCode: r.anchor });
      onCheckedCodesChange(r.checked);
    } else if (e.ctrlKey || e.metaKey) {
      writeView({ lastAnchorCode: code });
      onCheckedCodesChange(toggleChecked(checkedCodes, code));
    } else if (props.selectedCode === code) {
      props.onSelect(null);
    } else {
      writeView({ lastAnchorCode: code });
      props.onSelect(code);
    }
  };

  const onCheckboxClick = (e: React.MouseEvent, code: string) => {
    e.stopPropagation();
    if (e.shiftKey) {
      const r = rangeCheck(sortedCodes, checkedCodes, anchor(), code);
      writeView({ lastAnchorCode: r.anchor });
      onCheckedCodesChange(r.checked);
    } else {
      writeView({ lastAnchorCode: code });
      onCheckedCodesChange(toggleChecked(checkedCodes, code));
    }
  };

  // Resizing a column: live width while the mouse moves, saved once on mouse-up.
  const startResize = (e: React.MouseEvent, col: ColumnDef) => {
    e.preventDefault();
    e.stopPropagation();
    const startX = e.clientX;
    const startWidth = columnWidth(prefs, col.id);
    let width = startWidth;
    const move = (ev: MouseEvent) => {
      width = clampColumnWidth(col.id, startWidth + ev.clientX - startX);
      setLiveWidths({ [col.id]: width });
    };
    const up = () => {
      window.removeEventListener("mousemove", move);
      window.removeEventListener("mouseup", up);
      guardUntil.current = Date.now() + CLICK_GUARD_MS;
      setLiveWidths({});
      update((p) => setColumnWidth(p, col.id, width));
    };
    window.addEventListener("mousemove", move);
    window.addEventListener("mouseup", up);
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

  const startDrag = (e: React.MouseEvent, col: ColumnDef) => {
    if (e.button !== 0) return;
    const startX = e.clientX;
    let dragging = false;
    let target: { id: ColumnId; after: boolean } | null = null;
    const move = (ev: MouseEvent) => {
      if (!dragging && Math.abs(ev.clientX - startX) < DRAG_THRESHOLD) return;
      dragging = true;
      target = dropTarget(ev.clientX, col.id);
      setGhost({ id: col.id, x: ev.clientX + 12, y: ev.clientY - 14, target });
    };
    const up = () => {
      window.removeEventListener("mousemove", move);
      window.removeEventListener("mouseup", up);
      if (!dragging) return;
      guardUntil.current = Date.now() + CLICK_GUARD_MS;
      setGhost(null);
      const tgt = target;
      if (tgt) update((p) => dropColumn(p, col.id, tgt.id, tgt.after));
    };
    window.addEventListener("mousemove", move);
    window.addEventListener("mouseup", up);
  };

  const onHeaderClick = (col: ColumnDef) => {
    if (!col.sortField || Date.now() < guardUntil.current) return;
    const field = col.sortField;
    update((p) => toggleSort(p, field));
  };

  // Drawer width: moving left widens it; saved on mouse-up.
  const detailWidth = liveDetail ?? prefs.detailWidth ?? DEFAULT_DETAIL_WIDTH;
  const startDetailResize = (e: React.MouseEvent) => {
    e.preventDefault();
    const startX = e.clientX;
    const start = detailWidth;
    const upper = detailWidthUpperBound(areaRef.current?.clientWidth || window.innerWidth);
    let width = start;
    const move = (ev: MouseEvent) => {
      width = Math.round(Math.min(upper, Math.max(260, start + (startX - ev.clientX))));
      setLiveDetail(width);
    };
    const up = () => {
      window.removeEventListener("mousemove", move);
      window.removeEventListener("mouseup", up);
      setLiveDetail(null);
      update((p) => setDetailWidth(p, width, upper));
    };
    window.addEventListener("mousemove", move);
    window.addEventListener("mouseup", up);
  };

  const widthOf = (id: ColumnId) => liveWidths[id] ?? columnWidth(prefs, id);
  const tableWidth = CHECK_COL + cols.reduce((s, c) => s + widthOf(c.id), 0);
  // The window in whole pages: as many as the viewport and its overscan need, the same count wherever it is.
  const pageRing = Math.ceil(Math.max(1, windowRows(viewport)) / PAGE_ROWS);
  const firstPage = Math.floor(visibleRange(scrollTop, viewport, sorted.length).first / PAGE_ROWS);
  const end = Math.min(sorted.length, (firstPage + pageRing) * PAGE_ROWS);
  const headState = useMemo(() => headerCheckState(sortedCodes, checkedSet), [sortedCodes, checkedSet]);
  const span = cols.length + 2;
  // Header and body rows share one grid template, so no cell carries a width of its own.
  const tableStyle = useMemo(() => {
    const tracks = cols.map((c) => `${liveWidths[c.id] ?? columnWidth(prefs, c.id)}px`).join(" ");
    return {
      width: `max(100%, ${tableWidth}px)`,
      height: sorted.length > 0 ? HEADER_HEIGHT + sorted.length * ROW_HEIGHT : undefined,
      "--cache-table-cols": `${CHECK_COL}px ${tracks} minmax(0, 1fr)`,
    } as React.CSSProperties;
  }, [cols, liveWidths, prefs, tableWidth, sorted.length]);

  // Rows re-render only when their own cache, state or the cell context change; the handlers reach the
  // current props through a ref.
  const handlers = useRef({ onRowClick, onCheckboxClick, onContextMenu: (_e: React.MouseEvent, _code: string) => {} });
  handlers.current = {
    onRowClick,
    onCheckboxClick,
    onContextMenu: (e, code) => {
      e.preventDefault();
      setMenu(null);
      props.onRowContextMenu?.(code, e.clientX, e.clientY);
    },
  };
  const rowEvents = useMemo<RowEvents>(
    () => ({
      onRowClick: (e, code) => handlers.current.onRowClick(e, code),
      onCheckboxClick: (e, code) => handlers.current.onCheckboxClick(e, code),
      onContextMenu: (e, code) => handlers.current.onContextMenu(e, code),
    }),
    [],
  );
  const actions = useRef({ onCopy: props.onCopy, onToggleUserFlag: props.onToggleUserFlag });
  actions.current = { onCopy: props.onCopy, onToggleUserFlag: props.onToggleUserFlag };
  const { language, copyKey, badge } = props;
  const cellCtx = useMemo<CellContext>(
    () => ({
      t,
      language,
      copyKey,
      badge,
      reference,
      onCopy: (text, key) => actions.current.onCopy(text, key),
      onToggleUserFlag: (code, flag) => actions.current.onToggleUserFlag(code, flag),
    }),
    [t, language, copyKey, badge, reference],
  );

  const menuPos = menu
    ? {
        left: Math.max(8, Math.min(menu.x, window.innerWidth - 250 - 8)),
        top: Math.max(8, Math.min(menu.y, window.innerHeight - Math.min(440, window.innerHeight - 24) - 8)),
      }
    : null;

  return (
    <div className="cache-table-area" ref={areaRef}>
      <div
        className="cache-table-scroll"
        ref={scrollRef}
        onScroll={(e) => {
          const el = e.currentTarget;
          setScrollTop(el.scrollTop);
          writeView({ scrollTop: el.scrollTop, scrollLeft: el.scrollLeft });
        }}
      >
        <table
          className="cache-table"
          style={tableStyle}
          aria-rowcount={sorted.length + 1}
          data-sort-field={prefs.sortField}
          data-sort-dir={prefs.sortDir}
        >
          <thead
            onContextMenu={(e) => {
              e.preventDefault();
              setMenu({ x: e.clientX, y: e.clientY });
            }}
          >
            <tr aria-rowindex={1}>
              <th className="check-col">
                <input
                  type="checkbox"
                  aria-label={headState === "all" ? t.checkboxDeselectAllTitle : t.checkboxSelectAllTitle}
                  title={headState === "all" ? t.checkboxDeselectAllTitle : t.checkboxSelectAllTitle}
                  checked={headState === "all"}
                  ref={(el) => {
                    if (el) el.indeterminate = headState === "some";
                  }}
                  onChange={() => onCheckedCodesChange(headerCheckClick(sortedCodes, checkedCodes))}
                />
              </th>
              {cols.map((c) => {
                const active = c.sortField !== null && c.sortField === prefs.sortField;
                const marker = ghost?.target?.id === c.id ? (ghost.target.after ? "drop-after" : "drop-before") : "";
                return (
                  <th
                    key={c.id}
                    data-col={c.id}
                    className={`${c.sortField ? "sortable" : ""} ${marker}`}
                    title={label(t, c.menu)}
                    onMouseDown={(e) => startDrag(e, c)}
                    onClick={() => onHeaderClick(c)}
                  >
                    <span className="th-label">{label(t, c.header)}</span>
                    {c.sortField ? (
                      active ? (
                        prefs.sortDir === "asc" ? (
                          <ArrowUp size={12} data-sort="asc" />
                        ) : (
                          <ArrowDown size={12} data-sort="desc" />
                        )
                      ) : (
                        <ArrowUpDown size={12} className="muted" />
                      )
                    ) : null}
                    <span
                      className="col-resize"
                      data-resize={c.id}
                      onMouseDown={(e) => startResize(e, c)}
                      onClick={(e) => e.stopPropagation()}
                      onDoubleClick={(e) => {
                        e.stopPropagation();
                        update((p) => setColumnWidth(p, c.id, null));
                      }}
                    />
                  </th>
                );
              })}
              <th className="filler" />
            </tr>
          </thead>
          {sorted.length === 0 && !props.loading ? (
            <tbody>
              <tr className="no-matches">
                <td colSpan={span}>{t.noMatches}</td>
              </tr>
            </tbody>
          ) : null}
          {ringPages(firstPage, end, pageRing).map((page) => {
            const start = page * PAGE_ROWS;
            const rows = sorted.slice(start, Math.min(end, start + PAGE_ROWS));
            return (
              <tbody
                key={page % pageRing}
                className="cache-page"
                style={{
                  height: rows.length * ROW_HEIGHT,
                  transform: `translateY(${HEADER_HEIGHT + start * ROW_HEIGHT}px)`,
                }}
              >
                {rows.map((c, i) => (
                  <CacheRow
                    key={i}
                    index={start + i}
                    cache={c}
                    cols={cols}
                    ctx={cellCtx}
                    checked={checkedSet.has(c.gcCode)}
                    selected={props.selectedCode === c.gcCode}
                    flash={flash === c.gcCode}
                    events={rowEvents}
                  />
                ))}
              </tbody>
            );
          })}
        </table>
      </div>
      {props.drawer?.({
        width: detailWidth,
        resizing: liveDetail !== null,
        startResize: startDetailResize,
        resetWidth: () => update((p) => setDetailWidth(p, null)),
      })}
      {menu && menuPos ? (
        <div
          className="column-menu"
          role="menu"
          style={{ left: menuPos.left, top: menuPos.top, width: 250 }}
          onContextMenu={(e) => e.preventDefault()}
        >
          <div className="menu-title">{t.colMenuTitle}</div>
          {prefs.order.map((id, i) => {
            const def = cols.find((c) => c.id === id);
            const visible = def !== undefined;
            return (
              <div className="column-menu-row" key={id} data-menu-col={id}>
                <label>
                  <input
                    type="checkbox"
                    checked={visible}
                    disabled={visible && cols.length <= 1}
                    onChange={() => update((p) => toggleColumn(p, id))}
                  />
                  {label(t, (def ?? visibleColumns({ ...prefs, hidden: [] }).find((c) => c.id === id)!).menu)}
                </label>
                <button
                  type="button"
                  title={t.colMoveLeft}
                  aria-label={t.colMoveLeft}
                  disabled={i === 0}
                  onClick={() => update((p) => moveColumn(p, id, -1))}
                >
                  ‹
                </button>
                <button
                  type="button"
                  title={t.colMoveRight}
                  aria-label={t.colMoveRight}
                  disabled={i === prefs.order.length - 1}
                  onClick={() => update((p) => moveColumn(p, id, 1))}
                >
                  ›
                </button>
              </div>
            );
          })}
          <button
            type="button"
            className="menu-reset"
            onClick={() => {
              update(resetColumns);
              setMenu(null);
            }}
          >
            {t.colMenuResetDefaults}
          </button>
        </div>
      ) : null}
      {ghost ? (
        <div className="drag-ghost" style={{ left: ghost.x, top: ghost.y }}>
          <GripVertical size={12} />{" "}
          {label(t, visibleColumns({ ...prefs, hidden: [] }).find((c) => c.id === ghost.id)!.menu)}
        </div>
      ) : null}
    </div>
  );
}

interface RowEvents {
  onRowClick: (e: React.MouseEvent, code: string) => void;
  onCheckboxClick: (e: React.MouseEvent, code: string) => void;
  onContextMenu: (e: React.MouseEvent, code: string) => void;
}

interface CellContext {
  t: TableTexts;
  language: string;
  copyKey: string | null;
  badge: (type: string) => { label: string; className: string };
  reference: ReferencePoint;
  onCopy: (text: string, key: string) => void;
  onToggleUserFlag: (code: string, flag: boolean) => void;
}

interface CacheRowProps {
  index: number;
  cache: TableCache;
  cols: ColumnDef[];
  ctx: CellContext;
  checked: boolean;
  selected: boolean;
  flash: boolean;
  events: RowEvents;
}

// Rows are grouped in pages of PAGE_ROWS rows, each page a body on a layer of its own, moved to its offset
// by a transform. Pages are keyed by their slot in a ring as long as the window, so when the window moves,
// the page that left it is moved to the other end and refilled: no element is created, removed or moved
// among its siblings, and the pages that stay are not painted again. Eight rows a page let a fast scroll
// (about four rows a frame) refill a page every other frame.
const PAGE_ROWS = 8;

// Pages [firstPage, ceil(end / PAGE_ROWS)) in the order of their ring slots.
function ringPages(firstPage: number, end: number, ring: number): number[] {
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

const CacheRow = memo(function CacheRow({
  index,
  cache: c,
  cols,
  ctx,
  checked,
  selected,
  flash,
  events,
}: CacheRowProps) {
  // A reused row that now shows another cache gives up the focus, so a key press never acts on it.
  const rowRef = useRef<HTMLTableRowElement>(null);
  const shown = useRef(c.gcCode);
  useLayoutEffect(() => {
    if (shown.current === c.gcCode) return;
    shown.current = c.gcCode;
    const active = document.activeElement;
    if (active instanceof HTMLElement && rowRef.current?.contains(active)) active.blur();
  }, [c.gcCode]);
  const cls = [
    selected ? "selected" : "",
    checked ? "checked" : "",
    flash ? "row-flash" : "",
    c.archived ? "row-archived" : !c.available ? "row-disabled" : "",
  ]
    .filter(Boolean)
    .join(" ");
  return (
    <tr
      ref={rowRef}
      data-gc-code={c.gcCode}
      aria-rowindex={index + 2}
      className={cls}
      onClick={(e) => events.onRowClick(e, c.gcCode)}
      onContextMenu={(e) => events.onContextMenu(e, c.gcCode)}
    >
      <td className="check-col" onClick={(e) => events.onCheckboxClick(e, c.gcCode)}>
        <input type="checkbox" checked={checked} readOnly tabIndex={-1} aria-label={c.gcCode} />
      </td>
      {cols.map((col) => (
        <td
          key={col.id}
          data-col={col.id}
          className={col.id === "name" ? "name-cell" : CLIPPED.has(col.id) ? "clip" : undefined}
        >
          {renderCell(c, col.id, ctx)}
        </td>
      ))}
      <td className="filler" />
    </tr>
  );
});

// Columns whose text can be longer than the column: they clip and end in an ellipsis. The others hold
// short values of known width and draw over nothing (each cell paints an opaque background over its
// left neighbour), which spares the renderer a clip per cell.
// The name cell lays out its text and note icon in a row and clips only the text.
const CLIPPED: ReadonlySet<ColumnId> = new Set<ColumnId>([
  "cacheType",
  "container",
  "coords",
  "owner",
  "placedBy",
  "country",
  "state",
  "userData1",
  "userData2",
  "userData3",
  "userData4",
  "personalNote",
]);

function statusOf(c: TableCache, t: TableTexts): { kind: string; label: string } {
  if (c.found) return { kind: "ico ico-found", label: t.statusFound };
  if (c.archived) return { kind: "ico ico-archived", label: t.statusArchived };
  if (c.available) return { kind: "st-dot", label: t.statusActive };
  return { kind: "ico ico-disabled", label: t.statusDisabled };
}

// Every column renders the same elements whatever the cache holds; only texts, classes and titles change,
// so a row refilled with another cache is updated in place.
function renderCell(c: TableCache, id: ColumnId, ctx: CellContext): ReactNode {
  const { t, language, copyKey, reference } = ctx;
  const props = ctx;
  const ref = reference.point;
  const valid = hasValidCoords(c);
  switch (id) {
    case "status": {
      const st = statusOf(c, t);
      return <span className={`st ${st.kind}`} role="img" title={st.label} aria-label={st.label} />;
    }
    case "userFlag":
      return (
        <button
          type="button"
          className={`flag-toggle ${c.userFlag ? "on" : ""}`}
          aria-pressed={c.userFlag}
          title={c.userFlag ? t.userFlagRemoveTooltip : t.userFlagSetTooltip}
          onClick={(e) => {
            e.stopPropagation();
            props.onToggleUserFlag(c.gcCode, !c.userFlag);
          }}
        >
          <span className={`ico ${c.userFlag ? "ico-flag-on" : "ico-flag"}`} aria-hidden="true" />
        </button>
      );
    case "gcCode":
      return <span className="mono">{c.gcCode}</span>;
    case "name":
      return (
        <>
          <Ellipsis text={c.name} />
          {c.personalNote && c.personalNote.trim() !== "" ? (
            <span title={c.personalNote} className="note-icon ico ico-note" aria-hidden="true" />
          ) : null}
        </>
      );
    case "cacheType": {
      const b = props.badge(c.cacheType);
      return (
        <span className={`badge ${b.className}`} title={c.cacheType}>
          {b.label}
        </span>
      );
    }
    case "difficulty":
      return formatRating(c.difficulty);
    case "terrain":
      return formatRating(c.terrain);
    case "container":
      return <Ellipsis text={c.container} />;
    case "waypointCount":
      return (
        <span
          className={c.waypointCount > 0 ? "pill" : "pill none"}
          title={c.waypointCount > 0 ? t.wpTooltip(c.waypointCount) : undefined}
        >
          <span className="ico ico-pin" aria-hidden="true" />
          {c.waypointCount > 0 ? c.waypointCount : "–"}
        </span>
      );
    case "favoritePoints": {
      const none = c.favoritePoints === null || c.favoritePoints === undefined;
      return (
        <span className={none ? "pill none" : "pill"} title={none ? undefined : t.colFavTitle}>
          <span className="ico ico-heart" aria-hidden="true" />
          {none ? "–" : c.favoritePoints}
        </span>
      );
    }
    case "correctedCoords":
      return (
        <span
          className={c.hasCorrectedCoords ? "pill" : "pill none"}
          title={
            !c.hasCorrectedCoords
              ? undefined
              : c.origLat !== null && c.origLon !== null
                ? `${t.colCorrTitle}\n${t.corrCoordsOrigLabel}: ${formatCoordsDdm(c.origLat, c.origLon)}`
                : t.colCorrTitle
          }
        >
          <span className="ico ico-crosshair" aria-hidden="true" />
          {c.hasCorrectedCoords ? null : "–"}
        </span>
      );
    case "recentLogs":
      return <RecentLogsLight cache={c} t={t} />;
    case "distance":
    case "bearing": {
      if (!ref || !valid) return <span title={!ref ? t.colDistanceNoHomeHint : undefined}>–</span>;
      const dist = formatDistance(haversineKm(ref.lat, ref.lon, c.lat, c.lon), language);
      const bearing = formatBearing(initialBearingDeg(ref.lat, ref.lon, c.lat, c.lon), language);
      return id === "distance" ? (
        <span title={`${dist} · ${bearing}`}>{dist}</span>
      ) : (
        <span title={bearing}>{bearing}</span>
      );
    }
    case "elevation": {
      if (typeof c.elevation !== "number" || !Number.isFinite(c.elevation)) return <span>–</span>;
      const text = formatElevation(c.elevation, language);
      return <span title={`${text} ${t.elevationUnitFull}`}>{text}</span>;
    }
    case "coords": {
      if (!valid) return <span>–</span>;
      const text = formatCoordsDdm(c.lat, c.lon);
      const key = `row-${c.gcCode}`;
      return (
        <button
          type="button"
          className="coords-btn mono"
          title={t.copyCoordsTooltip}
          onClick={(e) => {
            e.stopPropagation();
            props.onCopy(text, key);
          }}
        >
          {text} <span className={`ico ${copyKey === key ? "ico-check" : "ico-copy"}`} aria-hidden="true" />
        </button>
      );
    }
    case "lat":
    case "lon":
      return valid ? <span title={c[id].toFixed(6)}>{c[id].toFixed(6)}</span> : <span>–</span>;
    case "owner":
    case "placedBy":
    case "country":
    case "state":
    case "userData1":
    case "userData2":
    case "userData3":
    case "userData4":
    case "personalNote":
      return <Ellipsis text={c[id]} />;
    case "placedDate":
    case "lastFoundDate":
      return c[id] || "–";
    case "foundDate":
    case "importedAt": {
      const v = c[id];
      return <span title={v || undefined}>{v ? (datePrefix(v) ?? v) : "–"}</span>;
    }
    case "logCount":
      return c.logCount > 0 ? String(c.logCount) : "–";
  }
}
