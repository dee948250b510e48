// One table row: the check box, a cell per visible column and the filler.
import { memo, useLayoutEffect, useRef } from "react";
import type { CellContext, ColumnDef, TableCache } from "./columnDefs";

export interface RowEvents {
  onRowClick: (e: React.MouseEvent, code: string) => void;
  onCheckboxClick: (e: React.MouseEvent, code: string) => void;
  onContextMenu: (e: React.MouseEvent, code: string) => void;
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

// Rows re-render only when their own cache, state or the cell context change.
export const CacheRow = memo(function CacheRow({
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
        <td key={col.id} data-col={col.id} className={col.cellClass}>
          {col.render(c, ctx)}
        </td>
      ))}
      <td className="filler" />
    </tr>
  );
});
