// The log traffic light: one dot per recent log, newest on the left, and a maintenance badge.
import { Wrench } from "lucide-react";
import { logTypeCategory, type LogCategory } from "../../lib/geo";
import type { TableTexts } from "./texts";

export const LOG_COLORS: Record<LogCategory, string> = {
  found: "#22c55e",
  dnf: "#ef4444",
  maint: "#f59e0b",
  owner: "#06b6d4",
  note: "#3b82f6",
};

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

export function RecentLogsLight({ cache, t }: { cache: LightCache; t: TableTexts }) {
  const logs = cache.recentLogs ?? [];
  if (logs.length === 0 && !cache.hasNeedsMaintenance) return <>–</>;
  return (
    <span className="log-light" title={recentLogsTooltip(cache, t)}>
      {logs.slice(0, 5).map((l, i) => (
        <span key={i} className="log-dot" data-category={logTypeCategory(l.logType)} style={{ background: LOG_COLORS[logTypeCategory(l.logType)] }} />
      ))}
      {cache.hasNeedsMaintenance ? (
        <span className="log-maint" style={{ color: "#f59e0b" }}>
          <Wrench size={11} aria-hidden="true" />
        </span>
      ) : null}
    </span>
  );
}
