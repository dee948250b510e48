// Sort orders of the cache table.
export * from "./sort";
