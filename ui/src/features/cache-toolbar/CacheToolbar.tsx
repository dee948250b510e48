// The toolbar above the cache table: search, filter, flag quick filter, saved filters, reset, the actions
// and tools menus, the create button and the result counter; below it, while rows are checked, the
// selection bar. The menus' entries and the buttons that open dialogs come from the shell's action
// registry (useActionHost).
import { useEffect, useRef, useState, type ReactNode } from "react";
import { Filter, Flag, Plus, Search, X } from "lucide-react";
import { PopupMenu } from "../../lib/PopupMenu";
import { ActionEntries, useActionHost, type BoundAction } from "../../lib/actions";
import type { CacheToolbarProps } from "./toolbarTypes";
import { formatCount } from "../../lib/format";

export type { CacheToolbarHandlers, CacheToolbarProps, SavedFilterEntry } from "./toolbarTypes";

type ToolbarMenu = "actions" | "tools";

// A toolbar button that runs an action of the registry.
const runProps = (a: BoundAction) => ({ "data-action": a.name, disabled: !a.enabled, onClick: a.run });

export function CacheToolbar(p: CacheToolbarProps) {
  const { t } = p;
  const host = useActionHost();
  const [menu, setMenu] = useState<ToolbarMenu | null>(null);
  const menusRef = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (menu === null) return;
    const down = (e: MouseEvent) => {
      if (!(e.target instanceof Node) || !menusRef.current?.contains(e.target)) setMenu(null);
    };
    const key = (e: KeyboardEvent) => {
      if (e.key === "Escape") setMenu(null);
    };
    window.addEventListener("mousedown", down);
    window.addEventListener("keydown", key);
    return () => {
      window.removeEventListener("mousedown", down);
      window.removeEventListener("keydown", key);
    };
  }, [menu]);
  const close = () => setMenu(null);
  const toggle = (m: ToolbarMenu) => setMenu((open) => (open === m ? null : m));
  const checkedCount = p.checkedCodes.length;
  const presetsEmpty = p.savedFilters.length === 0;

  const menuButton = (id: ToolbarMenu, label: string, entries: ReactNode) => (
    <div className="menu-container toolbar-menu">
      <button
        type="button"
        className={`btn btn-secondary btn-sm${menu === id ? " active" : ""}`}
        data-action={`${id}-menu`}
        aria-expanded={menu === id}
        onClick={() => toggle(id)}
      >
        {label}
      </button>
      {menu === id ? (
        <PopupMenu className="menu toolbar-menu-list" role="menu" data-menu={id} align="start" onClose={close}>
          {entries}
        </PopupMenu>
      ) : null}
    </div>
  );

  return (
    <div className="cache-toolbar-block">
      <div className="cache-toolbar" role="toolbar">
        <div className="toolbar-search">
          <Search size={14} aria-hidden className="toolbar-search-icon" />
          <input
            id="cache-search-input"
            type="text"
            value={p.searchText}
            placeholder={t.searchPlaceholder}
            aria-label={t.searchPlaceholder}
            onChange={(e) => p.onSearchChange(e.target.value)}
          />
          {p.searchText !== "" ? (
            <button
              type="button"
              className="btn-icon toolbar-search-clear"
              data-action="clear-search"
              title={t.clearSearch}
              aria-label={t.clearSearch}
              onClick={() => p.onSearchChange("")}
            >
              <X size={13} />
            </button>
          ) : null}
        </div>
        <button
          type="button"
          className={`btn btn-sm${p.activeCriteria > 0 ? " btn-primary" : " btn-secondary"}`}
          {...runProps(host.action("open-filter"))}
        >
          <Filter size={14} aria-hidden /> {t.filterButton}
          {p.activeCriteria > 0 ? (
            <span className="toolbar-badge" data-badge="criteria">
              {p.activeCriteria}
            </span>
          ) : null}
        </button>
        <button
          type="button"
          className={`btn btn-sm${p.flagFilterActive ? " btn-primary" : " btn-secondary"}`}
          data-action="flag-filter"
          title={t.toolbarUserFlagFilterTitle}
          aria-pressed={p.flagFilterActive}
          onClick={p.onToggleUserFlagFilter}
        >
          <Flag size={14} aria-hidden /> {t.toolbarUserFlagFilter}
          {p.flaggedCount > 0 ? (
            <span className="toolbar-badge" data-badge="flagged">
              {formatCount(p.flaggedCount, p.language)}
            </span>
          ) : null}
        </button>
        <select
          className="toolbar-presets"
          data-action="saved-filters"
          aria-label={t.filterSavedLabel}
          title={t.filterSavedLabel}
          disabled={presetsEmpty}
          value={presetsEmpty ? "" : p.activePresetId}
          onChange={(e) => p.onSelectFilterPreset(e.target.value)}
        >
          {presetsEmpty ? (
            <option value="">{t.filterToolbarNoPresets}</option>
          ) : (
            <>
              <option value="">{p.activePresetId !== "" ? t.filterToolbarNone : t.filterToolbarPlaceholder}</option>
              {p.savedFilters.map((f) => (
                <option key={f.id} value={f.id}>
                  {f.name}
                </option>
              ))}
            </>
          )}
        </select>
        {p.activeCriteria > 0 ? (
          <button
            type="button"
            className="btn btn-secondary btn-sm"
            data-action="reset-filters"
            title={t.mapResetFilters}
            onClick={p.onResetFilters}
          >
            {t.filterResetShort}
          </button>
        ) : null}
        <div className="toolbar-menus" ref={menusRef}>
          {menuButton(
            "actions",
            t.actionsButton,
            <ActionEntries entries={host.menu("toolbar-actions")} language={p.language} onDone={close} />,
          )}
          {menuButton(
            "tools",
            t.toolsButton,
            <ActionEntries entries={host.menu("toolbar-tools")} language={p.language} onDone={close} />,
          )}
        </div>
        <button
          type="button"
          className="btn btn-secondary btn-sm btn-icon-only"
          title={t.createCacheBtnTitle}
          aria-label={t.createCacheBtnTitle}
          {...runProps(host.action("create-cache"))}
        >
          <Plus size={14} />
        </button>
        <span className="toolbar-result-count" data-count="result">
          {p.filteredCount === p.totalCount
            ? t.resultCountAll(p.totalCount)
            : t.resultCountFiltered(p.filteredCount, p.totalCount)}
        </span>
      </div>
      {checkedCount > 0 ? <SelectionBar {...p} /> : null}
    </div>
  );
}

function SelectionBar(p: CacheToolbarProps) {
  const { t } = p;
  const host = useActionHost();
  const n = p.checkedCodes.length;
  const remove = host.action("delete-selected");
  return (
    <div className="selection-bar" data-bar="selection">
      <span className="selection-count">
        <strong>{n}</strong> {n === 1 ? t.selectedOne : t.selectedMany}
      </span>
      {!p.allFilteredChecked && p.filteredCount > 0 ? (
        <button type="button" className="btn-link" data-action="select-all-visible" onClick={p.onSelectAllVisible}>
          {t.selectAllVisible(p.filteredCount)}
        </button>
      ) : null}
      <button type="button" className="btn-link" data-action="clear-selection" onClick={p.onClearSelection}>
        {t.clearSelection}
      </button>
      <span className="selection-bar-actions">
        <button type="button" className="btn btn-secondary btn-sm" {...runProps(host.action("selection-tour"))}>
          {t.selectionTourBtn}
        </button>
        <button type="button" className="btn btn-secondary btn-sm" {...runProps(host.action("selection-transfer"))}>
          {t.selectionTransferBtn}
        </button>
        <button type="button" className="btn btn-danger btn-sm" {...runProps(remove)}>
          {remove.label}
        </button>
      </span>
    </div>
  );
}
