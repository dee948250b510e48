// The statistics tab, its computation and the exported statistics page.
export * from "./compute";
export * from "./countries";
export * from "./format";
export * from "./html";
export { StatsView, type StatsViewProps } from "./StatsView";
