// The drawer's loads of the shown cache: detail (descriptions), waypoints, attributes and logs; a load
// that answers after another cache was shown is dropped.
import { useEffect, useState } from "react";
import type { CacheAttributeRecord, CacheLogRecord, DrawerApi, DrawerCache, WaypointRecord } from "./drawerTypes";

export function useDrawerLoads(cache: DrawerCache, dbPath: string | null, api: DrawerApi) {
  const [detail, setDetail] = useState<DrawerCache | null>(null);
  const [waypoints, setWaypoints] = useState<WaypointRecord[]>([]);
  const [attributes, setAttributes] = useState<CacheAttributeRecord[]>([]);
  const [logs, setLogs] = useState<CacheLogRecord[]>([]);
  const [loadingWaypoints, setLoadingWaypoints] = useState(true);
  const [loadingLogs, setLoadingLogs] = useState(true);
  const { gcCode, waypointCount, logCount, attributeCount } = cache;

  useEffect(() => {
    let current = true;
    setLoadingWaypoints(true);
    setLoadingLogs(true);
    const keep = <T>(p: Promise<T>, ok: (v: T) => void, fallback: T, done?: () => void) =>
      p.then(
        (v) => current && (ok(v), done?.()),
        () => current && (ok(fallback), done?.()),
      );
    keep(api.getCacheDetail(gcCode), setDetail as (v: DrawerCache | null) => void, null);
    keep(
      api.getWaypoints(gcCode),
      (v) => setWaypoints(Array.isArray(v) ? v : []),
      [],
      () => setLoadingWaypoints(false),
    );
    keep(api.getCacheAttributes(gcCode), (v) => setAttributes(Array.isArray(v) ? v : []), []);
    keep(
      api.getCacheLogs(gcCode),
      (v) => setLogs(Array.isArray(v) ? v : []),
      [],
      () => setLoadingLogs(false),
    );
    return () => {
      current = false;
    };
  }, [api, gcCode, waypointCount, logCount, attributeCount, dbPath]);

  return { detail, waypoints, attributes, logs, loadingWaypoints, loadingLogs };
}
