// The fake back end's description and log rule matching over the fixture's cache details, and the scripted
// answers (delay, codes or failure, in call order) that page tests give the two match commands.
import type { DescriptionFilterGroup, LogFilterGroup } from "../../src/features/filters";
import type { CacheLogRecord } from "../../src/lib/types";

export interface ScriptedMatch {
  delayMs?: number;
  // GC codes answered; without them the fake matches the fixture's details
  answer?: string[];
  // failure text answered instead
  error?: string;
}

export interface MatchCandidate {
  gcCode: string;
  shortDescription?: string | null;
  longDescription?: string | null;
  logs?: CacheLogRecord[];
}

type Rule = { operator: string; combinator: string };

// Rules joined left to right inside a group, groups likewise; no groups hold for every cache.
function evaluate<R extends Rule>(groups: { combinator: string; rules: R[] }[], holds: (rule: R) => boolean): boolean {
  let result = true;
  groups.forEach((g, gi) => {
    let value = true;
    g.rules.forEach((r, ri) => {
      const h = r.operator === "notContains" ? !holds(r) : holds(r);
      value = ri === 0 ? h : r.combinator === "or" ? value || h : value && h;
    });
    result = gi === 0 ? value : g.combinator === "or" ? result || value : result && value;
  });
  return result;
}

const contains = (text: string | null | undefined, term: string) =>
  (text ?? "").toLowerCase().includes(term.toLowerCase());

export function matchDescriptions(caches: MatchCandidate[], groups: DescriptionFilterGroup[]): string[] {
  const kept = groups
    .map((g) => ({ ...g, rules: g.rules.filter((r) => r.term.trim() !== "") }))
    .filter((g) => g.rules.length > 0);
  return caches
    .filter((c) =>
      evaluate(kept, (r) => {
        const term = r.term.trim();
        if (r.field === "short") return contains(c.shortDescription, term);
        if (r.field === "long") return contains(c.longDescription, term);
        return contains(c.shortDescription, term) || contains(c.longDescription, term);
      }),
    )
    .map((c) => c.gcCode);
}

export function matchLogs(caches: MatchCandidate[], groups: LogFilterGroup[]): string[] {
  return caches
    .filter((c) =>
      evaluate(groups, (r) =>
        (c.logs ?? []).some(
          (l) =>
            (r.logType === "" || r.logType === "all" || l.logType.toLowerCase() === r.logType.toLowerCase()) &&
            (contains(l.text, r.text) || contains(l.finder, r.text)),
        ),
      ),
    )
    .map((c) => c.gcCode);
}

// The next scripted answer of a command, or null when its script is used up.
export async function scripted(script: ScriptedMatch[] | undefined, callIndex: number): Promise<string[] | null> {
  const entry = script?.[callIndex];
  if (!entry) return null;
  if (entry.delayMs) await new Promise((ok) => setTimeout(ok, entry.delayMs));
  if (entry.error !== undefined) throw entry.error;
  return entry.answer ?? null;
}
