// The own-log statistics of the found caches, requested from the back end while the tab is shown.
import { useEffect, useRef, useState } from "react";
import { invoke } from "../../lib/bridge";
import type { OwnLogStats } from "../../lib/types";

// The own-log statistics, one request at a time and only while the tab is shown; triggers that come
// while a request runs or while hidden coalesce into one later request, and a stale answer is dropped.
export function useOwnLogStats(args: { cacherName: string | null; gcCodes: string[] | null } | null, visible: boolean) {
  const [stats, setStats] = useState<OwnLogStats | null>(null);
  const [loading, setLoading] = useState(false);
  const [retry, setRetry] = useState(0);
  const current = useRef(args);
  current.current = args;
  const state = useRef<{ inFlight: boolean; done: object | null; alive: boolean }>({
    inFlight: false,
    done: null,
    alive: true,
  });
  useEffect(() => {
    const s = state.current;
    s.alive = true;
    return () => {
      s.alive = false;
    };
  }, []);
  useEffect(() => {
    const s = state.current;
    if (!args) {
      s.done = null;
      setStats(null);
      setLoading(false);
      return;
    }
    if (!visible || s.inFlight || s.done === args) return;
    s.inFlight = true;
    setLoading(true);
    const started = args;
    invoke("get_own_log_stats", started)
      .then(
        (answer) => answer,
        () => null,
      )
      .then((answer) => {
        s.inFlight = false;
        if (!s.alive) return;
        if (current.current === started) {
          s.done = started;
          setStats(answer);
          setLoading(false);
        } else {
          setRetry((r) => r + 1);
        }
      });
  }, [args, visible, retry]);
  return { stats, loading };
}
