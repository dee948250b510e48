// Figures and texts of the databases view.
import type { CacheRecord } from "../../lib/types";

// The path shown for a database: managed ones relative to the databases folder.
export function shownPath(path: string, databasesDir: string, isManaged: boolean): string {
  if (!isManaged) return path;
  const p = path.replace(/\\/g, "/");
  const dir = databasesDir.replace(/\\/g, "/").replace(/\/+$/, "");
  if (dir !== "" && p.toLowerCase().startsWith(`${dir.toLowerCase()}/`)) return p.slice(dir.length + 1);
  const i = p.lastIndexOf("/");
  return i < 0 ? path : p.slice(i + 1);
}

export interface DbFigures {
  found: number;
  open: number;
  types: { type: string; count: number }[];
}

export function dbFigures(caches: Pick<CacheRecord, "found" | "cacheType">[], cacheCount: number | null): DbFigures {
  let found = 0;
  const types = new Map<string, number>();
  for (const c of caches) {
    if (c.found) found += 1;
    types.set(c.cacheType, (types.get(c.cacheType) ?? 0) + 1);
  }
  const sorted = [...types.entries()].map(([type, count]) => ({ type, count })).sort((a, b) => b.count - a.count);
  return { found, open: Math.max(0, (cacheCount ?? 0) - found), types: sorted };
}
