// The main window: the top bar over the tabs, and the dialogs above them. The state lives in
// useAppShellState; the tabs in ShellMainArea; the dialogs in ShellModals.
import { TopBar } from "../../features/topbar";
import { ShellMainArea } from "./ShellMainArea";
import { ShellModals } from "./ShellModals";
import { useAppShellState } from "./useAppShellState";

export type { CacheFilter } from "../../features/filters";
export { EMPTY_STATUS } from "./useDatabaseList";

export function AppShell() {
  const s = useAppShellState();
  const {
    statusKnown,
    settings,
    t,
    activeTab,
    statsTabOpen,
    status,
    checkedCodes,
    openMenu,
    setOpenMenu,
    list,
    shellDialogs,
    db,
    mapDetached,
    selectTab,
    closeStatsTab,
    isFiltered,
    io,
    exportCount,
    importActions,
    exportActions,
  } = s;
  return (
    <div className="app-shell" data-shell="main">
      <TopBar
        t={t}
        language={settings.language}
        activeTab={activeTab}
        statsTabOpen={statsTabOpen}
        mapDetached={mapDetached}
        status={status}
        statusKnown={statusKnown}
        filteredCount={list.filtered.length}
        exportCount={exportCount}
        hasSelection={checkedCodes.length > 0}
        isFiltered={isFiltered}
        importing={io.importing}
        exporting={io.exporting}
        openMenu={openMenu}
        onSetOpenMenu={setOpenMenu}
        onSelectTab={selectTab}
        onCloseStatsTab={closeStatsTab}
        onCreateDb={db.onCreateDb}
        onOpenDbDialog={db.onOpenDbDialog}
        onSwitchDb={db.onSwitchDb}
        exportActions={exportActions}
        importActions={importActions}
        onOpenSettings={shellDialogs.handlers.openSettings}
        onOpenHelp={shellDialogs.handlers.openHelp}
        onOpenAbout={shellDialogs.handlers.openAbout}
      />
      <ShellMainArea s={s} />
      <ShellModals s={s} />
    </div>
  );
}
