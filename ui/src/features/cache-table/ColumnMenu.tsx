// The column menu: show, hide and move columns, and reset the layout.
import { COLUMN_BY_ID, moveColumn, resetColumns, toggleColumn, type ColumnDef, type TableColumnPrefs } from "./columns";
import { label, type TableTexts } from "./texts";
import { PopupMenu } from "../../lib/PopupMenu";

interface ColumnMenuProps {
  at: { x: number; y: number };
  prefs: TableColumnPrefs;
  cols: readonly ColumnDef[];
  t: TableTexts;
  update: (fn: (p: TableColumnPrefs) => TableColumnPrefs) => void;
  onClose: () => void;
}

export function ColumnMenu({ at, prefs, cols, t, update, onClose }: ColumnMenuProps) {
  return (
    <PopupMenu
      className="column-menu"
      role="menu"
      at={at}
      onClose={onClose}
      style={{ width: 250 }}
      onContextMenu={(e) => e.preventDefault()}
    >
      <div className="menu-title">{t.colMenuTitle}</div>
      {prefs.order.map((id, i) => {
        const visible = cols.some((c) => c.id === id);
        return (
          <div className="column-menu-row" key={id} data-menu-col={id}>
            <label>
              <input
                type="checkbox"
                checked={visible}
                disabled={visible && cols.length <= 1}
                onChange={() => update((p) => toggleColumn(p, id))}
              />
              {label(t, COLUMN_BY_ID.get(id)!.menu)}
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
          onClose();
        }}
      >
        {t.colMenuResetDefaults}
      </button>
    </PopupMenu>
  );
}
