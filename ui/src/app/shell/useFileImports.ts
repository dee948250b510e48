// The page's file imports: the native dialogs, the import commands with the modal progress, dropped files
// (caches first, then what updates them; macro files to the macros), the reload and the import summary.
import { useCallback, useLayoutEffect, useMemo, useRef } from "react";
import { errorText, invoke, openFilesDialog, openFileDialog } from "../../lib/bridge";
import type { FileFilter } from "../../lib/bridge";
import type { Dictionary } from "../../lib/i18n";
import type { ShowToast } from "../../lib/toast";
import type { TransferStore } from "../../lib/transfer";
import type { DbStatus, ImportReport } from "../../lib/types";
import { initialImportProgress, MACRO_EXTENSION, routeDrops } from "./transferRules";

export interface FileImportInputs {
  dbStatus: DbStatus;
  t: Dictionary;
  transfer: TransferStore;
  // Reloads the status and the list (only the latest reload's answers are shown); throws on failure.
  reloadList: () => Promise<unknown>;
  onSwitchToCachesTab: () => void;
  onMacroImported: (name: string) => void;
  onCloseMenus: () => void;
  showToast: ShowToast;
}

export function useFileImports(inputs: FileImportInputs) {
  // The latest inputs, read by the long-running flows when they need them.
  const inRef = useRef(inputs);
  useLayoutEffect(() => {
    inRef.current = inputs;
  });
  type CacheImport =
    | { source: "gpx"; paths: string[] }
    | { source: "fieldNotes"; paths: string[] }
    | { source: "gsak"; paths: [string] }
    | { source: "projectGcCsv"; paths: [string] };

  const runImport = useCallback(async (job: CacheImport) => {
    if (job.paths.length === 0) return;
    const { showToast, transfer } = inRef.current;
    transfer.begin("import", initialImportProgress(job.source, job.paths));
    try {
      let report: ImportReport;
      if (job.source === "gpx") {
        report = { source: "gpx", summary: await invoke("import_gpx_files", { paths: job.paths }) };
      } else if (job.source === "fieldNotes") {
        report = { source: "fieldNotes", summary: await invoke("import_field_notes", { paths: job.paths }) };
      } else if (job.source === "gsak") {
        report = { source: "gsak", summary: await invoke("import_gsak_database", { path: job.paths[0] }) };
      } else {
        report = { source: "projectGcCsv", summary: await invoke("import_project_gc_csv", { path: job.paths[0] }) };
      }
      await inRef.current.reloadList();
      inRef.current.onSwitchToCachesTab();
      transfer.showReport(report);
    } catch (err) {
      showToast("error", errorText(err));
    } finally {
      transfer.end("import");
    }
  }, []);

  const importMacros = useCallback(async (paths: string[]) => {
    const { showToast, t, onMacroImported } = inRef.current;
    try {
      const stored = await invoke("import_macro_files", { paths });
      const first = stored[0];
      if (!first) return;
      onMacroImported(first.name);
      showToast(
        "success",
        stored.length === 1 ? t.macroImportedSingleToast(first.name) : t.macroImportedMultiToast(stored.length),
      );
    } catch (err) {
      showToast("error", errorText(err));
    }
  }, []);

  // Closes the menus; without a database says so; else the dialog's paths (empty when cancelled or failed).
  const pickImportFiles = useCallback(
    async (title: string, filters: FileFilter[], multiple: boolean): Promise<string[]> => {
      const { onCloseMenus, dbStatus, showToast, t } = inRef.current;
      onCloseMenus();
      if (!dbStatus.activePath) {
        showToast("error", t.errNoActiveDb);
        return [];
      }
      try {
        if (multiple) return await openFilesDialog({ title, filters });
        const one = await openFileDialog({ title, filters });
        return one ? [one] : [];
      } catch (err) {
        showToast("error", errorText(err));
        return [];
      }
    },
    [],
  );

  const handleImportGpx = useCallback(async () => {
    const { t } = inRef.current;
    const paths = await pickImportFiles(
      t.gpxDialogTitle,
      [
        { name: t.gpxZipFilterName, extensions: ["gpx", "zip"] },
        { name: t.gpxFilterName, extensions: ["gpx"] },
        { name: t.zipFilterName, extensions: ["zip"] },
      ],
      true,
    );
    await runImport({ source: "gpx", paths });
  }, [pickImportFiles, runImport]);

  const handleImportFieldNotes = useCallback(async () => {
    const { t } = inRef.current;
    const paths = await pickImportFiles(
      t.fieldNotesDialogTitle,
      [{ name: t.fieldNotesFilterName, extensions: ["txt", "log"] }],
      true,
    );
    await runImport({ source: "fieldNotes", paths });
  }, [pickImportFiles, runImport]);

  const handleImportGsak = useCallback(async () => {
    const { t } = inRef.current;
    const paths = await pickImportFiles(
      t.gsakDialogTitle,
      [{ name: t.gsakFilterName, extensions: ["db3", "sqlite", "db"] }],
      false,
    );
    if (paths[0]) await runImport({ source: "gsak", paths: [paths[0]] });
  }, [pickImportFiles, runImport]);

  const handleImportMacro = useCallback(async () => {
    const { t, onCloseMenus, showToast } = inRef.current;
    onCloseMenus();
    let paths: string[];
    try {
      paths = await openFilesDialog({
        title: t.macroImportDialogTitle,
        filters: [{ name: t.macroFilterName, extensions: [MACRO_EXTENSION] }],
      });
    } catch (err) {
      showToast("error", errorText(err));
      return;
    }
    if (paths.length > 0) await importMacros(paths);
  }, [importMacros]);

  const handleDroppedFiles = useCallback(
    async (paths: string[]) => {
      const busy = inRef.current.transfer.get();
      if (paths.length === 0 || busy.importing || busy.exporting) return;
      const { onCloseMenus, showToast, t } = inRef.current;
      onCloseMenus();
      const routes = routeDrops(paths);
      const { gpx, fieldNotes, gsak, projectGcCsv, macros } = routes;
      const caches = gpx.length + fieldNotes.length + gsak.length + projectGcCsv.length;
      if (caches + macros.length === 0) {
        showToast("error", t.dropUnsupportedFiles(routes.unsupported || paths.length));
        return;
      }
      if (macros.length > 0) await importMacros(macros);
      if (caches === 0) return;
      if (!inRef.current.dbStatus.activePath) {
        showToast("error", inRef.current.t.errNoActiveDb);
        return;
      }
      // Caches first, then what updates them: Project-GC lists, then the finds of field notes.
      await runImport({ source: "gpx", paths: gpx });
      for (const path of gsak) await runImport({ source: "gsak", paths: [path] });
      for (const path of projectGcCsv) await runImport({ source: "projectGcCsv", paths: [path] });
      await runImport({ source: "fieldNotes", paths: fieldNotes });
    },
    [importMacros, runImport],
  );

  const imports = useMemo(
    () => ({
      gpx: () => void handleImportGpx(),
      fieldNotes: () => void handleImportFieldNotes(),
      gsak: () => void handleImportGsak(),
      macro: () => void handleImportMacro(),
    }),
    [handleImportGpx, handleImportFieldNotes, handleImportGsak, handleImportMacro],
  );
  return { imports, dropFiles: handleDroppedFiles };
}
