export { DatabasesView, type DatabasesViewProps } from "./DatabasesView";
export { shownPath, dbFigures } from "./dbView";
