// The page's file imports and exports: native dialogs, the import and export commands, dropped files, the
// shared progress of the modal progress dialog, the reload after an import and the import summary.
import { useCallback, useLayoutEffect, useMemo, useRef, useState, type RefObject } from "react";
import { errorText, invoke, openFilesDialog, openFileDialog, saveFileDialog } from "../../lib/bridge";
import type { FileFilter } from "../../lib/bridge";
import type { LatLon } from "../../lib/geo";
import type { Dictionary } from "../../lib/i18n";
import type { ShowToast } from "../../lib/toast";
import { useTransferEvents, type TransferStore } from "../../lib/transfer";
import type { CacheRecord, DbStatus, ExportResult, ImportReport, Language } from "../../lib/types";
import {
  defaultExportName,
  initialImportProgress,
  MACRO_EXTENSION,
  routeDrops,
  sortedExportGcCodes,
  tableCsv,
  type TableView,
} from "./transferRules";

// The table's visible columns and sort, as the cache table last reported them.
export type { TableView };

export interface GpxExportOptions {
  includeWaypoints: boolean;
  separateWaypointsFile: boolean;
  asZip: boolean;
}

// What an export works on: the caches (ticked, else filtered), in the table's order from its reference point.
export interface ExportSource {
  caches: readonly CacheRecord[];
  refPoint: LatLon | null;
  tableViewRef: RefObject<TableView>;
}

export interface ImportExportInputs {
  dbStatus: DbStatus;
  exportSource: ExportSource;
  language: "de" | "en";
  t: Dictionary;
  transfer: TransferStore;
  // Reloads the status and the list (only the latest reload's answers are shown); throws on failure.
  reloadList: () => Promise<unknown>;
  onSwitchToCachesTab: () => void;
  onMacroImported: (name: string) => void;
  onCloseMenus: () => void;
  showToast: ShowToast;
}

const nextFrame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));

// The file exports of one format each: the save dialog's title, suggested suffix and filters, the format's
// name in the toast, and the command.
const FORMAT_EXPORTS = {
  ggz: {
    title: (t: Dictionary) => t.exportGgzDialogTitle,
    suffix: "_export.ggz",
    filters: (t: Dictionary): FileFilter[] => [{ name: t.ggzFilterName, extensions: ["ggz"] }],
    label: () => "Garmin GGZ",
    call: (path: string, gcCodes: string[]) => invoke("export_ggz_file", { path, gcCodes }),
  },
  kml: {
    title: (t: Dictionary) => t.exportKmlDialogTitle,
    suffix: "_export.kmz",
    filters: (t: Dictionary): FileFilter[] => [
      { name: t.kmzFilterName, extensions: ["kmz"] },
      { name: t.kmlFilterName, extensions: ["kml"] },
    ],
    label: (path: string) => (path.toLowerCase().endsWith(".kml") ? "KML" : "KMZ"),
    call: (path: string, gcCodes: string[], docName: string, lang: Language) =>
      invoke("export_kml_file", { path, gcCodes, docName, lang }),
  },
  geojson: {
    title: (t: Dictionary) => t.exportGeojsonDialogTitle,
    suffix: "_export.geojson",
    filters: (t: Dictionary): FileFilter[] => [{ name: t.geojsonFilterName, extensions: ["geojson", "json"] }],
    label: () => "GeoJSON",
    call: (path: string, gcCodes: string[]) => invoke("export_geojson_file", { path, gcCodes }),
  },
  garminPoi: {
    title: (t: Dictionary) => t.exportGarminPoiDialogTitle,
    suffix: "_poi.csv",
    filters: (t: Dictionary): FileFilter[] => [{ name: t.csvFilterName, extensions: ["csv"] }],
    label: () => "Garmin POI-CSV",
    call: (path: string, gcCodes: string[]) => invoke("export_garmin_poi_csv_file", { path, gcCodes }),
  },
  htmlTour: {
    title: (t: Dictionary) => t.exportHtmlTourDialogTitle,
    suffix: "_tour.html",
    filters: (t: Dictionary): FileFilter[] => [{ name: t.htmlFilterName, extensions: ["html", "htm"] }],
    label: () => "HTML",
    call: (path: string, gcCodes: string[], title: string, lang: Language) =>
      invoke("export_html_tour_file", { path, gcCodes, title, lang }),
  },
} satisfies Record<
  string,
  {
    title: (t: Dictionary) => string;
    suffix: string;
    filters: (t: Dictionary) => FileFilter[];
    label: (path: string) => string;
    call: (path: string, gcCodes: string[], docName: string, lang: Language) => Promise<ExportResult>;
  }
>;
type FormatExportKind = keyof typeof FORMAT_EXPORTS;

export function useImportExport(inputs: ImportExportInputs) {
  const [gpxExportModalOpen, setGpxExportModalOpen] = useState(false);
  // The latest inputs, read by the long-running flows when they need them.
  const inRef = useRef(inputs);
  useLayoutEffect(() => {
    inRef.current = inputs;
  });
  const { transfer } = inputs;
  useTransferEvents(transfer);

  const getSortedExportGcCodes = useCallback((): string[] => {
    const { caches, tableViewRef, refPoint } = inRef.current.exportSource;
    return sortedExportGcCodes(caches, tableViewRef.current, refPoint);
  }, []);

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

  // The common export run: codes in table order, progress, the command, the toast, the clean-up.
  const runExport = useCallback(
    async (label: string, call: (gcCodes: string[]) => Promise<ExportResult>, toast: (r: ExportResult) => string) => {
      const gcCodes = getSortedExportGcCodes();
      const { transfer } = inRef.current;
      transfer.begin("export", { kind: "export", stage: "loading", current: 0, total: gcCodes.length, label });
      try {
        const result = await call(gcCodes);
        inRef.current.showToast("success", toast(result));
      } catch (err) {
        inRef.current.showToast("error", errorText(err));
      } finally {
        transfer.end("export");
      }
    },
    [getSortedExportGcCodes],
  );

  // Closes the menus; with a database and caches to export, the save dialog's path (null when cancelled).
  const pickExportPath = useCallback(
    async (title: string, suffix: string, filters: FileFilter[]): Promise<string | null> => {
      const { onCloseMenus, dbStatus, exportSource, showToast } = inRef.current;
      onCloseMenus();
      if (!dbStatus.activePath || exportSource.caches.length === 0) return null;
      try {
        return await saveFileDialog({ title, defaultPath: defaultExportName(dbStatus.activeName, suffix), filters });
      } catch (err) {
        showToast("error", errorText(err));
        return null;
      }
    },
    [],
  );

  const handleExportGpx = useCallback(() => {
    const { onCloseMenus, dbStatus, exportSource } = inRef.current;
    onCloseMenus();
    if (!dbStatus.activePath || exportSource.caches.length === 0) return;
    setGpxExportModalOpen(true);
  }, []);

  const handleConfirmGpxExport = useCallback(
    async (options: GpxExportOptions) => {
      setGpxExportModalOpen(false);
      const { t } = inRef.current;
      const zip = options.asZip;
      const path = await pickExportPath(
        zip ? t.exportZipDialogTitle : t.exportGpxDialogTitle,
        zip ? "_export.zip" : "_export.gpx",
        [zip ? { name: t.zipFilterName, extensions: ["zip"] } : { name: t.gpxFilterName, extensions: ["gpx"] }],
      );
      if (!path) return;
      await runExport(
        zip ? "GPX (ZIP)" : "GPX",
        (gcCodes) => invoke("export_gpx_file", { path, gcCodes, ...options }),
        (r) =>
          (zip ? inRef.current.t.toastZipExported : inRef.current.t.toastGpxExported)(
            r.cachesExported,
            r.waypointsExported,
            r.logsExported,
          ),
      );
    },
    [pickExportPath, runExport],
  );

  // The exports that take the path and the codes (KML and the tour also the database name and language).
  const exportFormat = useCallback(
    async (kind: FormatExportKind) => {
      const { t, dbStatus, language } = inRef.current;
      const format = FORMAT_EXPORTS[kind];
      const path = await pickExportPath(format.title(t), format.suffix, format.filters(t));
      if (!path) return;
      const label = format.label(path);
      const docName = dbStatus.activeName || "Trevanto";
      await runExport(
        label,
        (gcCodes) => format.call(path, gcCodes, docName, language),
        (r) => inRef.current.t.toastFormatExported(label, r.cachesExported, r.waypointsExported, r.logsExported),
      );
    },
    [pickExportPath, runExport],
  );
  const formatHandlers = useMemo(
    () => ({
      handleExportGgz: () => exportFormat("ggz"),
      handleExportKml: () => exportFormat("kml"),
      handleExportGeojson: () => exportFormat("geojson"),
      handleExportGarminPoi: () => exportFormat("garminPoi"),
      handleExportHtmlTour: () => exportFormat("htmlTour"),
    }),
    [exportFormat],
  );

  const handleExportCsv = useCallback(async () => {
    const { t } = inRef.current;
    const path = await pickExportPath(t.exportCsvDialogTitle, "_export.csv", [
      { name: t.csvFilterName, extensions: ["csv"] },
    ]);
    if (!path) return;
    const { transfer } = inRef.current;
    const total = inRef.current.exportSource.caches.length;
    transfer.begin("export", { kind: "export", stage: "writing", current: 0, total, label: "CSV" });
    try {
      await nextFrame();
      const { exportSource, language } = inRef.current;
      const { caches, tableViewRef, refPoint } = exportSource;
      const csv = tableCsv(caches, tableViewRef.current, language, inRef.current.t, refPoint);
      transfer.setProgress({ kind: "export", stage: "writing", current: csv.rows, total: csv.rows, label: "CSV" });
      await invoke("export_csv_file", { path, content: csv.content });
      inRef.current.showToast("success", inRef.current.t.toastCsvExported(csv.rows, csv.columns));
    } catch (err) {
      inRef.current.showToast("error", errorText(err));
    } finally {
      transfer.end("export");
    }
  }, [pickExportPath]);

  const handleCopyFilteredGcCodes = useCallback(async () => {
    const { onCloseMenus, exportSource, showToast } = inRef.current;
    onCloseMenus();
    if (exportSource.caches.length === 0) return;
    const codes = getSortedExportGcCodes();
    try {
      if (!navigator.clipboard) throw new Error("Zwischenablage nicht verfügbar.");
      await navigator.clipboard.writeText(codes.join(", "));
      showToast("success", inRef.current.t.toastCodesCopied(codes.length));
    } catch (err) {
      showToast("error", errorText(err));
    }
  }, [getSortedExportGcCodes]);

  const imports = useMemo(
    () => ({
      gpx: () => void handleImportGpx(),
      fieldNotes: () => void handleImportFieldNotes(),
      gsak: () => void handleImportGsak(),
      macro: () => void handleImportMacro(),
    }),
    [handleImportGpx, handleImportFieldNotes, handleImportGsak, handleImportMacro],
  );
  const { handleExportGgz, handleExportKml, handleExportGeojson, handleExportGarminPoi, handleExportHtmlTour } =
    formatHandlers;
  const exports = useMemo(
    () => ({
      gpx: handleExportGpx,
      ggz: () => void handleExportGgz(),
      kml: () => void handleExportKml(),
      geojson: () => void handleExportGeojson(),
      htmlTour: () => void handleExportHtmlTour(),
      csv: () => void handleExportCsv(),
      garminPoi: () => void handleExportGarminPoi(),
      copyCodes: () => void handleCopyFilteredGcCodes(),
    }),
    [
      handleExportGpx,
      handleExportGgz,
      handleExportKml,
      handleExportGeojson,
      handleExportHtmlTour,
      handleExportCsv,
      handleExportGarminPoi,
      handleCopyFilteredGcCodes,
    ],
  );
  // The GPX export's options dialog.
  const gpxDialog = useMemo(
    () => ({
      open: gpxExportModalOpen,
      confirm: (options: GpxExportOptions) => void handleConfirmGpxExport(options),
      close: () => setGpxExportModalOpen(false),
    }),
    [gpxExportModalOpen, handleConfirmGpxExport],
  );

  return { imports, exports, gpxDialog, dropFiles: handleDroppedFiles, sortedExportCodes: getSortedExportGcCodes };
}
