export { HelpDialog } from "./HelpDialog";
