export { ToolsMenu } from "./ToolsMenu";
