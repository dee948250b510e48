// The main window's tabs: the caches tab with its toolbar, the map, the browser panel, and the databases,
// macros and statistics panes (kept mounted once opened). Each part takes the groups of the shell's state
// it renders.
import type { ReactNode } from "react";
import { cacheTypeBadge } from "../../lib/cacheTypes";
import type { TabId } from "../../features/topbar";
import { DatabasesView } from "../../features/databases";
import { CacheListView } from "../cache-list";
import { CacheToolbar } from "../../features/cache-toolbar";
import { AttributeIconTile, attributeInfo } from "../../features/cache-detail";
import { StatsView } from "../../features/statistics";
import { MacrosView } from "../../features/macros";
import { BrowserPanel } from "../../features/browser";
import { OverlayGate } from "./overlays";
import type { AppShellState } from "./useAppShellState";
import { drawerApi, tableApi } from "./shellApis";

const statsAttributeName = (id: number, lang: string) => {
  const info = attributeInfo(id);
  return info ? (lang === "en" ? info.en : info.de) : null;
};
const statsAttributeIcon = (id: number, inc: boolean, size: number, title: string) => (
  <AttributeIconTile id={id} inc={inc} size={size} title={title} />
);

type S = AppShellState;

export function ShellMainArea({ s }: { s: S }) {
  const { env, tabs, view } = s;
  const { activeTab } = tabs;
  const pane = (tab: TabId, content: ReactNode) => (
    <div key={tab} className={`tab-keepalive-pane${activeTab === tab ? "" : " is-hidden"}`} data-pane={tab}>
      {content}
    </div>
  );

  return (
    <main className="main-area">
      {activeTab === "caches" && <CachesTab {...s} toolbar={<CachesToolbar {...s} />} />}
      {s.shellMap.view}
      {activeTab === "geocaching" && (
        <BrowserTab env={env} panel={s.browser.panel} importing={s.busy.importing} overlayOpen={s.overlayOpen} />
      )}
      {tabs.mounted.databases &&
        pane("databases", <DatabasesPane env={env} db={s.db} fileImports={s.fileImports} busy={s.busy} />)}
      {tabs.mounted.macros &&
        pane(
          "macros",
          <MacrosPane
            env={env}
            tabs={tabs}
            view={view}
            list={s.list}
            macro={s.macro}
            reload={s.reloadStatusAndCaches}
          />,
        )}
      {tabs.statsTabOpen && pane("stats", <StatsPane env={env} tabs={tabs} view={view} list={s.list} />)}
    </main>
  );
}

function CachesTab(
  p: Pick<
    S,
    | "env"
    | "view"
    | "list"
    | "listLoad"
    | "scopes"
    | "busy"
    | "db"
    | "fileImports"
    | "editing"
    | "listActions"
    | "rowMenu"
    | "cacheActions"
    | "copy"
    | "browser"
  > & { toolbar: ReactNode },
) {
  const { env, view, list, cacheActions, rowMenu } = p;
  const { status, settings, t } = env;
  const { checkedCodes, setCheckedCodes } = view;
  return (
    <CacheListView
      statusKnown={env.statusKnown}
      dbPath={status.activePath}
      dbName={status.activeName}
      toolbar={p.toolbar}
      allCaches={env.caches}
      filtered={list.filtered}
      loading={p.listLoad.loading}
      firstRows={list.isFiltered ? null : p.listLoad.firstRows}
      importing={p.busy.importing}
      reference={list.reference}
      language={settings.language}
      texts={t}
      api={tableApi}
      drawerApi={drawerApi}
      selectedCode={view.selectedCode}
      onSelect={view.setSelectedCode}
      checkedCodes={checkedCodes}
      onCheckedCodesChange={setCheckedCodes}
      onToggleUserFlag={cacheActions.toggleUserFlag}
      onDeleteChecked={() => void cacheActions.deleteCaches(checkedCodes)}
      onCopy={p.copy.copyText}
      copyKey={p.copy.copyKey}
      badge={cacheTypeBadge}
      viewState={view.tableViews.current.get(status.activePath) ?? null}
      onViewStateChange={(v) => view.tableViews.current.set(v.dbPath, v)}
      onTableViewChange={view.onTableViewChange}
      scrollToCode={view.scrollTarget}
      onScrollToDone={() => view.setScrollTarget(null)}
      onNewDb={p.db.onCreateDb}
      onOpenDb={p.db.onOpenDbDialog}
      onImportGpx={p.fileImports.imports.gpx}
      onImportGsak={p.fileImports.imports.gsak}
      onEdit={(code, tab) => void p.editing.onEditCache(code, tab)}
      onShowOnMap={p.listActions.onShowOnMap}
      onOpenListing={(_code, url) => p.browser.handleOpenListing(url)}
      onRowContextMenu={rowMenu.open}
      rowMenuOpen={rowMenu.at !== null}
      onDelete={(code) => void cacheActions.deleteCache(code)}
      onSaveNote={cacheActions.saveNote}
    />
  );
}

// The toolbar: its own controls here; its menus and dialog buttons from the action registry.
function CachesToolbar(p: Pick<S, "env" | "view" | "list" | "scopes" | "presets" | "listActions">) {
  const { env, view, list, scopes, presets, listActions } = p;
  const { setCheckedCodes } = view;
  return (
    <CacheToolbar
      t={env.t}
      language={env.language}
      searchText={view.searchText}
      activeCriteria={list.criteria}
      savedFilters={presets.savedFilters}
      activePresetId={presets.activePresetId}
      totalCount={env.caches.length}
      filteredCount={list.filtered.length}
      checkedCodes={view.checkedCodes}
      allFilteredChecked={scopes.allFilteredChecked}
      flaggedCount={scopes.flaggedCount}
      flagFilterActive={view.filter.userFlag === "flagged"}
      onSearchChange={view.setSearchText}
      onSelectFilterPreset={listActions.onSelectFilterPreset}
      onResetFilters={listActions.onResetFilters}
      onToggleUserFlagFilter={listActions.onToggleUserFlagFilter}
      onSelectAllVisible={() =>
        setCheckedCodes((checked) => [...new Set([...checked, ...list.filtered.map((c) => c.gcCode)])])
      }
      onClearSelection={() => setCheckedCodes([])}
    />
  );
}

function BrowserTab(p: { env: S["env"]; panel: S["browser"]["panel"]; importing: boolean; overlayOpen: boolean }) {
  const { status, t } = p.env;
  const { panel } = p;
  return (
    <OverlayGate shellOpen={p.overlayOpen}>
      {(anyOverlayOpen) => (
        <BrowserPanel
          {...panel}
          overlayOpen={anyOverlayOpen}
          activeDbName={status.activePath ? status.activeName || status.activePath : null}
          progress={panel.progress ?? (p.importing ? { stage: "importing", fileName: "" } : null)}
          t={t}
        />
      )}
    </OverlayGate>
  );
}

function DatabasesPane(p: Pick<S, "env" | "db" | "fileImports" | "busy">) {
  const { env, db } = p;
  const { imports } = p.fileImports;
  return (
    <DatabasesView
      t={env.t}
      language={env.language}
      status={env.status}
      caches={env.caches}
      importing={p.busy.importing}
      onCreateDb={db.onCreateDb}
      onOpenDb={db.onOpenDbDialog}
      onSwitchDb={db.onSwitchDb}
      onRenameDb={db.onRenameDb}
      onBackupDb={db.onBackupDb}
      onDeleteDb={db.onDeleteDb}
      onRemoveRecent={db.onRemoveRecent}
      onImportGpx={imports.gpx}
      onImportFieldNotes={imports.fieldNotes}
      onImportGsak={imports.gsak}
    />
  );
}

function MacrosPane(p: Pick<S, "env" | "tabs" | "view" | "list" | "macro"> & { reload: S["reloadStatusAndCaches"] }) {
  const { env, macro } = p;
  return (
    <MacrosView
      dbStatus={env.status}
      statusKnown={env.statusKnown}
      filteredGcCodes={p.list.filtered.map((c) => c.gcCode)}
      selectedGcCodes={p.view.checkedCodes}
      totalCacheCount={env.caches.length}
      lang={env.language}
      t={env.t}
      isActive={p.tabs.activeTab === "macros"}
      reloadToken={macro.reload.token}
      selectMacroName={macro.reload.name}
      onSelectMacroConsumed={macro.onSelectMacroConsumed}
      onDatabaseMutated={p.reload}
      onApplyMacroFilter={macro.applyMacroFilter}
      onToast={env.showToast}
    />
  );
}

function StatsPane(p: Pick<S, "env" | "tabs" | "view" | "list">) {
  const { env, tabs, view, list } = p;
  const { settings } = env;
  return (
    <StatsView
      dbStatus={env.status}
      caches={env.caches}
      filteredCaches={list.filtered}
      isFiltered={list.isFiltered}
      labCacheFinds={settings.labCacheFinds}
      homeCoords={env.home}
      cacherName={settings.cacherName ?? ""}
      lang={env.language}
      t={env.t}
      visible={tabs.activeTab === "stats"}
      attributeName={statsAttributeName}
      attributeIcon={statsAttributeIcon}
      onShowInTable={view.showInTable}
      onBackToCaches={() => tabs.setActiveTab("caches")}
      onToast={env.showToast}
    />
  );
}
