// The filter dialog's preview of the back-end rules: the match is asked 200 ms after the last change of
// the groups (or of the number of caches); a newer change cancels the timer and drops a late answer.
// While a check runs and after it failed the set is empty, so that the preview count never promises more
// caches than applying the filter gives.
import { useEffect, useState } from "react";
import type { RuleMatchState } from "./useRuleMatchSets";

export const PREVIEW_DELAY_MS = 200;

const NONE: RuleMatchState = { set: null, status: "none" };
const EMPTY: ReadonlySet<string> = new Set();

export function usePreviewMatch<G>(
  active: boolean,
  cacheCount: number,
  groups: readonly G[],
  match: (groups: G[]) => Promise<string[]>,
): RuleMatchState {
  const json = JSON.stringify(groups);
  const [state, setState] = useState<RuleMatchState>(NONE);

  useEffect(() => {
    if (!active || groups.length === 0) {
      setState(NONE);
      return;
    }
    let current = true;
    setState({ set: EMPTY, status: "checking" });
    const timer = setTimeout(() => {
      match(JSON.parse(json) as G[]).then(
        (codes) => current && setState({ set: new Set(Array.isArray(codes) ? codes : []), status: "ready" }),
        () => current && setState({ set: EMPTY, status: "failed" }),
      );
    }, PREVIEW_DELAY_MS);
    return () => {
      current = false;
      clearTimeout(timer);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- groups are compared by their JSON text
  }, [active, cacheCount, json, match]);

  return state;
}
