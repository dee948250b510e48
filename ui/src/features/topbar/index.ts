export { TopBar, type TabId, type MenuId } from "./TopBar";
export {
  CreateDatabaseDialog,
  RenameDatabaseDialog,
  type CreateDialogState,
  type RenameDialogState,
} from "./NameDialogs";
export { TransferProgressDialog, progressPercent, stageText } from "./TransferProgressDialog";
export { Toast } from "./Toast";
