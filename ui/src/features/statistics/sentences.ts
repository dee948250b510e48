// Sentences the tab and the exported page share.
import { formatDistance } from "../../lib/geo";
import type { Language } from "../../lib/types";
import type { FoundStats, Window } from "./compute";
import { EN_DASH, formatDecimal, formatInt, formatIsoDate } from "./format";
import type { StatsTexts } from "./texts";

export function last365Sentence(s: FoundStats, lang: Language, x: StatsTexts): string {
  return x.last365Text(s.last365Days.finds, s.last365Days.activeDays, formatDecimal(s.last365Days.activePct, lang, 1));
}

export function overallAverageSentence(s: FoundStats, lang: Language, x: StatsTexts): string | null {
  const o = s.overallAverages;
  if (!o) return null;
  const f = (v: number) => formatDecimal(v, lang, 2);
  return x.overallAverageText(f(o.perActiveDay), f(o.perDay), f(o.perWeek), f(o.perMonth));
}

export function perDaySentence(v: { count: number; iso: string; names: string[] } | null, lang: Language): string {
  if (!v) return EN_DASH;
  return `${formatInt(v.count, lang)} (${formatIsoDate(v.iso, lang)} – ${v.names.join(", ")})`;
}

export function maxDistanceSentence(s: FoundStats, lang: Language, x: StatsTexts): string {
  const d = s.maxDistanceInDay;
  if (!d) return EN_DASH;
  return x.maxDistanceText(formatDistance(d.km, lang), d.cacheCount, formatIsoDate(d.iso, lang));
}

export function daysUnit(days: number, x: StatsTexts, daysWord: string): string {
  return days === 1 ? x.dayUnit : daysWord;
}

export function windowSentence(w: Window | null, lang: Language, x: StatsTexts, daysWord: string): string {
  if (!w) return EN_DASH;
  const range =
    w.startIso === w.endIso
      ? formatIsoDate(w.startIso, lang)
      : `${formatIsoDate(w.startIso, lang)} – ${formatIsoDate(w.endIso, lang)}`;
  return `${formatInt(w.days, lang)} ${daysUnit(w.days, x, daysWord)} (${range})`;
}

export function isoWeekText(s: FoundStats, x: StatsTexts): string {
  const w = s.bestWeek;
  if (!w) return EN_DASH;
  return `${x.weekPrefix}${String(w.isoWeek).padStart(2, "0")}/${w.isoYear}`;
}

// Cumulative counts from 1000 on as thousands with one decimal: "12.3k".
export function cumulativeLabel(v: number, lang: Language): string {
  return v >= 1000 ? `${formatDecimal(v / 1000, lang, 1)}k` : formatInt(v, lang);
}
