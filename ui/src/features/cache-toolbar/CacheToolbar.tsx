// The toolbar above the cache table: search, filter, flag quick filter, saved filters, reset, the actions
// and tools menus, the create button and the result counter; below it, while rows are checked, the
// selection bar. An entry whose handler is not given stays visible and disabled.
import { useEffect, useRef, useState, type ReactNode } from "react";
import { Filter, Flag, Plus, Search, X } from "lucide-react";
import type { Dictionary } from "../../lib/i18n";
import { PopupMenu } from "../../lib/PopupMenu";
import { formatCount } from "../../lib/format";
import type { Language } from "../../lib/types";

export interface SavedFilterEntry {
  id: string;
  name: string;
}

export interface CacheToolbarHandlers {
  onSearchChange: (text: string) => void;
  onSelectFilterPreset: (id: string) => void;
  onResetFilters: () => void;
  onToggleUserFlagFilter: () => void;
  onClearAllUserFlags: () => void;
  onDeleteFiltered: () => void;
  onOpenStats: () => void;
  onOpenTourPlanner: (codes?: string[]) => void;
  onOpenMysteryTools: () => void;
  onSelectAllVisible: () => void;
  onClearSelection: () => void;
  onDeleteSelected: () => void;
  onOpenFilter?: () => void;
  onCreateCache?: () => void;
  onOpenBulkEdit?: () => void;
  onOpenTransferCaches?: (codes?: string[]) => void;
  onOpenElevation?: () => void;
  onOpenPqImport?: () => void;
  onStartLabsImport?: () => void;
  onSendToProjectGc?: () => void;
  onOpenHealthCheck?: () => void;
}

export interface CacheToolbarProps extends CacheToolbarHandlers {
  t: Dictionary;
  language: Language;
  searchText: string;
  activeCriteria: number;
  savedFilters: readonly SavedFilterEntry[];
  activePresetId: string;
  totalCount: number;
  filteredCount: number;
  // the filtered caches an action may touch (none while a rule set is checked or has failed)
  filteredScopeCount: number;
  pgcEligibleCount: number;
  checkedCodes: readonly string[];
  allFilteredChecked: boolean;
  flaggedCount: number;
  flagFilterActive: boolean;
}

type ToolbarMenu = "actions" | "tools";

function MenuEntry(props: {
  action: string;
  label: string;
  badge?: number;
  language: Language;
  title?: string;
  danger?: boolean;
  disabled?: boolean;
  onPick?: () => void;
  close: () => void;
  className?: string;
}) {
  const { onPick } = props;
  const disabled = props.disabled === true || onPick === undefined;
  return (
    <button
      type="button"
      role="menuitem"
      className={`menu-item${props.danger ? " menu-item-danger" : ""}${props.className ? ` ${props.className}` : ""}`}
      data-action={props.action}
      title={props.title}
      disabled={disabled}
      onClick={() => {
        props.close();
        onPick?.();
      }}
    >
      <span className="menu-item-label">{props.label}</span>
      {props.badge !== undefined && props.badge > 0 ? (
        <span className="menu-count">{formatCount(props.badge, props.language)}</span>
      ) : null}
    </button>
  );
}

export function CacheToolbar(p: CacheToolbarProps) {
  const { t } = p;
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
  const noCaches = p.totalCount === 0;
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
          data-action="open-filter"
          disabled={p.onOpenFilter === undefined}
          onClick={p.onOpenFilter}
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
            <>
              <MenuEntry
                language={p.language}
                action="bulk-edit"
                label={t.toolsBulkEdit}
                disabled={noCaches}
                onPick={p.onOpenBulkEdit}
                close={close}
              />
              <MenuEntry
                language={p.language}
                action="transfer-caches"
                label={t.toolsTransferCaches}
                disabled={noCaches}
                onPick={p.onOpenTransferCaches && (() => p.onOpenTransferCaches?.())}
                close={close}
              />
              <MenuEntry
                language={p.language}
                action="fetch-elevation"
                className="tools-fetch-elevation"
                label={t.toolsFetchElevation}
                disabled={noCaches}
                onPick={p.onOpenElevation}
                close={close}
              />
              <div className="menu-divider" />
              <MenuEntry
                language={p.language}
                action="pq-housekeeping"
                label={t.toolsPqHousekeeping}
                onPick={p.onOpenPqImport}
                close={close}
              />
              <MenuEntry
                language={p.language}
                action="load-labs"
                label={t.toolsLoadFoundLabs}
                onPick={p.onStartLabsImport}
                close={close}
              />
              <MenuEntry
                language={p.language}
                action="project-gc-list"
                label={t.toolsProjectGcImport}
                badge={p.pgcEligibleCount}
                title={checkedCount > 0 ? t.toolsProjectGcSelectionTitle(p.pgcEligibleCount) : undefined}
                disabled={p.pgcEligibleCount === 0}
                onPick={p.onSendToProjectGc}
                close={close}
              />
              <div className="menu-divider" />
              <MenuEntry
                language={p.language}
                action="clear-user-flags"
                label={t.actionsClearAllUserFlags}
                badge={p.flaggedCount}
                disabled={p.flaggedCount === 0}
                onPick={p.onClearAllUserFlags}
                close={close}
              />
              <MenuEntry
                language={p.language}
                action="delete-filtered"
                label={t.toolsDeleteFiltered}
                badge={p.filteredScopeCount}
                danger
                disabled={p.filteredScopeCount === 0}
                onPick={p.onDeleteFiltered}
                close={close}
              />
            </>,
          )}
          {menuButton(
            "tools",
            t.toolsButton,
            <>
              <MenuEntry
                language={p.language}
                action="found-stats"
                label={t.toolsFoundStats}
                disabled={noCaches}
                onPick={p.onOpenStats}
                close={close}
              />
              <MenuEntry
                language={p.language}
                action="db-health"
                label={t.toolsDbHealth}
                disabled={noCaches}
                onPick={p.onOpenHealthCheck}
                close={close}
              />
              <div className="menu-divider" />
              <MenuEntry
                language={p.language}
                action="mystery"
                label={t.toolsMysteryCalc}
                onPick={p.onOpenMysteryTools}
                close={close}
              />
              <MenuEntry
                language={p.language}
                action="tour-planner"
                label={t.toolsTourPlanner}
                disabled={noCaches}
                onPick={() => p.onOpenTourPlanner(checkedCount > 0 ? [...p.checkedCodes] : [])}
                close={close}
              />
            </>,
          )}
        </div>
        <button
          type="button"
          className="btn btn-secondary btn-sm btn-icon-only"
          data-action="create-cache"
          title={t.createCacheBtnTitle}
          aria-label={t.createCacheBtnTitle}
          disabled={p.onCreateCache === undefined}
          onClick={p.onCreateCache}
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
  const n = p.checkedCodes.length;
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
        <button
          type="button"
          className="btn btn-secondary btn-sm"
          data-action="selection-tour"
          onClick={() => p.onOpenTourPlanner([...p.checkedCodes])}
        >
          {t.selectionTourBtn}
        </button>
        <button
          type="button"
          className="btn btn-secondary btn-sm"
          data-action="selection-transfer"
          disabled={p.onOpenTransferCaches === undefined}
          onClick={() => p.onOpenTransferCaches?.([...p.checkedCodes])}
        >
          {t.selectionTransferBtn}
        </button>
        <button
          type="button"
          className="btn btn-danger btn-sm"
          data-action="delete-selected"
          onClick={p.onDeleteSelected}
        >
          {n === 1 ? t.deleteSelectedOne : t.deleteSelectedMany(n)}
        </button>
      </span>
    </div>
  );
}
