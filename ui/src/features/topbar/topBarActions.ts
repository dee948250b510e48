// The actions of the top bar's import and export menus.
import { DIVIDER, type Action, type ActionList } from "../../lib/actions";
import type { ExportActions, TopBarProps } from "./topBarTypes";

const hasDb = (p: TopBarProps) => p.status.activePath !== null;

const exporting = (
  name: string,
  label: Action<TopBarProps>["label"],
  run: keyof ExportActions,
): Action<TopBarProps> => ({
  name,
  label,
  badge: (p) => p.exportCount,
  perform: (p) => p.exportActions[run](),
});

export const EXPORT_MENU: ActionList<TopBarProps> = [
  exporting("export-gpx", "exportMenuGpx", "onExportGpx"),
  exporting("export-ggz", "exportMenuGgz", "onExportGgz"),
  exporting("export-kml", "exportMenuKml", "onExportKml"),
  exporting("export-geojson", "exportMenuGeojson", "onExportGeojson"),
  exporting("export-html-tour", "exportMenuHtmlTour", "onExportHtmlTour"),
  DIVIDER,
  exporting("export-csv", "exportMenuCsv", "onExportCsv"),
  exporting("export-garmin-poi", "exportMenuGarminPoi", "onExportGarminPoi"),
  DIVIDER,
  exporting("copy-codes", "exportMenuCopyCodes", "onCopyCodes"),
];

const importing = (
  name: string,
  label: Action<TopBarProps>["label"],
  run: (p: TopBarProps) => void,
): Action<TopBarProps> => ({
  name,
  label,
  enabled: hasDb,
  title: (p) => (hasDb(p) ? undefined : p.t.gpxImportDisabledTitle),
  perform: run,
});

export const IMPORT_MENU: ActionList<TopBarProps> = [
  importing("import-gpx", "gpxImportMenuGpx", (p) => p.importActions.onImportGpx()),
  importing("import-field-notes", "gpxImportMenuFieldNotes", (p) => p.importActions.onImportFieldNotes()),
  importing("import-gsak", "gpxImportMenuGsak", (p) => p.importActions.onImportGsak()),
  importing("import-gc-codes", "gpxImportMenuGcCodes", (p) => p.importActions.onImportGcCodes()),
  DIVIDER,
  { name: "import-macro", label: "gpxImportMenuMacro", perform: (p) => p.importActions.onImportMacro() },
];
