// The macros tab: list, editor, reference and runs; and the popup form a running macro shows.
export { MacrosView, type MacrosViewProps } from "./MacrosView";
export { MacroFormDialog } from "./MacroFormDialog";
