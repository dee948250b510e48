// The options dialog of a GPX export.
export { GpxExportDialog, gpxExportPreview, type GpxExportChoice } from "./GpxExportDialog";
