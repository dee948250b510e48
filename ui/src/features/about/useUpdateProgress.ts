// Listens to update-download-progress while `active`.
import { useEffect, useState } from "react";
import { listen } from "../../lib/bridge";
import type { UpdateDownloadProgress } from "./progress";

export function useUpdateProgress(
  active: boolean,
): [UpdateDownloadProgress | null, (p: UpdateDownloadProgress | null) => void] {
  const [progress, setProgress] = useState<UpdateDownloadProgress | null>(null);
  useEffect(() => {
    if (!active) return;
    return listen<UpdateDownloadProgress>("update-download-progress", (p) => {
      if (p && typeof p === "object") setProgress(p);
    });
  }, [active]);
  return [progress, setProgress];
}
