// The cache filter: model, matching, and the dialog that edits it.
export * from "./model";
export * from "./match";
export * from "./useRuleMatchSets";
export { useSavedFilters } from "./useSavedFilters";
export { FilterDialog, type FilterDialogProps } from "./FilterDialog";
export type { AttributePickerSlot } from "./editorProps";
export { RuleGroupsEditor } from "./RuleGroupsEditor";
