// The page's file exports: the save dialogs, the export commands in the table's order with the modal
// progress, the GPX options dialog, the table CSV and the copied codes.
import { useCallback, useLayoutEffect, useMemo, useRef, useState, type RefObject } from "react";
import { errorText, invoke, saveFileDialog } from "../../lib/bridge";
import type { FileFilter } from "../../lib/bridge";
import type { LatLon } from "../../lib/geo";
import type { Dictionary } from "../../lib/i18n";
import type { ShowToast } from "../../lib/toast";
import { useTransferEvents, type TransferStore } from "../../lib/transfer";
import type { CacheRecord, DbStatus, ExportResult, Language } from "../../lib/types";
import { defaultExportName, sortedExportGcCodes, tableCsv, type TableView } from "./transferRules";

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

export interface FileExportInputs {
  dbStatus: DbStatus;
  exportSource: ExportSource;
  language: Language;
  t: Dictionary;
  // the busy flag and the modal progress (its back-end events are taken here)
  transfer: TransferStore;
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

export function useFileExports(inputs: FileExportInputs) {
  const [gpxExportModalOpen, setGpxExportModalOpen] = useState(false);
  // The latest inputs, read by the long-running flows when they need them.
  const inRef = useRef(inputs);
  useLayoutEffect(() => {
    inRef.current = inputs;
  });
  useTransferEvents(inputs.transfer);

  const getSortedExportGcCodes = useCallback((): string[] => {
    const { caches, tableViewRef, refPoint } = inRef.current.exportSource;
    return sortedExportGcCodes(caches, tableViewRef.current, refPoint);
  }, []);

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

  return { exports, gpxDialog, sortedExportCodes: getSortedExportGcCodes };
}
