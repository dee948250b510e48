// The main window's dialogs, menus and overlays above the tabs, in groups that each take the parts of the
// shell's state they render.
import type { Dictionary } from "../../lib/i18n";
import { useTransfer, useTransferStore } from "../../lib/transfer";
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

type S = AppShellState;

export function ShellModals({ s }: { s: S }) {
  const { env, toast } = s;
  return (
    <>
      <DatabaseDialogs env={env} db={s.db} />
      <CacheDialogs {...s} />
      <TransferDialogs {...s} />
      <ElevationDialog
        open={s.elevation.open}
        allCaches={env.caches}
        filteredCaches={s.list.filtered}
        selectedGcCodes={s.view.checkedCodes}
        t={env.t}
        onCompleted={(result) => void s.elevation.onUpdated(result)}
        onClose={s.elevation.close}
      />
      <OwnDialogs {...s} />
      {s.macro.uiRequest && <MacroFormDialog request={s.macro.uiRequest} t={env.t} onRespond={s.macro.respond} />}
      {s.rowMenu.at && s.rowMenu.cache && s.tabs.activeTab === "caches" && <RowMenu {...s} />}
      <FilterDialogs
        state={s.filterDialogs}
        caches={env.caches}
        filteredCaches={s.list.filtered}
        isFiltered={s.list.isFiltered}
        searchText={s.view.searchText}
        filter={s.view.filter}
        home={env.home}
        language={env.language}
        t={env.t}
        dbName={env.status.activeName}
        ruleApi={ruleApi}
        onOpenSettings={s.shellDialogs.handlers.openSettings}
        onShowInTable={s.view.showInTable}
      />
      {s.dragOver && <DropOverlay status={env.status} t={env.t} />}
      <Toast toast={toast.toast} onClose={toast.closeToast} closeLabel={env.t.close} />
    </>
  );
}

function DatabaseDialogs({ env, db }: Pick<S, "env" | "db">) {
  return (
    <>
      {db.createDialog && (
        <CreateDatabaseDialog
          state={db.createDialog}
          databasesDir={env.status.databasesDir}
          t={env.t}
          onChange={db.setCreateName}
          onSubmit={db.submitCreate}
          onClose={db.closeCreate}
        />
      )}
      {db.renameDialog && (
        <RenameDatabaseDialog
          state={db.renameDialog}
          t={env.t}
          onChange={db.setRenameName}
          onSubmit={db.submitRename}
          onClose={db.closeRename}
        />
      )}
    </>
  );
}

// The edit, bulk edit and transfer dialogs.
function CacheDialogs({
  env,
  view,
  list,
  scopes,
  editing,
  bulk,
  transferCaches,
}: Pick<S, "env" | "view" | "list" | "scopes" | "editing" | "bulk" | "transferCaches">) {
  const { t, language } = env;
  const { allCodes, filteredCodes } = scopes;
  return (
    <>
      {editing.dialog && (
        <CacheEditDialog
          cache={editing.dialog.cache}
          createMode={editing.dialog.createMode}
          existingGcCodes={allCodes}
          initialTab={editing.dialog.tab}
          lang={language}
          t={t}
          onSave={editing.onSave}
          onWaypointsChanged={editing.onWaypointsChanged}
          onToast={env.showToast}
          onClose={editing.onClose}
        />
      )}
      <BulkEditDialog
        language={language}
        open={bulk.open}
        selectedGcCodes={view.checkedCodes}
        filteredGcCodes={filteredCodes}
        allGcCodes={allCodes}
        isFiltered={list.isFiltered}
        t={t}
        onApply={bulk.onApply}
        onClose={bulk.close}
      />
      <TransferCachesDialog
        language={language}
        open={transferCaches.codes !== null}
        dbStatus={env.status}
        selectedGcCodes={view.checkedCodes}
        filteredGcCodes={filteredCodes}
        allGcCodes={allCodes}
        overrideGcCodes={transferCaches.codes}
        isFiltered={list.isFiltered}
        t={t}
        onTransfer={transferCaches.onTransfer}
        onClose={transferCaches.close}
      />
    </>
  );
}

// The dialogs of the imports and exports: progress, the GPX options, the GC codes, the summary, the pocket
// queries and the profile offer.
function TransferDialogs({
  env,
  scopes,
  fileExports,
  gcCodes,
  pq,
}: Pick<S, "env" | "scopes" | "fileExports" | "gcCodes" | "pq">) {
  const { t, language, status, settings } = env;
  const { exportCaches } = scopes;
  const transfer = useTransferStore();
  const progress = useTransfer((x) => x.progress);
  const report = useTransfer((x) => x.report);
  return (
    <>
      <TransferProgressDialog progress={progress} t={t} />
      <GpxExportDialog
        open={fileExports.gpxDialog.open}
        cacheCount={exportCaches.length}
        waypointCount={exportCaches.reduce((sum, c) => sum + (c.waypointCount ?? 0), 0)}
        defaultBaseName={`${status.activeName || "geocaches"}_export`}
        language={language}
        t={t}
        onConfirm={fileExports.gpxDialog.confirm}
        onClose={fileExports.gpxDialog.close}
      />
      <ImportGcCodesDialog
        open={gcCodes.open}
        dbName={status.activeName}
        existingGcCodes={gcCodes.existingGcCodes}
        t={t}
        onImport={gcCodes.onImport}
        onClose={gcCodes.close}
        projectGcAvailable
      />
      <ImportSummaryDialog report={report} t={t} language={language} onClose={() => transfer.showReport(null)} />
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
    </>
  );
}

// Settings, help, about, the update notice, the tour planner and the mystery tools.
function OwnDialogs({
  env,
  view,
  list,
  shellDialogs,
  settingsStore,
  reloadStatusAndCaches,
}: Pick<S, "env" | "view" | "list" | "shellDialogs" | "settingsStore" | "reloadStatusAndCaches">) {
  const { status, caches } = env;
  const { selectedCode } = view;
  return (
    <ShellDialogs
      state={shellDialogs}
      settings={env.settings}
      lang={env.language}
      t={env.t}
      updateInfo={settingsStore.updateInfo}
      dbName={status.activeName}
      hasActiveDb={status.activePath !== null}
      allCaches={caches}
      filteredCaches={list.filtered}
      checkedCodes={view.checkedCodes}
      selectedCache={selectedCode ? (caches.find((c) => c.gcCode === selectedCode) ?? null) : null}
      home={env.home}
      tourCodes={view.tourCodes}
      onChangeTourCodes={view.setTourCodes}
      onWaypointsChanged={() => void reloadStatusAndCaches()}
      onToast={env.showToast}
      onSettingsChange={settingsStore.handleSettingsChange}
      onClearUpdateInfo={settingsStore.clearUpdateInfo}
    />
  );
}

// The row menu: where and for which cache it opened; its entries come from the action registry.
function RowMenu({ env, view, rowMenu }: Pick<S, "env" | "view" | "rowMenu">) {
  if (!rowMenu.at || !rowMenu.cache) return null;
  return (
    <CacheContextMenu
      t={env.t}
      x={rowMenu.at.x}
      y={rowMenu.at.y}
      cache={rowMenu.cache}
      checkedCodes={view.checkedCodes}
      onClose={rowMenu.close}
    />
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
