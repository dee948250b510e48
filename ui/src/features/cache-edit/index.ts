// The cache edit dialog with its waypoint editor.
export { CacheEditDialog, type CacheEditDialogProps } from "./CacheEditDialog";
export { WaypointEditor } from "./WaypointEditor";
export type { EditTab } from "./editModel";
export { useCacheEditing, replaceRow, type EditDialogState } from "./useCacheEditing";
