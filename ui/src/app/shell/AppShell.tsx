// The main window: the top bar over the tabs, and the dialogs above them. The state lives in
// useAppShellState; the tabs in ShellMainArea; the dialogs in ShellModals.
import { ActionHostContext } from "../../lib/actions";
import { TransferContext } from "../../lib/transfer";
import { TopBar } from "../../features/topbar";
import { ShellMainArea } from "./ShellMainArea";
import { ShellModals } from "./ShellModals";
import { useAppShellState } from "./useAppShellState";
import { useActionHostFor, useShellKeys } from "./shellActions";

export type { CacheFilter } from "../../features/filters";
export { EMPTY_STATUS } from "./useDatabaseList";

export function AppShell() {
  const s = useAppShellState();
  const host = useActionHostFor(s);
  useShellKeys(s);
  const { env, tabs, view, menus, db, shellDialogs } = s;
  const dialogs = shellDialogs.handlers;
  return (
    <ActionHostContext.Provider value={host}>
      <TransferContext.Provider value={s.transfer}>
        <div className="app-shell" data-shell="main">
          <TopBar
            t={env.t}
            language={env.language}
            activeTab={tabs.activeTab}
            statsTabOpen={tabs.statsTabOpen}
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
            onSelectTab={tabs.selectTab}
            onCloseStatsTab={tabs.closeStatsTab}
            onCreateDb={db.onCreateDb}
            onOpenDbDialog={db.onOpenDbDialog}
            onSwitchDb={db.onSwitchDb}
            onOpenSettings={dialogs.openSettings}
            onOpenHelp={dialogs.openHelp}
            onOpenAbout={dialogs.openAbout}
          />
          <ShellMainArea s={s} />
          <ShellModals s={s} />
        </div>
      </TransferContext.Provider>
    </ActionHostContext.Provider>
  );
}
