// The sets of caches the shell's actions work on, drawn from the list, the filter's result and the ticks.
// While a rule set is checked or has failed, no action sees a filtered cache.
import { useMemo } from "react";
import type { CacheRecord } from "../../lib/types";
import { checkedInListOrder, projectGcEligibleCount } from "../../features/cache-toolbar";

interface FilteredList {
  filtered: CacheRecord[];
  rulesChecking: boolean;
  rulesFailed: boolean;
}

export function useListScopes(caches: CacheRecord[], list: FilteredList, checkedCodes: string[]) {
  const { filtered, rulesChecking, rulesFailed } = list;
  const ruleBlocked = rulesChecking || rulesFailed;
  const allCodes = useMemo(() => caches.map((c) => c.gcCode), [caches]);
  const filteredCodes = useMemo(() => filtered.map((c) => c.gcCode), [filtered]);
  const filteredScope = useMemo(() => (ruleBlocked ? [] : filtered.map((c) => c.gcCode)), [filtered, ruleBlocked]);

  // An export acts on the ticked rows (in list order) when any are ticked, else on the filtered list.
  const exportCaches = useMemo(() => {
    if (ruleBlocked) return [];
    if (checkedCodes.length === 0) return filtered;
    const ticked = new Set(checkedCodes);
    return filtered.filter((c) => ticked.has(c.gcCode));
  }, [checkedCodes, filtered, ruleBlocked]);

  const flaggedCount = useMemo(() => caches.reduce((n, c) => (c.userFlag ? n + 1 : n), 0), [caches]);
  const checkedCaches = useMemo(() => checkedInListOrder(caches, checkedCodes), [caches, checkedCodes]);
  const pgcEligible = useMemo(
    () => projectGcEligibleCount(ruleBlocked ? [] : filtered, checkedCaches),
    [filtered, ruleBlocked, checkedCaches],
  );
  const allFilteredChecked = useMemo(() => {
    const set = new Set(checkedCodes);
    return filtered.length > 0 && filtered.every((c) => set.has(c.gcCode));
  }, [checkedCodes, filtered]);

  return { allCodes, filteredCodes, filteredScope, exportCaches, flaggedCount, pgcEligible, allFilteredChecked };
}
