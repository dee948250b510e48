// Texts and classes of the drawer's date and log lines.

// "2024-05-04T14:03:00+02:00" → "2024-05-04 14:03:00".
export function foundDateDisplay(text: string): string {
  return text.replace("T", " ").replace(/(Z|[+-]\d{2}:?\d{2})$/, "");
}

export function logPillClass(logType: string): string {
  const t = logType.toLowerCase();
  if (t.includes("didn")) return "log-pill-dnf";
  if (t.includes("found")) return "log-pill-found";
  if (t.includes("maintenance") || t.includes("archive") || t.includes("disable")) return "log-pill-warning";
  return "log-pill-note";
}
