// The main window: the top bar over the tabs, and the dialogs above them. The state lives in
// useAppShellState; the tabs in ShellMainArea; the dialogs in ShellModals.
import { TransferContext } from "../../lib/transfer";
import { TopBar } from "../../features/topbar";
import { ShellMainArea } from "./ShellMainArea";
import { ShellModals } from "./ShellModals";
import { useAppShellState } from "./useAppShellState";

export type { CacheFilter } from "../../features/filters";
export { EMPTY_STATUS } from "./useDatabaseList";

export function AppShell() {
  const s = useAppShellState();
  const { env, view, menus, db, io, gcCodes, shellDialogs } = s;
  const dialogs = shellDialogs.handlers;
  return (
    <TransferContext.Provider value={s.transfer}>
      <div className="app-shell" data-shell="main">
        <TopBar
          t={env.t}
          language={env.language}
          activeTab={view.activeTab}
          statsTabOpen={view.statsTabOpen}
          mapDetached={s.mapDetached}
          status={env.status}
          statusKnown={env.statusKnown}
          filteredCount={s.list.filtered.length}
          exportCount={s.scopes.exportCaches.length}
          hasSelection={view.checkedCodes.length > 0}
          isFiltered={s.list.isFiltered}
          importing={s.busy.importing}
          exporting={s.busy.exporting}
          openMenu={menus.openMenu}
          onSetOpenMenu={menus.setOpenMenu}
          onSelectTab={view.selectTab}
          onCloseStatsTab={view.closeStatsTab}
          onCreateDb={db.onCreateDb}
          onOpenDbDialog={db.onOpenDbDialog}
          onSwitchDb={db.onSwitchDb}
          exportActions={{
            onExportGpx: io.exports.gpx,
            onExportGgz: io.exports.ggz,
            onExportKml: io.exports.kml,
            onExportGeojson: io.exports.geojson,
            onExportHtmlTour: io.exports.htmlTour,
            onExportCsv: io.exports.csv,
            onExportGarminPoi: io.exports.garminPoi,
            onCopyCodes: io.exports.copyCodes,
          }}
          importActions={{
            onImportGpx: io.imports.gpx,
            onImportFieldNotes: io.imports.fieldNotes,
            onImportGsak: io.imports.gsak,
            onImportGcCodes: () => {
              menus.setOpenMenu(null);
              gcCodes.openDialog();
            },
            onImportMacro: io.imports.macro,
          }}
          onOpenSettings={dialogs.openSettings}
          onOpenHelp={dialogs.openHelp}
          onOpenAbout={dialogs.openAbout}
        />
        <ShellMainArea s={s} />
        <ShellModals s={s} />
      </div>
    </TransferContext.Provider>
  );
}
