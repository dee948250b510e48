export { AboutDialog } from "./AboutDialog";
export { UpdateDialog } from "./UpdateDialog";
