// The active database's status and cache list, loaded together; only the latest load's answers are shown.
import { useCallback, useLayoutEffect, useRef, useState } from "react";
import { errorText, invoke, invokeArray } from "../../lib/bridge";
import type { ShowToast } from "../../lib/toast";
import type { CacheRecord, DbStatus } from "../../lib/types";

export const EMPTY_STATUS: DbStatus = {
  databasesDir: "",
  activePath: null,
  activeName: null,
  cacheCount: 0,
  waypointCount: 0,
  logCount: 0,
  recentDatabases: [],
};

// A load's answers once shown: the status and the list.
export interface LoadedList {
  status: DbStatus;
  caches: CacheRecord[];
}

export function useDatabaseList(showToast: ShowToast) {
  const [status, setStatus] = useState<DbStatus>(EMPTY_STATUS);
  const [caches, setCaches] = useState<CacheRecord[]>([]);
  const [loading, setLoading] = useState(true);
  // While a list is on its way to an empty table: the first rows of its answer (in the answer's order,
  // by GC code), else null.
  const [firstRows, setFirstRows] = useState<CacheRecord[] | null>(null);
  const [statusKnown, setStatusKnown] = useState(false);

  // Loads the status and the list of the active database (after `open` when given, e.g. a switch). Every
  // reload goes through here: only the latest load's answers are shown (null for one overtaken by a later
  // load), so a late answer never brings back an older list. The table never shows another database's rows: a list of
  // another database than the one shown is dropped as soon as that is known (at once with
  // `clearAtOnce`), so the table shows its loading state meanwhile and the old list can be freed.
  const listLoad = useRef(0);
  const shownPath = useRef<string | null>(null);
  useLayoutEffect(() => {
    shownPath.current = status.activePath;
  }, [status.activePath]);
  const loadList = useCallback(
    async (open?: () => Promise<DbStatus>, clearAtOnce = false): Promise<LoadedList | null> => {
      const ticket = ++listLoad.current;
      const latest = () => ticket === listLoad.current;
      setLoading(true);
      setFirstRows(null);
      let cleared = clearAtOnce;
      if (clearAtOnce) setCaches([]);
      try {
        const answer = open ? await open() : await invoke("get_db_status");
        if (!latest()) return null;
        if (answer.activePath !== shownPath.current) {
          setCaches([]);
          cleared = true;
        }
        shownPath.current = answer.activePath;
        setStatus(answer);
        setStatusKnown(true);
        // An empty table shows the first part's rows meanwhile; a reload keeps the rows it shows.
        const showFirst = (first: CacheRecord[]) => {
          if (cleared && latest()) setFirstRows(first);
        };
        let list: CacheRecord[] = [];
        try {
          if (answer.activePath) list = await invokeArray("get_caches", {}, showFirst);
        } catch (err) {
          // A list overtaken by a later load may end unread (its reading is cancelled by a switch).
          if (!latest()) return null;
          throw err;
        }
        if (!latest()) return null;
        setFirstRows(null);
        setCaches(list);
        return { status: answer, caches: list };
      } finally {
        if (latest()) {
          setStatusKnown(true);
          setLoading(false);
          setFirstRows(null);
        }
      }
    },
    [],
  );

  const reloadStatusAndCaches = useCallback(async () => {
    try {
      await loadList();
    } catch (err) {
      showToast("error", errorText(err));
    }
  }, [loadList, showToast]);

  return { status, setStatus, caches, setCaches, firstRows, loading, statusKnown, loadList, reloadStatusAndCaches };
}
