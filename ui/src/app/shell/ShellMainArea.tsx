// The main window's tabs: the caches tab with its toolbar, the map, the browser panel, and the databases,
// macros and statistics panes (kept mounted once opened).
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

export function ShellMainArea({ s }: { s: AppShellState }) {
  const {
    dialogHandlers,
    settings,
    t,
    showToast,
    activeTab,
    setActiveTab,
    statsTabOpen,
    mounted,
    status,
    caches,
    loading,
    firstRows,
    statusKnown,
    searchText,
    setSearchText,
    filter,
    selectedCode,
    setSelectedCode,
    checkedCodes,
    setCheckedCodes,
    scrollTarget,
    setScrollTarget,
    elevation,
    tableViews,
    home,
    list,
    shellDialogs,
    reloadStatusAndCaches,
    db,
    presets,
    macro,
    openStatsTab,
    showInTable,

    copyKey,
    copyText,
    cacheActions,
    editing,
    isFiltered,
    onTableViewChange,
    io,
    browser,
    importActions,
    onOpenPqImport,
    filteredScope,
    listActions,
    shellMap,
    rowMenu,
    flaggedCount,
    pgcEligible,
    allFilteredChecked,
    openListing,
    overlayOpen,
  } = s;
  const toolbar = (
    <CacheToolbar
      t={t}
      language={settings.language}
      searchText={searchText}
      activeCriteria={list.criteria}
      savedFilters={presets.savedFilters}
      activePresetId={presets.activePresetId}
      totalCount={caches.length}
      filteredCount={list.filtered.length}
      filteredScopeCount={filteredScope.length}
      pgcEligibleCount={pgcEligible}
      checkedCodes={checkedCodes}
      allFilteredChecked={allFilteredChecked}
      flaggedCount={flaggedCount}
      flagFilterActive={filter.userFlag === "flagged"}
      onSearchChange={setSearchText}
      onSelectFilterPreset={listActions.onSelectFilterPreset}
      onResetFilters={listActions.onResetFilters}
      onToggleUserFlagFilter={listActions.onToggleUserFlagFilter}
      onClearAllUserFlags={() => void listActions.onClearAllUserFlags()}
      onDeleteFiltered={() => void listActions.onDeleteFiltered()}
      onOpenStats={openStatsTab}
      onOpenTourPlanner={shellDialogs.handlers.openTourPlanner}
      onOpenMysteryTools={shellDialogs.handlers.openMysteryTools}
      onSelectAllVisible={() =>
        setCheckedCodes((checked) => [...new Set([...checked, ...list.filtered.map((c) => c.gcCode)])])
      }
      onClearSelection={() => setCheckedCodes([])}
      onDeleteSelected={() => void cacheActions.deleteCaches(checkedCodes)}
      onOpenElevation={elevation.show}
      {...dialogHandlers}
      onOpenPqImport={
        onOpenPqImport && (() => (status.activePath ? onOpenPqImport() : showToast("error", t.errNoActiveDb)))
      }
    />
  );

  const pane = (tab: TabId, content: ReactNode) => (
    <div key={tab} className={`tab-keepalive-pane${activeTab === tab ? "" : " is-hidden"}`} data-pane={tab}>
      {content}
    </div>
  );

  return (
    <main className="main-area">
      {activeTab === "caches" && (
        <CacheListView
          statusKnown={statusKnown}
          dbPath={status.activePath}
          dbName={status.activeName}
          toolbar={toolbar}
          allCaches={caches}
          filtered={list.filtered}
          loading={loading}
          firstRows={list.isFiltered ? null : firstRows}
          importing={io.importing}
          reference={list.reference}
          language={settings.language}
          texts={t}
          api={tableApi}
          drawerApi={drawerApi}
          selectedCode={selectedCode}
          onSelect={setSelectedCode}
          checkedCodes={checkedCodes}
          onCheckedCodesChange={setCheckedCodes}
          onToggleUserFlag={cacheActions.toggleUserFlag}
          onDeleteChecked={() => void cacheActions.deleteCaches(checkedCodes)}
          onCopy={copyText}
          copyKey={copyKey}
          badge={cacheTypeBadge}
          viewState={tableViews.current.get(status.activePath) ?? null}
          onViewStateChange={(v) => tableViews.current.set(v.dbPath, v)}
          onTableViewChange={onTableViewChange}
          scrollToCode={scrollTarget}
          onScrollToDone={() => setScrollTarget(null)}
          onNewDb={db.onCreateDb}
          onOpenDb={db.onOpenDbDialog}
          onImportGpx={importActions.onImportGpx}
          onImportGsak={importActions.onImportGsak}
          onEdit={(code, tab) => void editing.onEditCache(code, tab)}
          onShowOnMap={listActions.onShowOnMap}
          onOpenListing={openListing}
          onRowContextMenu={rowMenu.open}
          rowMenuOpen={rowMenu.at !== null}
          onDelete={(code) => void cacheActions.deleteCache(code)}
          onSaveNote={cacheActions.saveNote}
        />
      )}
      {shellMap.view}
      {activeTab === "geocaching" && (
        <OverlayGate shellOpen={overlayOpen}>
          {(anyOverlayOpen) => (
            <BrowserPanel
              overlayOpen={anyOverlayOpen}
              activeDbName={status.activePath ? status.activeName || status.activePath : null}
              tabs={browser.browserTabs}
              activeTabId={browser.activeBrowserTabId}
              quickAddSuccess={browser.browserQuickAddSuccess}
              progress={browser.browserProgress ?? (io.importing ? { stage: "importing", fileName: "" } : null)}
              pgcImportStatus={browser.pgcImportStatus}
              labsImportStatus={browser.labsImportStatus}
              pqImportStatus={browser.pqImportStatus}
              notice={browser.browserNotice}
              t={t}
              onNewTab={browser.handleNewTab}
              onSelectTab={browser.handleSelectTab}
              onCloseTab={browser.handleCloseTab}
              onQuickAdd={() => void browser.handleBrowserQuickAdd()}
              onCancelPgcImport={browser.handleCancelPgcImport}
              onCancelLabsImport={browser.handleCancelLabsImport}
              onCancelPqImport={browser.handleCancelPqImport}
              onDismissNotice={() => browser.setBrowserNotice(null)}
              onErrorNotice={browser.handleErrorNotice}
            />
          )}
        </OverlayGate>
      )}
      {mounted.databases &&
        pane(
          "databases",
          <DatabasesView
            t={t}
            language={settings.language}
            status={status}
            caches={caches}
            importing={io.importing}
            onCreateDb={db.onCreateDb}
            onOpenDb={db.onOpenDbDialog}
            onSwitchDb={db.onSwitchDb}
            onRenameDb={db.onRenameDb}
            onBackupDb={db.onBackupDb}
            onDeleteDb={db.onDeleteDb}
            onRemoveRecent={db.onRemoveRecent}
            onImportGpx={importActions.onImportGpx}
            onImportFieldNotes={importActions.onImportFieldNotes}
            onImportGsak={importActions.onImportGsak}
          />,
        )}
      {mounted.macros &&
        pane(
          "macros",
          <MacrosView
            dbStatus={status}
            statusKnown={statusKnown}
            filteredGcCodes={list.filtered.map((c) => c.gcCode)}
            selectedGcCodes={checkedCodes}
            totalCacheCount={caches.length}
            lang={settings.language}
            t={t}
            isActive={activeTab === "macros"}
            reloadToken={macro.reload.token}
            selectMacroName={macro.reload.name}
            onSelectMacroConsumed={macro.onSelectMacroConsumed}
            onDatabaseMutated={reloadStatusAndCaches}
            onApplyMacroFilter={macro.applyMacroFilter}
            onToast={showToast}
          />,
        )}
      {statsTabOpen &&
        pane(
          "stats",
          <StatsView
            dbStatus={status}
            caches={caches}
            filteredCaches={list.filtered}
            isFiltered={isFiltered}
            labCacheFinds={settings.labCacheFinds}
            homeCoords={home}
            cacherName={settings.cacherName ?? ""}
            lang={settings.language}
            t={t}
            visible={activeTab === "stats"}
            attributeName={statsAttributeName}
            attributeIcon={statsAttributeIcon}
            onShowInTable={showInTable}
            onBackToCaches={() => setActiveTab("caches")}
            onToast={showToast}
          />,
        )}
    </main>
  );
}
