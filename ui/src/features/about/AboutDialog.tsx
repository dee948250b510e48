// The about card: version, update check, changelog and licences.
import { useEffect, useMemo, useState } from "react";
import { ExternalLink, Info, LoaderCircle, RefreshCw } from "lucide-react";
import { appVersion, errorText, hasBridge, invoke, openUrl } from "../../lib/bridge";
import type { Dictionary } from "../../lib/i18n";
import { WEBSITE_URL } from "../../lib/links";
import { Modal } from "../../lib/Modal";
import type { Language, UpdateCheckResult } from "../../lib/types";
import { APP_VERSION, PRODUCT_NAME } from "../../lib/version";
import { inlineMarkup, parseChangelog, type ChangelogRelease } from "./changelog";
import { CHANGELOG } from "./changelogTexts";
import { DATA_SOURCES, OSS_COMPONENTS } from "./licenses";
import { LICENSE_TEXTS } from "./licenseTexts";
import { UpdateProgress } from "./ProgressBar";
import { useUpdateProgress } from "./useUpdateProgress";

type Status =
  | { kind: "idle" }
  | { kind: "checking" }
  | { kind: "available"; result: UpdateCheckResult }
  | { kind: "upToDate"; result: UpdateCheckResult }
  | { kind: "error"; message: string };

type View = "main" | "changelog" | "licenses";

const RELEASES: Record<Language, ChangelogRelease[]> = {
  de: parseChangelog(CHANGELOG.de),
  en: parseChangelog(CHANGELOG.en),
};

interface AboutDialogProps {
  open: boolean;
  lang: Language;
  t: Dictionary;
  onClose: () => void;
}

function Inline({ text }: { text: string }) {
  return (
    <>
      {inlineMarkup(text).map((part, i) =>
        part.kind === "code" ? (
          <code key={i}>{part.text}</code>
        ) : part.kind === "bold" ? (
          <strong key={i}>{part.text}</strong>
        ) : part.kind === "italic" ? (
          <em key={i}>{part.text}</em>
        ) : (
          <span key={i}>{part.text}</span>
        ),
      )}
    </>
  );
}

const open = (url: string) => {
  if (url) openUrl(url).catch(() => {});
};

export function AboutDialog(props: AboutDialogProps) {
  if (!props.open) return null;
  return <AboutCard {...props} />;
}

function AboutCard({ lang, t, onClose }: AboutDialogProps) {
  const [version, setVersion] = useState(APP_VERSION);
  const [status, setStatus] = useState<Status>({ kind: "idle" });
  const [installing, setInstalling] = useState(false);
  const [view, setView] = useState<View>("main");
  const [progress, setProgress] = useUpdateProgress(true);
  const releases = useMemo(() => (RELEASES[lang].length > 0 ? RELEASES[lang] : RELEASES.de), [lang]);

  useEffect(() => {
    if (!hasBridge()) return;
    let current = true;
    appVersion().then(
      (v) => current && typeof v === "string" && v !== "" && setVersion(v),
      () => {},
    );
    return () => {
      current = false;
    };
  }, []);

  const check = () => {
    if (status.kind === "checking" || installing) return;
    setStatus({ kind: "checking" });
    invoke("check_for_updates").then(
      (result) => setStatus(result.updateAvailable ? { kind: "available", result } : { kind: "upToDate", result }),
      (err: unknown) => setStatus({ kind: "error", message: errorText(err) }),
    );
  };
  const install = () => {
    if (installing) return;
    setInstalling(true);
    setProgress({ stage: "downloading", downloaded: 0, total: null, percent: null });
    invoke("download_and_install_update").catch((err: unknown) => {
      setInstalling(false);
      setProgress(null);
      setStatus({ kind: "error", message: errorText(err) });
    });
  };
  const escape = () => {
    if (view === "main") return false;
    setView("main");
    return true;
  };
  const close = () => {
    if (!installing) onClose();
  };

  const footerBackAndClose = (
    <footer className="modal-footer">
      <button type="button" className="btn btn-secondary" data-action="about-back" onClick={() => setView("main")}>
        {t.aboutChangelogBackBtn}
      </button>
      <button type="button" className="btn btn-primary" onClick={close}>
        {t.close}
      </button>
    </footer>
  );

  return (
    <Modal
      className={`about-dialog${view === "main" ? "" : " wide"}`}
      titleId="about-title"
      closable={!installing}
      onClose={onClose}
      onEscape={escape}

      title={view === "changelog" ? t.aboutChangelogTitle : view === "licenses" ? t.aboutLicensesTitle : t.aboutTitle}
      icon={<Info size={16} aria-hidden />}
      closeLabel={t.close}
    >
      {view === "main" && (
        <>
          <div className="modal-body about-body">
            <div className="about-head">
              <img src="/app-icon.png" alt={PRODUCT_NAME} width={56} height={56} />
              <div>
                <div className="about-product">{PRODUCT_NAME}</div>
                <div className="muted" data-about-version>
                  {t.aboutVersionLabel} {version}
                </div>
              </div>
            </div>
            <dl className="about-facts">
              <dt>{t.aboutAuthorLabel}</dt>
              <dd>{t.aboutAuthorValue}</dd>
              <dt>{t.aboutLicenseLabel}</dt>
              <dd>
                {t.aboutLicenseValue} – {t.aboutLicenseNote}
              </dd>
              {WEBSITE_URL !== "" && (
                <>
                  <dt>{t.aboutWebsiteLabel}</dt>
                  <dd>
                    <button type="button" className="link-btn" onClick={() => open(WEBSITE_URL)}>
                      {WEBSITE_URL}
                    </button>
                  </dd>
                </>
              )}
            </dl>
            {status.kind !== "idle" && status.kind !== "checking" && (
              <div className={`about-status ${status.kind}`} data-about-status={status.kind}>
                {status.kind === "available" && (
                  <>
                    <div>{t.aboutUpdateAvailable(status.result.latestVersion)}</div>
                    {status.result.canAutoInstall ? (
                      installing && progress ? (
                        <UpdateProgress progress={progress} t={t} />
                      ) : (
                        <button
                          type="button"
                          className="btn btn-primary"
                          data-action="install-update"
                          onClick={install}
                          disabled={installing}
                        >
                          {t.updateDownloadBtn}
                        </button>
                      )
                    ) : (
                      (status.result.downloadUrl || WEBSITE_URL) !== "" && (
                        <button
                          type="button"
                          className="link-btn"
                          data-action="open-download"
                          onClick={() => open(status.result.downloadUrl || WEBSITE_URL)}
                        >
                          <ExternalLink size={13} aria-hidden />
                          {status.result.downloadUrl || WEBSITE_URL}
                        </button>
                      )
                    )}
                  </>
                )}
                {status.kind === "upToDate" && <div>{t.aboutUpdateUpToDate(status.result.currentVersion)}</div>}
                {status.kind === "error" && <div>{status.message}</div>}
              </div>
            )}
          </div>
          <footer className="modal-footer">
            <button
              type="button"
              className="btn btn-secondary"
              data-action="check-updates"
              disabled={status.kind === "checking" || installing}
              onClick={check}
            >
              {status.kind === "checking" ? (
                <LoaderCircle size={14} className="spin" aria-hidden />
              ) : (
                <RefreshCw size={14} aria-hidden />
              )}
              {status.kind === "checking" ? t.aboutCheckUpdatesChecking : t.aboutCheckUpdatesBtn}
            </button>
            <button
              type="button"
              className="btn btn-secondary"
              data-action="changelog"
              disabled={installing}
              onClick={() => setView("changelog")}
            >
              {t.aboutChangelogBtn}
            </button>
            <button
              type="button"
              className="btn btn-secondary"
              data-action="licenses"
              disabled={installing}
              onClick={() => setView("licenses")}
            >
              {t.aboutLicensesBtn}
            </button>
            <button
              type="button"
              className="btn btn-primary"
              data-action="about-ok"
              disabled={installing}
              onClick={close}
            >
              {t.ok}
            </button>
          </footer>
        </>
      )}
      {view === "changelog" && (
        <>
          <div className="modal-body about-scroll" data-view="changelog">
            {releases.map((r) => (
              <section key={r.version} className="changelog-release">
                <div className="changelog-head">
                  <span className="badge">v{r.version}</span>
                  {r.date && <span className="muted">{r.date}</span>}
                </div>
                {r.sections.map((s, i) => (
                  <div key={i} className="changelog-section">
                    {s.title !== "" && (
                      <div className="changelog-title">
                        <span className={`changelog-dot ${s.kind}`} aria-hidden />
                        {s.title}
                      </div>
                    )}
                    <ul>
                      {s.items.map((item, j) => (
                        <li key={j}>
                          <Inline text={item} />
                        </li>
                      ))}
                    </ul>
                  </div>
                ))}
              </section>
            ))}
          </div>
          {footerBackAndClose}
        </>
      )}
      {view === "licenses" && (
        <>
          <div className="modal-body about-scroll" data-view="licenses">
            <section className="license-card">
              <h3>{t.aboutLicensesFreewareTitle}</h3>
              <p>
                {PRODUCT_NAME} {version}: {t.aboutLicenseValue}. {t.aboutLicenseNote}
              </p>
            </section>
            <section className="license-card">
              <h3>{t.aboutLicensesDataTitle}</h3>
              {DATA_SOURCES.map((d) => (
                <div key={d.name} className="license-row">
                  <button type="button" className="link-btn" onClick={() => open(d.url)}>
                    {d.name}
                  </button>
                  <span className="badge">{d.license}</span>
                  <span className="muted">{d.note[lang]}</span>
                </div>
              ))}
            </section>
            <section className="license-card">
              <h3>{t.aboutLicensesOssTitle}</h3>
              {OSS_COMPONENTS.map((c) => (
                <div key={c.name} className="license-row">
                  <button type="button" className="link-btn" onClick={() => open(c.url)}>
                    {c.name}
                  </button>
                  <span className="badge">{c.license}</span>
                  <span className="muted">{c.attribution}</span>
                </div>
              ))}
            </section>
            <section className="license-card">
              <h3>{t.aboutLicensesTextsTitle}</h3>
              {LICENSE_TEXTS.map((l) => (
                <details key={l.name}>
                  <summary>{l.name}</summary>
                  <pre className="license-text">{l.text}</pre>
                </details>
              ))}
            </section>
          </div>
          {footerBackAndClose}
        </>
      )}
    </Modal>
  );
}
