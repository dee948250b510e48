import { Download, Upload } from "lucide-react";
import type { Dictionary } from "../../lib/i18n";
import { Modal } from "../../lib/Modal";
import type { TransferProgress } from "../../lib/types";

export function progressPercent(p: TransferProgress): number | null {
  if (!(p.total > 0)) return null;
  return Math.min(100, Math.round((p.current / p.total) * 100));
}

export function stageText(stage: string, t: Dictionary): string {
  const map: Record<string, string> = {
    extracting: t.transferStageExtracting,
    reading: t.transferStageReading,
    parsing: t.transferStageParsing,
    saving: t.transferStageSaving,
    loading: t.transferStageLoading,
    writing: t.transferStageWriting,
    finalizing: t.transferStageFinalizing,
    indexing: t.transferStageIndexing,
  };
  return map[stage] ?? stage;
}

export function TransferProgressDialog({ progress, t }: { progress: TransferProgress | null; t: Dictionary }) {
  if (!progress) return null;
  const percent = progressPercent(progress);
  const isImport = progress.kind === "import";
  const showFiles = (progress.fileTotal ?? 0) > 1 && progress.fileIndex !== null && progress.fileIndex !== undefined;
  return (
    <Modal
      className="transfer-progress"
      titleId="transfer-progress-title"
      title={isImport ? t.transferImportTitle : t.transferExportTitle}
      icon={isImport ? <Download size={18} aria-hidden /> : <Upload size={18} aria-hidden />}
      closable={false}
      onClose={() => undefined}
    >
      <div className="modal-body">
        <div className="transfer-label" title={progress.label}>
          {progress.label}
        </div>
        {showFiles && (
          <span className="pill transfer-file-counter">
            {t.transferFileCounter(progress.fileIndex as number, progress.fileTotal as number)}
          </span>
        )}
        <div
          className={`progress-bar${percent === null ? " indeterminate" : ""}`}
          role="progressbar"
          aria-valuemin={percent === null ? undefined : 0}
          aria-valuemax={percent === null ? undefined : progress.total}
          aria-valuenow={percent === null ? undefined : progress.current}
        >
          <div className="progress-fill" style={percent === null ? undefined : { width: `${percent}%` }} />
        </div>
        <div className="transfer-stage">
          <span>{stageText(progress.stage, t)}</span>
          {percent !== null && (
            <span className="transfer-counter">
              {t.transferCacheCounter(progress.current, progress.total)} ({percent}%)
            </span>
          )}
        </div>
      </div>
    </Modal>
  );
}
