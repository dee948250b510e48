// The attribute catalogue lives in lib so that the edit and filter dialogs share it with the drawer.
export * from "../../lib/attributes";
