// The card that the update check at start shows when a newer version exists.
import { useEffect, useState } from "react";
import { ArrowUpCircle, ExternalLink, LoaderCircle } from "lucide-react";
import { errorText, invoke, openUrl } from "../../lib/bridge";
import type { Dictionary } from "../../lib/i18n";
import { WEBSITE_URL } from "../../lib/links";
import { Modal } from "../../lib/Modal";
import type { UpdateCheckResult } from "../../lib/types";
import { UpdateProgress } from "./ProgressBar";
import { useUpdateProgress } from "./useUpdateProgress";

interface UpdateDialogProps {
  updateInfo: UpdateCheckResult | null;
  t: Dictionary;
  onClose: () => void;
}

export function UpdateDialog({ updateInfo, t, onClose }: UpdateDialogProps) {
  const [installing, setInstalling] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [progress, setProgress] = useUpdateProgress(updateInfo !== null);

  useEffect(() => {
    if (updateInfo !== null) return;
    setInstalling(false);
    setProgress(null);
    setError(null);
  }, [updateInfo, setProgress]);

  if (!updateInfo) return null;
  const pageUrl = updateInfo.downloadUrl || WEBSITE_URL;
  const openPage = () => {
    if (pageUrl === "") return;
    openUrl(pageUrl).catch((err: unknown) => setError(errorText(err)));
  };
  const install = () => {
    if (installing) return;
    if (!updateInfo.canAutoInstall) {
      openPage();
      return;
    }
    setInstalling(true);
    setProgress({ stage: "downloading", downloaded: 0, total: null, percent: null });
    setError(null);
    invoke("download_and_install_update").catch((err: unknown) => {
      setInstalling(false);
      setProgress(null);
      setError(errorText(err));
    });
  };
  const close = () => {
    if (!installing) onClose();
  };

  return (
    <Modal
      className="update-dialog"
      titleId="update-title"
      closable={!installing}
      onClose={onClose}
      title={t.updateModalTitle}
      icon={<ArrowUpCircle size={16} aria-hidden />}
      closeLabel={t.close}
    >
      <div className="modal-body">
        <p>{t.updateModalMessage}</p>
        <dl className="about-facts">
          <dt>{t.updateCurrentLabel}</dt>
          <dd data-update="current">{updateInfo.currentVersion}</dd>
          <dt>{t.updateLatestLabel}</dt>
          <dd data-update="latest" className="highlight">
            {updateInfo.latestVersion}
          </dd>
          {!updateInfo.canAutoInstall && pageUrl !== "" && (
            <>
              <dt>{t.updateDownloadLabel}</dt>
              <dd>
                <button type="button" className="link-btn" data-action="open-download" onClick={openPage}>
                  <ExternalLink size={13} aria-hidden />
                  {pageUrl}
                </button>
              </dd>
            </>
          )}
        </dl>
        {installing && progress && <UpdateProgress progress={progress} t={t} />}
        {error !== null && (
          <div className="modal-error" data-update="error">
            {error}
          </div>
        )}
        <p className="muted">{t.updateDisableHint}</p>
      </div>
      <footer className="modal-footer">
        <button
          type="button"
          className="btn btn-secondary"
          data-action="update-close"
          disabled={installing}
          onClick={close}
        >
          {t.close}
        </button>
        {updateInfo.canAutoInstall ? (
          <button
            type="button"
            className="btn btn-primary"
            data-action="install-update"
            disabled={installing}
            onClick={install}
          >
            {installing && <LoaderCircle size={14} className="spin" aria-hidden />}
            {t.updateDownloadBtn}
          </button>
        ) : (
          <button
            type="button"
            className="btn btn-primary"
            data-action="open-homepage"
            disabled={pageUrl === ""}
            onClick={install}
          >
            {t.updateOpenWebsiteBtn}
          </button>
        )}
      </footer>
    </Modal>
  );
}
