export { MysteryToolsDialog } from "./MysteryToolsDialog";
