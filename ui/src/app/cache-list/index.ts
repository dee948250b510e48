// The caches tab: the list view with table and drawer, and the shell's derived list values.
export * from "./CacheListView";
export * from "./useCacheList";
