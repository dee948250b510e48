// The main window's dialogs, menus and overlays above the tabs.
import type { Dictionary } from "../../lib/i18n";
import type { DbStatus } from "../../lib/types";
import { CreateDatabaseDialog, RenameDatabaseDialog, Toast, TransferProgressDialog } from "../../features/topbar";
import { ElevationDialog } from "../../features/elevation";
import { CacheContextMenu } from "../../features/cache-toolbar";
import { ImportSummaryDialog } from "../../features/import-summary";
import { GpxExportDialog } from "../../features/gpx-export";
import { CacheEditDialog } from "../../features/cache-edit";
import { BulkEditDialog } from "../../features/bulk-edit";
import { TransferCachesDialog } from "../../features/transfer";
import { MacroFormDialog } from "../../features/macros";
import { ShellDialogs } from "./useShellDialogs";
import { FilterDialogs } from "./useFilterDialogs";
import { ImportGcCodesDialog } from "../../features/gc-code-import";
import { PqHousekeepingDialog, ProfileSyncDialog } from "../../features/pq-housekeeping";
import type { AppShellState } from "./useAppShellState";
import { ruleApi } from "./shellApis";

export function ShellModals({ s }: { s: AppShellState }) {
  const {
    settings,
    updateInfo,
    clearUpdateInfo,
    handleSettingsChange,
    t,
    toast,
    showToast,
    closeToast,
    activeTab,
    status,
    caches,
    searchText,
    filter,
    selectedCode,
    setSelectedCode,
    checkedCodes,
    setCheckedCodes,
    tourCodes,
    setTourCodes,
    elevation,
    home,

    list,
    shellDialogs,
    reloadStatusAndCaches,
    db,
    filterDialogs,
    dragOver,
    macro,
    showInTable,
    copyText,
    cacheActions,
    editing,
    allCodes,
    isFiltered,
    exportCaches,
    io,
    pq,
    bulk,
    filteredCodes,
    onSendCodesToProjectGc,
    listActions,
    rowMenu,
    openListing,
    gcCodes,
    dialogHandlers,
  } = s;
  return (
    <>
      {db.createDialog && (
        <CreateDatabaseDialog
          state={db.createDialog}
          databasesDir={status.databasesDir}
          t={t}
          onChange={db.setCreateName}
          onSubmit={db.submitCreate}
          onClose={db.closeCreate}
        />
      )}
      {db.renameDialog && (
        <RenameDatabaseDialog
          state={db.renameDialog}
          t={t}
          onChange={db.setRenameName}
          onSubmit={db.submitRename}
          onClose={db.closeRename}
        />
      )}
      {editing.dialog && (
        <CacheEditDialog
          cache={editing.dialog.cache}
          createMode={editing.dialog.createMode}
          existingGcCodes={allCodes}
          initialTab={editing.dialog.tab}
          lang={settings.language}
          t={t}
          onSave={editing.onSave}
          onWaypointsChanged={editing.onWaypointsChanged}
          onToast={showToast}
          onClose={editing.onClose}
        />
      )}
      <BulkEditDialog
        language={settings.language}
        open={bulk.bulkOpen}
        selectedGcCodes={checkedCodes}
        filteredGcCodes={filteredCodes}
        allGcCodes={allCodes}
        isFiltered={isFiltered}
        t={t}
        onApply={bulk.onApply}
        onClose={bulk.closeBulkEdit}
      />
      <TransferCachesDialog
        language={settings.language}
        open={bulk.transferCodes !== null}
        dbStatus={status}
        selectedGcCodes={checkedCodes}
        filteredGcCodes={filteredCodes}
        allGcCodes={allCodes}
        overrideGcCodes={bulk.transferCodes}
        isFiltered={isFiltered}
        t={t}
        onTransfer={bulk.onTransfer}
        onClose={bulk.closeTransfer}
      />
      <TransferProgressDialog progress={io.transferProgress} t={t} />
      <GpxExportDialog
        open={io.gpxExportModalOpen}
        cacheCount={exportCaches.length}
        waypointCount={exportCaches.reduce((sum, c) => sum + (c.waypointCount ?? 0), 0)}
        defaultBaseName={`${status.activeName || "geocaches"}_export`}
        language={settings.language}
        t={t}
        onConfirm={(options) => void io.handleConfirmGpxExport(options)}
        onClose={() => io.setGpxExportModalOpen(false)}
      />
      <ImportGcCodesDialog
        open={gcCodes.open}
        dbName={status.activeName}
        existingGcCodes={gcCodes.existingGcCodes}
        t={t}
        onImport={gcCodes.onImport}
        onClose={gcCodes.close}
        projectGcAvailable={onSendCodesToProjectGc !== undefined}
      />
      <ImportSummaryDialog
        report={io.importReport}
        t={t}
        language={settings.language}
        onClose={() => io.setImportReport(null)}
      />
      <PqHousekeepingDialog
        open={pq.pqOpen}
        dbName={status.activeName ?? ""}
        dbStatus={status}
        cacherName={settings.cacherName}
        t={t}
        onStart={pq.onStartPq}
        onClose={pq.closePqImport}
      />
      <ProfileSyncDialog offer={pq.offer} t={t} onApply={pq.onApplyProfile} onDecline={pq.onDeclineProfile} />
      <ElevationDialog
        open={elevation.open}
        allCaches={caches}
        filteredCaches={list.filtered}
        selectedGcCodes={checkedCodes}
        t={t}
        onCompleted={(result) => void elevation.onUpdated(result)}
        onClose={elevation.close}
      />
      <ShellDialogs
        state={shellDialogs}
        settings={settings}
        lang={settings.language}
        t={t}
        updateInfo={updateInfo}
        dbName={status.activeName}
        hasActiveDb={status.activePath !== null}
        allCaches={caches}
        filteredCaches={list.filtered}
        checkedCodes={checkedCodes}
        selectedCache={selectedCode ? (caches.find((c) => c.gcCode === selectedCode) ?? null) : null}
        home={home}
        tourCodes={tourCodes}
        onChangeTourCodes={setTourCodes}
        onWaypointsChanged={() => void reloadStatusAndCaches()}
        onToast={showToast}
        onSettingsChange={handleSettingsChange}
        onClearUpdateInfo={clearUpdateInfo}
      />
      {macro.uiRequest && <MacroFormDialog request={macro.uiRequest} t={t} onRespond={macro.respond} />}
      {rowMenu.at && rowMenu.cache && activeTab === "caches" && (
        <CacheContextMenu
          t={t}
          x={rowMenu.at.x}
          y={rowMenu.at.y}
          cache={rowMenu.cache}
          caches={caches}
          checkedCodes={checkedCodes}
          onClose={rowMenu.close}
          onSelect={setSelectedCode}
          onShowOnMap={listActions.onShowOnMap}
          onRadiusFilterFromCache={listActions.onRadiusFilterFromCache}
          onSetHomeCoords={listActions.onSetHomeCoords}
          onOpenTourPlanner={shellDialogs.handlers.openTourPlanner}
          onToggleUserFlag={cacheActions.toggleUserFlag}
          onBulkSetUserFlag={(codes, flag) => void listActions.onBulkSetUserFlag(codes, flag)}
          onCheckedCodesChange={setCheckedCodes}
          onCopy={copyText}
          onOpenListing={openListing}
          onDeleteCache={(code) => void cacheActions.deleteCache(code)}
          onDeleteCaches={(codes) => void cacheActions.deleteCaches(codes)}
          onEditCache={dialogHandlers.onEditCache}
          onOpenTransferCaches={dialogHandlers.onOpenTransferCaches}
        />
      )}
      <FilterDialogs
        state={filterDialogs}
        caches={caches}
        filteredCaches={list.filtered}
        isFiltered={isFiltered}
        searchText={searchText}
        filter={filter}
        home={home}
        language={settings.language}
        t={t}
        dbName={status.activeName}
        ruleApi={ruleApi}
        onOpenSettings={shellDialogs.handlers.openSettings}
        onShowInTable={showInTable}
      />
      {dragOver && <DropOverlay status={status} t={t} />}
      <Toast toast={toast} onClose={closeToast} closeLabel={t.close} />
    </>
  );
}

// Shown while files are dragged over the window: where a drop would import them.
function DropOverlay({ status, t }: { status: DbStatus; t: Dictionary }) {
  return (
    <div className="drag-drop-overlay">
      <div className={`drag-drop-card${status.activePath ? "" : " disabled"}`}>
        <h2>{t.dropOverlayTitle}</h2>
        <p>{t.dropOverlaySubtitle}</p>
        <p className="drag-drop-target">
          {status.activePath ? t.dropOverlayTargetDb(status.activeName ?? "") : t.dropOverlayNoDb}
        </p>
      </div>
    </div>
  );
}
