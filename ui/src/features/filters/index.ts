// The cache filter: model and matching.
export * from "./model";
export * from "./match";
export * from "./useRuleMatchSets";
