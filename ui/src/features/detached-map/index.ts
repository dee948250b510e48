export { DetachedMapShell } from "./DetachedMapShell";
