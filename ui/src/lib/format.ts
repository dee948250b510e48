// Number, size and date texts shared by the views.
import type { Language } from "./types";

export const EN_DASH = "–";

export function formatCount(value: number | null | undefined, language: Language): string {
  if (value === null || value === undefined || !Number.isFinite(value)) return EN_DASH;
  return value.toLocaleString(language === "en" ? "en-US" : "de-DE");
}

// Byte sizes with a decimal point whatever the language: "512 B", "1.5 KB", "4.77 MB"; 0 or less "–".
export function formatSize(bytes: number): string {
  if (!Number.isFinite(bytes) || bytes <= 0) return EN_DASH;
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1048576) return `${(bytes / 1024).toFixed(1)} KB`;
  return `${(bytes / 1048576).toFixed(2)} MB`;
}

// Today's date in UTC as YYYY-MM-DD.
export function utcDateStamp(now: Date = new Date()): string {
  return now.toISOString().slice(0, 10);
}

export function pathSeparator(databasesDir: string): string {
  return databasesDir.includes("\\") && !databasesDir.includes("/") ? "\\" : "/";
}
