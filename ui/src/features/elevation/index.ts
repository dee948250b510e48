export { ElevationDialog, type ElevationDialogProps } from "./ElevationDialog";
export { useElevationDialog } from "./useElevationDialog";
export { demTileName, formatTileCacheSize, hasElevationCoords, scopeStats } from "./elevationModel";
