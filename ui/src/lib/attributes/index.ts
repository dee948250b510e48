// The attribute catalogue, its icon tile, and the attribute picker shared by the edit and filter dialogs.
export * from "./catalogue";
export * from "./AttributePicker";
