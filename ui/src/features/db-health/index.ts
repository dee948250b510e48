// The database health check: the analysis and its dialog.
export * from "./analyze";
export {
  DbHealthDialog,
  type DbHealthDialogProps,
  type HealthDialogCache,
  type HealthFilterFields,
} from "./DbHealthDialog";
