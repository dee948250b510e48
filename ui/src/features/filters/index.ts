// The cache filter: model, matching, and the dialog that edits it.
export * from "./model";
export * from "./match";
export * from "./useRuleMatchSets";
export { FilterDialog, type FilterDialogProps, type AttributePickerSlot } from "./FilterDialog";
export { RuleGroupsEditor } from "./RuleGroupsEditor";
