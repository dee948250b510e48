// The database actions of the shell: create, switch, open, rename, back up, delete, remove a recent entry.
import { useCallback, useState } from "react";
import { askBox, errorText, invoke, openFileDialog, saveFileDialog } from "../../lib/bridge";
import type { Dictionary } from "../../lib/i18n";
import { utcDateStamp } from "../../lib/format";
import type { ShowToast } from "../../lib/toast";
import type { CacheRecord, DbStatus } from "../../lib/types";
import type { CreateDialogState, RenameDialogState } from "../../features/topbar";
import type { LoadedList } from "./useDatabaseList";

export const SQLITE_EXTENSIONS = ["db", "sqlite", "sqlite3"];

export function backupFileName(name: string, now: Date = new Date()): string {
  return `${name}_backup_${utcDateStamp(now)}.db`;
}

interface Deps {
  t: Dictionary;
  showToast: ShowToast;
  setStatus: (s: DbStatus) => void;
  setCaches: (c: CacheRecord[]) => void;
  closeMenus: () => void;
  // Loads the status and list of the active database, after `open` when given (see AppShell).
  loadList: (open?: () => Promise<DbStatus>, clearAtOnce?: boolean) => Promise<LoadedList | null>;
  reloadStatusAndCaches: () => Promise<void>;
}

export function useDatabaseActions(deps: Deps) {
  const { t, showToast, setStatus, setCaches, closeMenus, loadList, reloadStatusAndCaches } = deps;
  const [createDialog, setCreateDialog] = useState<CreateDialogState | null>(null);
  const [renameDialog, setRenameDialog] = useState<RenameDialogState | null>(null);

  const onCreateDb = useCallback(() => {
    closeMenus();
    setCreateDialog({ name: "", error: "", busy: false });
  }, [closeMenus]);

  const onSwitchDb = useCallback(
    async (path: string) => {
      closeMenus();
      try {
        // The previous database's rows go at once: the table shows its loading state until the new list.
        const shown = await loadList(() => invoke("open_database", { path }), true);
        if (shown)
          showToast("success", t.toastDbSwitched(shown.status.activeName ?? path, shown.status.cacheCount ?? 0));
      } catch (err) {
        showToast("error", errorText(err));
        // The database that stays open shows its list again.
        void reloadStatusAndCaches();
      }
    },
    [closeMenus, loadList, reloadStatusAndCaches, showToast, t],
  );

  const onOpenDbDialog = useCallback(async () => {
    closeMenus();
    try {
      const path = await openFileDialog({
        title: t.openDbDialogTitle,
        filters: [{ name: t.sqliteFilterName, extensions: SQLITE_EXTENSIONS }],
      });
      if (path) await onSwitchDb(path);
    } catch (err) {
      showToast("error", errorText(err));
    }
  }, [closeMenus, onSwitchDb, showToast, t]);

  const onRenameDb = useCallback((path: string, name: string) => {
    setRenameDialog({ path, currentName: name, name, error: "", busy: false });
  }, []);

  const onBackupDb = useCallback(
    async (path: string, name: string) => {
      try {
        const target = await saveFileDialog({
          title: t.backupDbDialogTitle,
          defaultPath: backupFileName(name),
          filters: [{ name: t.sqliteFilterName, extensions: SQLITE_EXTENSIONS }],
        });
        if (!target) return;
        await invoke("backup_database", { sourcePath: path, targetPath: target });
        showToast("success", t.toastDbBackedUp(name));
      } catch (err) {
        showToast("error", errorText(err));
      }
    },
    [showToast, t],
  );

  const onDeleteDb = useCallback(
    async (path: string, name: string) => {
      try {
        const ok = await askBox(t.confirmDeleteDbMsg(name), {
          title: t.confirmDeleteDbTitle,
          kind: "warning",
          okLabel: t.confirmDeleteDbOk,
          cancelLabel: t.cancel,
        });
        if (!ok) return;
        await loadList(() => invoke("delete_database", { path }));
        showToast("success", t.toastDbDeleted(name));
      } catch (err) {
        showToast("error", errorText(err));
      }
    },
    [loadList, showToast, t],
  );

  const onRemoveRecent = useCallback(
    async (path: string) => {
      try {
        const status = await invoke("remove_recent_database", { path });
        setStatus(status);
        if (!status.activePath) setCaches([]);
      } catch (err) {
        showToast("error", errorText(err));
      }
    },
    [setStatus, setCaches, showToast],
  );

  const submitCreate = useCallback(async () => {
    if (!createDialog) return;
    const name = createDialog.name.trim();
    if (name === "") {
      setCreateDialog({ ...createDialog, error: t.errEnterDbName });
      return;
    }
    setCreateDialog({ ...createDialog, busy: true });
    try {
      const shown = await loadList(() => invoke("create_database", { name }));
      setCreateDialog(null);
      if (shown) showToast("success", t.toastDbCreated(shown.status.activeName ?? name));
    } catch (err) {
      setCreateDialog((d) => (d ? { ...d, busy: false, error: errorText(err) } : d));
    }
  }, [createDialog, loadList, showToast, t]);

  const submitRename = useCallback(async () => {
    if (!renameDialog) return;
    const name = renameDialog.name.trim();
    if (name === "") {
      setRenameDialog({ ...renameDialog, error: t.errEnterDbName });
      return;
    }
    setRenameDialog({ ...renameDialog, busy: true });
    try {
      const status = await invoke("rename_database", { path: renameDialog.path, newName: name });
      setStatus(status);
      setRenameDialog(null);
      showToast("success", t.toastDbRenamed(renameDialog.currentName, name));
    } catch (err) {
      setRenameDialog((d) => (d ? { ...d, busy: false, error: errorText(err) } : d));
    }
  }, [renameDialog, setStatus, showToast, t]);

  return {
    createDialog,
    renameDialog,
    setCreateName: (name: string) => setCreateDialog((d) => (d ? { ...d, name, error: "" } : d)),
    setRenameName: (name: string) => setRenameDialog((d) => (d ? { ...d, name, error: "" } : d)),
    closeCreate: () => setCreateDialog(null),
    closeRename: () => setRenameDialog(null),
    submitCreate,
    submitRename,
    onCreateDb,
    onSwitchDb,
    onOpenDbDialog,
    onRenameDb,
    onBackupDb,
    onDeleteDb,
    onRemoveRecent,
  };
}
