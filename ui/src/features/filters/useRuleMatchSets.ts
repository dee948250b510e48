// The GC-code sets that the back end answers for the filter's description and log rules. A set that is
// being checked or whose check failed matches no cache, so that actions on "the filtered caches" never
// reach caches the rules did not select.
import { useEffect, useMemo, useState } from "react";
import {
  effectiveDescriptionGroups,
  effectiveLogGroups,
  toDescriptionFilterGroups,
  toLogFilterGroups,
  type CacheFilter,
  type DescriptionFilterGroup,
  type LogFilterGroup,
} from "./model";
import type { RuleMatchSet } from "./match";

export type RuleMatchStatus = "none" | "checking" | "failed" | "ready";

export interface RuleMatchState {
  set: RuleMatchSet;
  status: RuleMatchStatus;
}

const NONE: RuleMatchState = { set: null, status: "none" };
const EMPTY: ReadonlySet<string> = new Set();

export function useRuleMatchSet<G>(
  activePath: string | null,
  caches: unknown,
  groups: readonly G[],
  match: (groups: G[]) => Promise<string[]>,
): RuleMatchState {
  const json = JSON.stringify(groups);
  const [state, setState] = useState<RuleMatchState>(NONE);

  useEffect(() => {
    if (!activePath || groups.length === 0) {
      setState(NONE);
      return;
    }
    let current = true;
    setState({ set: EMPTY, status: "checking" });
    match(JSON.parse(json) as G[]).then(
      (codes) => current && setState({ set: new Set(Array.isArray(codes) ? codes : []), status: "ready" }),
      () => current && setState({ set: EMPTY, status: "failed" }),
    );
    return () => {
      current = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- groups are compared by their JSON text
  }, [activePath, caches, json, match]);

  return state;
}

export interface RuleMatchApi {
  matchDescriptionRules(groups: DescriptionFilterGroup[]): Promise<string[]>;
  matchLogFilter(groups: LogFilterGroup[]): Promise<string[]>;
}

export function useRuleMatchSets(activePath: string | null, caches: unknown, filter: CacheFilter, api: RuleMatchApi) {
  const descGroups = useMemo(() => toDescriptionFilterGroups(effectiveDescriptionGroups(filter)), [filter]);
  const logGroups = useMemo(() => toLogFilterGroups(effectiveLogGroups(filter)), [filter]);
  const description = useRuleMatchSet(activePath, caches, descGroups, api.matchDescriptionRules);
  const logs = useRuleMatchSet(activePath, caches, logGroups, api.matchLogFilter);
  return { description, logs };
}
