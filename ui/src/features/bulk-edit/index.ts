// The bulk edit dialog.
export { BulkEditDialog, type BulkEditDialogProps } from "./BulkEditDialog";
export { useBulkEdit } from "./useBulkEdit";
