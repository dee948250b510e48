// The dialog that copies or moves caches into another database.
export { TransferCachesDialog, type TransferCachesDialogProps } from "./TransferCachesDialog";
export { useTransferCaches, transferLabel, type TransferCachesDeps } from "./useTransferCaches";
