// The cache table: the filtered caches in the chosen sort order, virtualised rows, per-database column
// layout, selection and keys, the column menu, resizing and dragging, and the drawer slot.
import "./cacheTable.css";
import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { ArrowDown, ArrowUp, ArrowUpDown, GripVertical } from "lucide-react";
import { LoadingState } from "../../lib/LoadingState";
import type { ReferencePoint } from "../../lib/geo";
import { CacheRow, type RowEvents } from "./CacheRow";
import { ColumnMenu } from "./ColumnMenu";
import type { CellContext, TableCache } from "./columnDefs";
import {
  COLUMN_BY_ID,
  columnWidth,
  setColumnWidth,
  setDetailWidth,
  toggleSort,
  visibleColumns,
  type ColumnDef,
  type ColumnId,
} from "./columns";
import { ensureRowIconStyles } from "./rowIcons";
import { headerCheckClick, headerCheckState, rangeCheck, toggleChecked, ROW_HEIGHT } from "./selection";
import { prepareSortTexts, sortCaches } from "./sorting";
import { label, type TableTexts } from "./texts";
import { useColumnDrag } from "./useColumnDrag";
import { useMenuClosing, useTableKeys } from "./useTableKeys";
import { useTableLayout, type TableApi, type TableViewState } from "./useTableLayout";
import { HEADER_HEIGHT, PAGE_ROWS, ringPages, useVirtualWindow } from "./useVirtualWindow";

export type { TableApi, TableCache, TableViewState };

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
  // a row menu is open (Escape then closes it instead of clearing the checked rows)
  rowMenuOpen?: boolean;
  scrollToCode?: string | null;
  onScrollToDone?: () => void;
  drawer?: (slot: DrawerSlot) => ReactNode;
  // `rows` are the first part of a list still on its way (in GC code order): shown only when the table
  // sorts by GC code ascending, so they are the first rows of the whole list too.
  partial?: boolean;
}

if (typeof document !== "undefined") ensureRowIconStyles();

const CHECK_COL = 34;

const NO_ROWS: readonly TableCache[] = [];

export function CacheTable(props: CacheTableProps) {
  const { reference, t, api, dbPath, checkedCodes, onCheckedCodesChange } = props;
  const { prefs, loaded, viewRef, writeView, update } = useTableLayout(
    dbPath,
    api,
    props.viewState,
    props.onViewStateChange,
  );
  const firstRowsShown = loaded && prefs.sortField === "gcCode" && prefs.sortDir === "asc";
  const rows = props.partial && !firstRowsShown ? NO_ROWS : props.rows;
  const scrollRef = useRef<HTMLDivElement>(null);
  const areaRef = useRef<HTMLDivElement>(null);
  const [menu, setMenu] = useState<{ x: number; y: number } | null>(null);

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

  const view = useVirtualWindow({
    scrollRef,
    viewRef,
    writeView,
    dbPath,
    viewState: props.viewState,
    rowCount: rows.length,
    sortedCodes,
    loaded,
    loading: props.loading,
    scrollToCode: props.scrollToCode,
    onScrollToDone: props.onScrollToDone,
  });

  useTableKeys(
    checkedCodes,
    sortedCodes,
    onCheckedCodesChange,
    props.onDeleteChecked,
    menu !== null || props.rowMenuOpen === true,
  );
  const closeMenu = useCallback(() => setMenu(null), []);
  useMenuClosing(menu !== null, closeMenu);

  const drag = useColumnDrag(prefs, update, scrollRef, areaRef);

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

  const onHeaderClick = (col: ColumnDef) => {
    if (!col.sortField || drag.clickGuarded()) return;
    const field = col.sortField;
    update((p) => toggleSort(p, field));
  };

  const { liveWidths, ghost } = drag;
  const widthOf = (id: ColumnId) => liveWidths[id] ?? columnWidth(prefs, id);
  const tableWidth = CHECK_COL + cols.reduce((s, c) => s + widthOf(c.id), 0);
  const { firstPage, end, pageRing } = view;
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

  return (
    <div className="cache-table-area" ref={areaRef}>
      <div className="cache-table-scroll" ref={scrollRef} onScroll={view.onScroll}>
        <table
          className="cache-table"
          style={tableStyle}
          aria-rowcount={sorted.length + 1}
          data-sort-field={prefs.sortField}
          data-sort-dir={prefs.sortDir}
          data-partial={props.partial ? "true" : undefined}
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
                    onMouseDown={(e) => drag.startDrag(e, c)}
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
                      onMouseDown={(e) => drag.startResize(e, c)}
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
          {sorted.length === 0 ? (
            <tbody>
              {props.loading ? (
                <tr className="no-matches" data-loading="caches">
                  <td colSpan={span} role="status">
                    <LoadingState text={t.transferStageLoading} />
                  </td>
                </tr>
              ) : (
                <tr className="no-matches">
                  <td colSpan={span}>{t.noMatches}</td>
                </tr>
              )}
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
                    flash={view.flash === c.gcCode}
                    events={rowEvents}
                  />
                ))}
              </tbody>
            );
          })}
        </table>
      </div>
      {props.drawer?.({
        width: drag.detailWidth,
        resizing: drag.detailResizing,
        startResize: drag.startDetailResize,
        resetWidth: () => update((p) => setDetailWidth(p, null)),
      })}
      {menu ? <ColumnMenu at={menu} prefs={prefs} cols={cols} t={t} update={update} onClose={closeMenu} /> : null}
      {ghost ? (
        <div className="drag-ghost" style={{ left: ghost.x, top: ghost.y }}>
          <GripVertical size={12} /> {label(t, COLUMN_BY_ID.get(ghost.id)!.menu)}
        </div>
      ) : null}
    </div>
  );
}
