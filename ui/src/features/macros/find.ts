// Find and replace in the macro editor: matching with the bar's options, the replacement of one match,
// replace-all, and the find layer's markup.
import { escapeMarkup, layerTail } from "./luaHighlight";

export const MAX_FIND_MATCHES = 10000;

export interface FindOptions {
  matchCase: boolean;
  wholeWord: boolean;
  regex: boolean;
}

export interface FindMatch {
  start: number;
  end: number;
}

export interface FindResult {
  matches: FindMatch[];
  // the expression's error message when it does not compile
  error: string | null;
}

const WORD_CHAR = /[\p{L}\p{N}_]/u;

function escapeRegExp(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
}

function buildPattern(query: string, options: FindOptions, global: boolean): RegExp {
  const flags = (global ? "g" : "") + (options.matchCase ? "" : "i");
  return new RegExp(options.regex ? query : escapeRegExp(query), flags);
}

function isWordAt(text: string, index: number): boolean {
  if (index < 0 || index >= text.length) return false;
  const code = text.codePointAt(index) ?? 0;
  // the low half of a pair belongs to the character before it
  if (code >= 0xdc00 && code <= 0xdfff && index > 0)
    return WORD_CHAR.test(String.fromCodePoint(text.codePointAt(index - 1) ?? 0));
  return WORD_CHAR.test(String.fromCodePoint(code));
}

export function findMacroMatches(text: string, query: string, options: FindOptions): FindResult {
  if (query === "") return { matches: [], error: null };
  let pattern: RegExp;
  try {
    pattern = buildPattern(query, options, true);
  } catch (err) {
    return { matches: [], error: err instanceof Error ? err.message : String(err) };
  }
  const matches: FindMatch[] = [];
  for (let m = pattern.exec(text); m !== null; m = pattern.exec(text)) {
    const start = m.index;
    const end = start + m[0].length;
    if (end === start) {
      pattern.lastIndex = start + 1;
      continue;
    }
    if (options.wholeWord && (isWordAt(text, start - 1) || isWordAt(text, end))) continue;
    matches.push({ start, end });
    if (matches.length >= MAX_FIND_MATCHES) break;
  }
  return { matches, error: null };
}

// The text that replaces one match: with a regular expression, the expression applied once to the
// matched text (so that "$1" and its kin work); the plain replacement text otherwise or on failure.
export function replacementForMatch(matched: string, query: string, replacement: string, options: FindOptions) {
  if (!options.regex) return replacement;
  try {
    return matched.replace(buildPattern(query, options, false), replacement);
  } catch {
    return replacement;
  }
}

// Every match replaced in one pass from left to right.
export function replaceAllMatches(
  text: string,
  matches: FindMatch[],
  query: string,
  replacement: string,
  options: FindOptions,
): string {
  let out = "";
  let last = 0;
  for (const m of matches) {
    out += text.slice(last, m.start) + replacementForMatch(text.slice(m.start, m.end), query, replacement, options);
    last = m.end;
  }
  return out + text.slice(last);
}

// The first match that starts at or after `from`, else the first; -1 without matches.
export function matchIndexFrom(matches: FindMatch[], from: number): number {
  if (matches.length === 0) return -1;
  let lo = 0;
  let hi = matches.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (matches[mid]!.start < from) lo = mid + 1;
    else hi = mid;
  }
  return lo < matches.length ? lo : 0;
}

export function renderFindLayer(text: string, matches: FindMatch[], current: number): string {
  let html = "";
  let last = 0;
  matches.forEach((m, i) => {
    html += escapeMarkup(text.slice(last, m.start));
    const cls = i === current ? "macro-find-match is-current" : "macro-find-match";
    html += `<mark class="${cls}">${escapeMarkup(text.slice(m.start, m.end))}</mark>`;
    last = m.end;
  });
  return html + escapeMarkup(text.slice(last)) + layerTail(text);
}

// The find layer between the offsets `from` and `to`: matches cut at both ends keep their marks.
export function renderFindRange(text: string, matches: FindMatch[], current: number, from: number, to: number): string {
  let lo = 0;
  let hi = matches.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (matches[mid]!.end <= from) lo = mid + 1;
    else hi = mid;
  }
  let html = "";
  let last = from;
  for (let i = lo; i < matches.length; i++) {
    const m = matches[i]!;
    if (m.start >= to) break;
    const start = Math.max(m.start, from);
    const end = Math.min(m.end, to);
    html += escapeMarkup(text.slice(last, start));
    const cls = i === current ? "macro-find-match is-current" : "macro-find-match";
    html += `<mark class="${cls}">${escapeMarkup(text.slice(start, end))}</mark>`;
    last = end;
  }
  return html + escapeMarkup(text.slice(last, Math.max(last, to)));
}
