// Localised texts of ratings, dates and flags as the table's CSV writes them.
import { formatRating } from "../../lib/geo";

export function formatRatingLocalized(value: number | null | undefined, language: string): string {
  if (value === null || value === undefined || Number.isNaN(value)) return "";
  const text = formatRating(value);
  return language === "de" ? text.replace(".", ",") : text;
}

const YMD = /^(\d{4})-(\d{2})-(\d{2})/;

export function formatDateLocalized(text: string | null | undefined, language: string): string {
  const s = (text ?? "").trim();
  if (s === "") return "";
  if (language !== "de") return s;
  const m = s.match(YMD);
  return m ? `${m[3]}.${m[2]}.${m[1]}` : s;
}

export const yesNo = (flag: boolean, language: string) => (flag ? (language === "de" ? "Ja" : "Yes") : "");
