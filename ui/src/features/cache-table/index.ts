// The cache table: columns, cell texts, CSV content, sort orders and the table component.
export * from "./columns";
export * from "./cells";
export * from "./sorting";
export * from "./selection";
export * from "./texts";
export type { CellContext, TextContext } from "./columnDefs";
export {
  CacheTable,
  type CacheTableProps,
  type DrawerSlot,
  type TableApi,
  type TableCache,
  type TableViewState,
} from "./CacheTable";
export { RecentLogsLight, recentLogsTooltip } from "./RecentLogsLight";
