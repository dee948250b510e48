// The Adventure Lab finds counted beside the database's own found caches.
import { isLabType } from "../../lib/geo";
import type { CacheRecord } from "../../lib/types";

export function hasFoundLab(caches: readonly CacheRecord[]): boolean {
  return caches.some((c) => c.found && isLabType(c.cacheType));
}

export function appliedLabFinds(
  scope: "all" | "filtered",
  caches: readonly CacheRecord[],
  labCacheFinds: number | null | undefined,
): number {
  if (scope !== "all" || hasFoundLab(caches) || typeof labCacheFinds !== "number" || !Number.isFinite(labCacheFinds))
    return 0;
  return Math.max(0, Math.floor(labCacheFinds));
}
