export { ElevationDialog, type ElevationDialogProps } from "./ElevationDialog";
export { demTileName, formatTileCacheSize, hasElevationCoords, scopeStats } from "./elevationModel";
