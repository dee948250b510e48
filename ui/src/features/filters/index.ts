// The cache filter: model, matching and sort orders.
export * from "./model";
export * from "./match";
export * from "./sort";
export * from "./useRuleMatchSets";
