// The cache toolbar with its menus and selection bar, and the row menus of the cache table.
import "./cacheToolbar.css";
export * from "./rules";
export { CacheToolbar, type CacheToolbarHandlers, type CacheToolbarProps, type SavedFilterEntry } from "./CacheToolbar";
export { CacheContextMenu, type CacheContextMenuProps } from "./CacheContextMenu";
export { useRowMenu, type RowMenu } from "./useRowMenu";
