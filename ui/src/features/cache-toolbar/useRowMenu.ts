// The menu of a right-clicked table row: where it opened and for which cache.
import { useCallback, useState } from "react";
import type { CacheRecord } from "../../lib/types";

export function useRowMenu(caches: readonly CacheRecord[]) {
  const [at, setAt] = useState<{ code: string; x: number; y: number } | null>(null);
  const open = useCallback((code: string, x: number, y: number) => setAt({ code, x, y }), []);
  const close = useCallback(() => setAt(null), []);
  const cache = at ? (caches.find((c) => c.gcCode === at.code) ?? null) : null;
  return { at, cache, open, close };
}

export type RowMenu = ReturnType<typeof useRowMenu>;
