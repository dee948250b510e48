// The log traffic light: one dot per recent log, newest on the left, and a maintenance badge.
import { logTypeCategory } from "../../lib/geo";
import type { TableTexts } from "./texts";

export interface LightCache {
  recentLogs: readonly { logDate: string | null; logType: string; finder: string | null }[];
  hasNeedsMaintenance: boolean;
  consecutiveDnfCount: number;
}

export function recentLogsTooltip(c: LightCache, t: TableTexts): string {
  const lines: string[] = [];
  if (c.recentLogs.length > 0) {
    lines.push(t.logAmpelTooltipHeader);
    for (const l of c.recentLogs) lines.push(`${l.logDate || "?"} · ${l.logType}${l.finder ? ` · ${l.finder}` : ""}`);
  }
  if (c.consecutiveDnfCount >= 2) lines.push(t.logAmpelDnfStreakNote(c.consecutiveDnfCount));
  if (c.hasNeedsMaintenance) lines.push(t.logAmpelNeedsMaintNote);
  return lines.join("\n");
}

// One light element whatever the cache holds, so a table row refilled with another cache keeps it.
export function RecentLogsLight({ cache, t }: { cache: LightCache; t: TableTexts }) {
  const logs = cache.recentLogs ?? [];
  const empty = logs.length === 0 && !cache.hasNeedsMaintenance;
  return (
    <span className="log-light" title={empty ? undefined : recentLogsTooltip(cache, t)}>
      {empty ? "–" : null}
      {logs.slice(0, 5).map((l, i) => {
        const category = logTypeCategory(l.logType);
        return <span key={i} className={`log-dot log-dot-${category}`} data-category={category} />;
      })}
      {cache.hasNeedsMaintenance ? <span className="log-maint ico ico-wrench" aria-hidden="true" /> : null}
    </span>
  );
}
