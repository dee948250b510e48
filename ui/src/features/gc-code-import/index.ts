// The GC-code import dialog and the code extraction.
import "./gcCodeImport.css";
export { extractGcCodes, splitCodes, CHIP_LIMIT } from "./extract";
export { ImportGcCodesDialog } from "./ImportGcCodesDialog";
export { useGcCodeImport, type GcCodeImportDeps } from "./useGcCodeImport";
