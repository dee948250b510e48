// The modal summary of a finished import.
export { ImportSummaryDialog, summaryLines } from "./ImportSummaryDialog";
