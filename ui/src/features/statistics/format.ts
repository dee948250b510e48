// Number, date and heat-level texts of the statistics tab and the exported page.
import type { Language } from "../../lib/types";

export const EN_DASH = "–";

export function numberLocale(lang: Language): string {
  return lang === "en" ? "en-US" : "de-DE";
}

// Fixed digits; German writes a decimal comma.
export function formatDecimal(value: number, lang: Language, digits = 2): string {
  if (!Number.isFinite(value)) return EN_DASH;
  const text = value.toFixed(digits);
  return lang === "de" ? text.replace(".", ",") : text;
}

// D/T values with one decimal.
export function formatDt(value: number, lang: Language): string {
  return formatDecimal(value, lang, 1);
}

export function formatInt(value: number, lang: Language): string {
  if (!Number.isFinite(value)) return EN_DASH;
  return value.toLocaleString(numberLocale(lang));
}

export function formatPct(value: number, lang: Language): string {
  return `${formatDecimal(value, lang, 1)} %`;
}

// "DD.MM.YYYY" in German, the ISO text in English; a text without three non-empty parts stays.
export function formatIsoDate(iso: string | null | undefined, lang: Language): string {
  if (!iso) return EN_DASH;
  const parts = iso.split("-");
  if (parts.length !== 3 || parts.some((p) => p === "")) return iso;
  return lang === "de" ? `${parts[2]}.${parts[1]}.${parts[0]}` : iso;
}

// Heat level 0..4 of a cell against the largest cell.
export function statsHeatLevel(count: number, max: number): number {
  if (count <= 0) return 0;
  if (max <= 1) return 3;
  const r = Math.log(1 + count) / Math.log(1 + max);
  return r < 0.25 ? 1 : r < 0.5 ? 2 : r < 0.78 ? 3 : 4;
}
