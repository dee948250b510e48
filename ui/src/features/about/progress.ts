// The progress line of an update download.
import type { Dictionary } from "../../lib/i18n";

export interface UpdateDownloadProgress {
  stage: "downloading" | "launching";
  downloaded: number;
  total: number | null;
  percent: number | null;
}

export function megabytes(bytes: number): string {
  return `${(bytes / 1048576).toFixed(1)} MB`;
}

export function progressText(
  p: UpdateDownloadProgress,
  t: Pick<Dictionary, "updateDownloading" | "updateLaunching">,
): string {
  if (p.stage === "launching") return t.updateLaunching;
  if (p.total !== null && p.total !== undefined)
    return `${t.updateDownloading} ${p.percent ?? 0}% (${megabytes(p.downloaded)} / ${megabytes(p.total)})`;
  if (p.downloaded > 0) return `${t.updateDownloading} (${megabytes(p.downloaded)})`;
  return t.updateDownloading;
}
