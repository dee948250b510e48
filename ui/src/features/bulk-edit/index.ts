// The bulk edit dialog.
export { BulkEditDialog, type BulkEditDialogProps } from "./BulkEditDialog";
export { applyBulkUpdate, useBulkEdit } from "./useBulkEdit";
