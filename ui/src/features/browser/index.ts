export { BrowserPanel, chromeOffset, type BrowserPanelProps } from "./BrowserPanel";
export { useBrowserController, type BrowserController } from "./useBrowserController";
export * from "./browserRules";
