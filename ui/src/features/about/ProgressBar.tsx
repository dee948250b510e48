import type { Dictionary } from "../../lib/i18n";
import { progressText, type UpdateDownloadProgress } from "./progress";

export function UpdateProgress({ progress, t }: { progress: UpdateDownloadProgress; t: Dictionary }) {
  const percent = progress.percent;
  return (
    <div className="update-progress" data-update-progress>
      <div className="update-progress-text">{progressText(progress, t)}</div>
      <div className={`update-progress-bar${percent === null ? " indeterminate" : ""}`}>
        <div
          className="update-progress-fill"
          style={percent === null ? undefined : { width: `${Math.max(0, Math.min(100, percent))}%` }}
        />
      </div>
    </div>
  );
}
