// The cache table: columns, cell texts, CSV content and the table component.
export * from "./columns";
export * from "./cells";
export * from "./selection";
export * from "./texts";
export {
  CacheTable,
  type CacheTableProps,
  type DrawerSlot,
  type TableApi,
  type TableCache,
  type TableViewState,
} from "./CacheTable";
export { RecentLogsLight, recentLogsTooltip } from "./RecentLogsLight";
