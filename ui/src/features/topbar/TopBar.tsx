import { useEffect, useRef, type ReactNode } from "react";
import {
  Check,
  ChevronDown,
  Database,
  Download,
  ExternalLink,
  HelpCircle,
  Info,
  Loader2,
  MoreHorizontal,
  Plus,
  Settings,
  Upload,
  X,
} from "lucide-react";
import { formatCount } from "../../lib/format";
import { useTrailingOverflow } from "./useTrailingOverflow";
import { PopupMenu } from "../../lib/PopupMenu";
import { ActionEntries, useActionHost } from "../../lib/actions";
import type { MenuId, TabId, TopBarProps } from "./topBarTypes";

export type { MenuId, TabId, TopBarProps } from "./topBarTypes";

// Closes the menu when the mouse is pressed outside its container.
function MenuContainer({
  open,
  onClose,
  className,
  children,
}: {
  open: boolean;
  onClose: () => void;
  className: string;
  children: ReactNode;
}) {
  const ref = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!open) return;
    const onDown = (e: MouseEvent) => {
      if (ref.current && !ref.current.contains(e.target as Node)) onClose();
    };
    document.addEventListener("mousedown", onDown);
    return () => document.removeEventListener("mousedown", onDown);
  }, [open, onClose]);
  return (
    <div ref={ref} className={`menu-container ${className}`}>
      {children}
    </div>
  );
}

function MenuItem(props: {
  label: string;
  onClick: () => void;
  disabled?: boolean;
  title?: string;
  extra?: ReactNode;
  className?: string;
}) {
  return (
    <button
      type="button"
      role="menuitem"
      className={`menu-item${props.className ? ` ${props.className}` : ""}`}
      disabled={props.disabled}
      title={props.title}
      onClick={props.onClick}
    >
      <span className="menu-item-label">{props.label}</span>
      {props.extra}
    </button>
  );
}

export function TopBar(p: TopBarProps) {
  const { t, status } = p;
  const host = useActionHost();
  const lang = p.language;
  const known = p.statusKnown !== false;
  const loadingText = `${t.transferStageLoading}…`;
  const toggle = (menu: MenuId) => p.onSetOpenMenu(p.openMenu === menu ? null : menu);
  const closeMenu = (menu: MenuId) => () => {
    if (p.openMenu === menu) p.onSetOpenMenu(null);
  };
  const hasDb = status.activePath !== null;
  const exportDisabled = !hasDb || p.exportCount === 0 || p.exporting;
  const exportTitle =
    !hasDb || p.exportCount === 0
      ? t.exportDisabledTitle
      : p.hasSelection
        ? t.exportBtnSelectionTitle(p.exportCount)
        : t.exportBtnTitle;
  const activeLower = status.activePath?.toLowerCase() ?? null;
  const run = (fn: () => void) => () => {
    p.onSetOpenMenu(null);
    fn();
  };

  // Settings, help and about: icon buttons, or entries of the overflow menu when the bar has no room.
  const bar = useRef<HTMLElement>(null);
  const collapsed = useTrailingOverflow(bar);
  const trailing = [
    { label: t.settingsTooltip, onClick: p.onOpenSettings, icon: <Settings size={18} aria-hidden /> },
    { label: t.helpTooltip, onClick: p.onOpenHelp, icon: <HelpCircle size={18} aria-hidden /> },
    { label: t.aboutTooltip, onClick: p.onOpenAbout, icon: <Info size={18} aria-hidden /> },
  ];
  const tabButton = (tab: TabId, label: string, extra?: ReactNode, title?: string) => (
    <button
      key={tab}
      type="button"
      className={`tab-btn${p.activeTab === tab ? " active" : ""}`}
      data-tab={tab}
      title={title}
      aria-current={p.activeTab === tab ? "page" : undefined}
      onClick={() => p.onSelectTab(tab)}
    >
      <span>{label}</span>
      {extra}
    </button>
  );

  return (
    <header className="top-bar" ref={bar}>
      <nav className="tab-strip" aria-label={t.navLabel}>
        {tabButton(
          "caches",
          t.tabCaches,
          <span className="tab-count">{known ? formatCount(status.cacheCount ?? 0, lang) : "…"}</span>,
        )}
        {tabButton(
          "map",
          t.tabMap,
          p.mapDetached ? (
            <ExternalLink size={12} className="tab-detached-mark" aria-hidden />
          ) : (
            // The count's room is kept while no filter is on (as wide as the whole count, which it never
            // exceeds), so the tabs after it stay where they are when a filter comes or goes.
            <span className="tab-count-room">
              {p.isFiltered && <span className="tab-count">{formatCount(p.filteredCount, lang)}</span>}
              <span className="tab-count-sizer" aria-hidden>
                {formatCount(Math.max(status.cacheCount ?? 0, p.filteredCount), lang)}
              </span>
            </span>
          ),
          p.mapDetached ? t.mapDetachedBadgeTitle : undefined,
        )}
        {tabButton("databases", t.tabDatabases)}
        {tabButton("geocaching", t.tabGeocaching)}
        {tabButton("macros", t.tabMacros)}
        {p.statsTabOpen && (
          <span className={`tab-with-close${p.activeTab === "stats" ? " active" : ""}`}>
            {tabButton("stats", t.tabStats)}
            <button
              type="button"
              className="tab-close"
              title={t.tabStatsCloseTitle}
              aria-label={t.tabStatsCloseTitle}
              onClick={(e) => {
                e.stopPropagation();
                p.onCloseStatsTab();
              }}
            >
              <X size={12} aria-hidden />
            </button>
          </span>
        )}
      </nav>
      <div className="top-actions">
        <MenuContainer open={p.openMenu === "db"} onClose={closeMenu("db")} className="db-switcher">
          <button
            type="button"
            className="btn btn-secondary db-switcher-btn"
            title={status.activePath ?? t.dbSwitcherTitle}
            aria-haspopup="menu"
            aria-expanded={p.openMenu === "db"}
            onClick={() => toggle("db")}
          >
            {known ? <Database size={16} aria-hidden /> : <Loader2 size={16} className="spin" aria-hidden />}
            <span className="db-switcher-name" data-loading={known ? undefined : "true"}>
              {known ? (status.activeName ?? t.noDbSelected) : loadingText}
            </span>
            <ChevronDown size={14} aria-hidden />
          </button>
          {p.openMenu === "db" && (
            <PopupMenu className="menu db-menu" role="menu" onClose={closeMenu("db")}>
              <MenuItem label={t.newDbMenu} onClick={p.onCreateDb} extra={<Plus size={14} aria-hidden />} />
              <MenuItem label={t.openExternalMenu} onClick={p.onOpenDbDialog} />
              {status.recentDatabases.length > 0 && (
                <>
                  <div className="menu-divider" role="separator" />
                  <div className="menu-heading">{t.recentSection}</div>
                  {status.recentDatabases.map((db) => {
                    const active = db.path.toLowerCase() === activeLower;
                    return (
                      <button
                        key={db.path}
                        type="button"
                        role="menuitem"
                        className={`menu-item recent-db${active ? " active" : ""}`}
                        title={db.path}
                        disabled={!db.exists}
                        onClick={() => p.onSwitchDb(db.path)}
                      >
                        <span className="recent-db-text">
                          <span className="recent-db-name">{db.name}</span>
                          <span className="recent-db-path">{db.path}</span>
                        </span>
                        {active && <Check size={14} aria-hidden />}
                      </button>
                    );
                  })}
                </>
              )}
            </PopupMenu>
          )}
        </MenuContainer>

        <MenuContainer open={p.openMenu === "export"} onClose={closeMenu("export")} className="export-menu-wrap">
          <button
            type="button"
            className="btn btn-secondary export-btn"
            disabled={exportDisabled}
            title={exportTitle}
            aria-haspopup="menu"
            aria-expanded={p.openMenu === "export"}
            onClick={() => toggle("export")}
          >
            <Upload size={16} aria-hidden />
            <span>{p.exporting ? t.exportingShort : t.exportBtn}</span>
            <ChevronDown size={14} aria-hidden />
          </button>
          {p.openMenu === "export" && (
            <PopupMenu className="menu export-menu" role="menu" onClose={closeMenu("export")}>
              {p.hasSelection && (
                <>
                  <div className="menu-heading">{t.exportMenuSelectionScope(p.exportCount)}</div>
                  <div className="menu-divider" role="separator" />
                </>
              )}
              <ActionEntries entries={host.menu("export")} language={lang} onDone={closeMenu("export")} />
            </PopupMenu>
          )}
        </MenuContainer>

        <MenuContainer open={p.openMenu === "import"} onClose={closeMenu("import")} className="import-menu-wrap">
          <button
            type="button"
            className="btn btn-secondary import-btn"
            disabled={p.importing}
            title={t.gpxImportBtnTitle}
            aria-haspopup="menu"
            aria-expanded={p.openMenu === "import"}
            onClick={() => toggle("import")}
          >
            <Download size={16} aria-hidden />
            <span>{p.importing ? t.gpxImportingShort : t.gpxImportBtn}</span>
            <ChevronDown size={14} aria-hidden />
          </button>
          {p.openMenu === "import" && (
            <PopupMenu className="menu import-menu" role="menu" onClose={closeMenu("import")}>
              <ActionEntries entries={host.menu("import")} language={lang} onDone={closeMenu("import")} />
            </PopupMenu>
          )}
        </MenuContainer>

        {collapsed ? (
          <MenuContainer open={p.openMenu === "more"} onClose={closeMenu("more")} className="top-more">
            <button
              type="button"
              className="icon-btn"
              title={t.topBarMoreActions}
              aria-label={t.topBarMoreActions}
              aria-haspopup="menu"
              aria-expanded={p.openMenu === "more"}
              onClick={() => toggle("more")}
            >
              <MoreHorizontal size={18} aria-hidden />
            </button>
            {p.openMenu === "more" && (
              <PopupMenu
                className="menu more-menu"
                role="menu"
                aria-label={t.topBarMoreActions}
                onClose={closeMenu("more")}
              >
                {trailing.map(({ label, onClick, icon }) => (
                  <MenuItem key={label} label={label} onClick={run(onClick)} extra={icon} />
                ))}
              </PopupMenu>
            )}
          </MenuContainer>
        ) : (
          <div className="top-trailing">
            {trailing.map(({ label, onClick, icon }) => (
              <button key={label} type="button" className="icon-btn" title={label} aria-label={label} onClick={onClick}>
                {icon}
              </button>
            ))}
          </div>
        )}
      </div>
    </header>
  );
}
