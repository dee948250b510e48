// The shell's derived cache-list values: rule-match sets, the filtered list and the reference point,
// each recomputed only when its own inputs change. The search text is taken as a deferred value.
import { useDeferredValue, useMemo } from "react";
import type { LatLon } from "../../lib/geo";
import {
  applyCacheFilter,
  countActiveFilterCriteria,
  referencePoint,
  useRuleMatchSets,
  type CacheFilter,
  type MatchCache,
  type RuleMatchApi,
} from "../../features/filters";

export function useCacheList<T extends MatchCache>(
  activePath: string | null,
  caches: readonly T[],
  search: string,
  filter: CacheFilter,
  home: LatLon | null,
  api: RuleMatchApi,
) {
  const rules = useRuleMatchSets(activePath, caches, filter, api);
  const deferredSearch = useDeferredValue(search);
  const filtered = useMemo(
    () => applyCacheFilter(caches, deferredSearch, filter, rules.description.set, home, rules.logs.set),
    [caches, deferredSearch, filter, rules.description.set, rules.logs.set, home],
  );
  const reference = useMemo(() => referencePoint(filter, home), [filter, home]);
  const criteria = useMemo(() => countActiveFilterCriteria(filter), [filter]);
  const rulesChecking = rules.description.status === "checking" || rules.logs.status === "checking";
  const rulesFailed = rules.description.status === "failed" || rules.logs.status === "failed";
  return {
    filtered,
    reference,
    criteria,
    rules,
    rulesChecking,
    rulesFailed,
    isFiltered: criteria > 0 || search.trim() !== "",
  };
}
