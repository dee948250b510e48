// The settings card: every change takes effect at once through onChange.
import { useEffect, useState, type ReactNode } from "react";
import {
  BellRing,
  FolderOpen,
  Globe,
  House,
  Languages,
  FlaskConical,
  Moon,
  ScrollText,
  Star,
  StickyNote,
  Sun,
  Trash2,
  User,
  X,
} from "lucide-react";
import { invoke } from "../../lib/bridge";
import { parseCoordinates } from "../../lib/geo";
import type { Dictionary } from "../../lib/i18n";
import { Modal } from "../../lib/Modal";
import type { AppSettings, ErrorLogInfo } from "../../lib/types";
import { APP_VERSION, PRODUCT_NAME } from "../../lib/version";
import {
  applyHomeText,
  errorLogLine,
  homeFieldText,
  homePreview,
  labFindsFromInput,
  withCacherName,
} from "./settingsRules";

interface SettingsDialogProps {
  open: boolean;
  settings: AppSettings;
  t: Dictionary;
  onChange: (settings: AppSettings) => void;
  onClose: () => void;
}

interface Choice<V> {
  label: string;
  value: V;
}

function Segmented<V extends string | boolean>({
  name,
  value,
  choices,
  onPick,
}: {
  name: string;
  value: V;
  choices: Choice<V>[];
  onPick: (v: V) => void;
}) {
  return (
    <div className="segmented" role="group" data-setting={name}>
      {choices.map((c) => (
        <button
          key={String(c.value)}
          type="button"
          className={`segmented-btn${c.value === value ? " active" : ""}`}
          aria-pressed={c.value === value}
          onClick={() => onPick(c.value)}
        >
          {c.label}
        </button>
      ))}
    </div>
  );
}

function Row({ icon, title, desc, children }: { icon: ReactNode; title: string; desc: string; children: ReactNode }) {
  return (
    <div className="settings-row">
      <div className="settings-row-text">
        <div className="settings-row-title">
          {icon}
          <span>{title}</span>
        </div>
        <div className="settings-row-desc">{desc}</div>
      </div>
      {children}
    </div>
  );
}

export function SettingsDialog({ open, settings, t, onChange, onClose }: SettingsDialogProps) {
  const [nameText, setNameText] = useState("");
  const [homeText, setHomeText] = useState("");
  const [homeError, setHomeError] = useState<string | null>(null);
  const [logInfo, setLogInfo] = useState<ErrorLogInfo | null>(null);

  const loadLogInfo = () => {
    invoke("get_error_log_info").then(setLogInfo, () => setLogInfo(null));
  };

  useEffect(() => {
    if (!open) return;
    setNameText(settings.cacherName ?? "");
    setHomeText(homeFieldText(settings));
    setHomeError(null);
    loadLogInfo();
    // reset from the stored values on opening and when they change
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [open, settings.cacherName, settings.homeLat, settings.homeLon]);

  if (!open) return null;

  const set = (patch: Partial<AppSettings>) => onChange({ ...settings, ...patch });
  const onOff = (value: boolean, key: keyof AppSettings, name: string) => (
    <Segmented
      name={name}
      value={value}
      choices={[
        { label: t.settingsUpdateOn, value: true },
        { label: t.settingsUpdateOff, value: false },
      ]}
      onPick={(v) => set({ [key]: v } as Partial<AppSettings>)}
    />
  );
  const homeParsed = homeText.trim() === "" ? null : parseCoordinates(homeText);
  const homeUnparsable = homeText.trim() !== "" && homeParsed === null;
  const hasHome = settings.homeLat !== null && settings.homeLon !== null;
  const applyHome = () => {
    const r = applyHomeText(settings, homeText);
    if (r.kind === "invalid") {
      setHomeError(t.settingsHomeCoordsInvalid);
      return;
    }
    setHomeError(null);
    if (r.kind === "set") setHomeText(r.fieldText);
    onChange(r.settings);
  };
  const clearHome = () => {
    setHomeText("");
    setHomeError(null);
    onChange({ ...settings, homeLat: null, homeLon: null, gcProfileSyncDismissedHome: false });
  };

  return (
    <Modal
      className="settings-dialog"
      titleId="settings-title"
      onClose={onClose}
      title={t.settingsTitle}
      closeLabel={t.close}
    >
      <div className="modal-body settings-body">
        <div className="settings-col">
          <Row icon={<Languages size={15} aria-hidden />} title={t.settingsLanguageLabel} desc={t.settingsLanguageDesc}>
            <Segmented
              name="language"
              value={settings.language}
              choices={[
                { label: "Deutsch", value: "de" },
                { label: "English", value: "en" },
              ]}
              onPick={(language) => set({ language })}
            />
          </Row>
          <Row
            icon={settings.theme === "light" ? <Sun size={15} aria-hidden /> : <Moon size={15} aria-hidden />}
            title={t.settingsThemeLabel}
            desc={t.settingsThemeDesc}
          >
            <Segmented
              name="theme"
              value={settings.theme}
              choices={[
                { label: t.themeDark, value: "dark" },
                { label: t.themeLight, value: "light" },
                { label: t.themeSystem, value: "system" },
              ]}
              onPick={(theme) => set({ theme })}
            />
          </Row>
          <Row icon={<Globe size={15} aria-hidden />} title={t.settingsBrowserLabel} desc={t.settingsBrowserDesc}>
            <Segmented
              name="listingBrowser"
              value={settings.listingBrowser}
              choices={[
                { label: t.settingsBrowserInternal, value: "internal" },
                { label: t.settingsBrowserSystem, value: "system" },
              ]}
              onPick={(listingBrowser) => set({ listingBrowser })}
            />
          </Row>
          <Row icon={<Star size={15} aria-hidden />} title={t.settingsScrapeFavsLabel} desc={t.settingsScrapeFavsDesc}>
            {onOff(settings.scrapeFavoritePoints, "scrapeFavoritePoints", "scrapeFavoritePoints")}
          </Row>
          <Row
            icon={<StickyNote size={15} aria-hidden />}
            title={t.settingsScrapeNoteLabel}
            desc={t.settingsScrapeNoteDesc}
          >
            {onOff(settings.scrapePersonalNote, "scrapePersonalNote", "scrapePersonalNote")}
          </Row>
          <Row icon={<BellRing size={15} aria-hidden />} title={t.settingsUpdateLabel} desc={t.settingsUpdateDesc}>
            {onOff(settings.checkForUpdates, "checkForUpdates", "checkForUpdates")}
          </Row>
        </div>
        <div className="settings-col">
          <section className="settings-block">
            <div className="settings-row-title">
              <User size={15} aria-hidden />
              <label htmlFor="settings-cacher-name">{t.settingsCacherNameLabel}</label>
            </div>
            <div className="settings-row-desc">{t.settingsCacherNameDesc}</div>
            <div className="settings-inline">
              <input
                id="settings-cacher-name"
                type="text"
                autoComplete="off"
                spellCheck={false}
                placeholder={t.settingsCacherNamePlaceholder}
                value={nameText}
                onChange={(e) => {
                  setNameText(e.target.value);
                  onChange(withCacherName(settings, e.target.value));
                }}
              />
              {settings.cacherName !== null && settings.cacherName.trim() !== "" && (
                <button
                  type="button"
                  className="icon-btn"
                  data-action="clear-cacher-name"
                  title={t.settingsCacherNameClear}
                  aria-label={t.settingsCacherNameClear}
                  onClick={() => {
                    setNameText("");
                    onChange({ ...settings, cacherName: null, gcProfileSyncDismissedName: false });
                  }}
                >
                  <X size={14} aria-hidden />
                </button>
              )}
            </div>
          </section>
          <section className="settings-block">
            <div className="settings-row-title">
              <House size={15} aria-hidden />
              <label htmlFor="settings-home">{t.settingsHomeCoordsLabel}</label>
            </div>
            <div className="settings-row-desc">{t.settingsHomeCoordsDesc}</div>
            <div className="settings-inline">
              <input
                id="settings-home"
                className="mono"
                type="text"
                autoComplete="off"
                spellCheck={false}
                placeholder={t.settingsHomeCoordsPlaceholder}
                value={homeText}
                onChange={(e) => {
                  setHomeText(e.target.value);
                  setHomeError(null);
                }}
                onKeyDown={(e) => {
                  if (e.key === "Enter") {
                    e.preventDefault();
                    applyHome();
                  }
                }}
              />
              <button
                type="button"
                className="btn btn-primary"
                data-action="apply-home"
                disabled={homeUnparsable}
                onClick={applyHome}
              >
                {t.settingsHomeCoordsApply}
              </button>
              {hasHome && (
                <button type="button" className="btn btn-secondary" data-action="clear-home" onClick={clearHome}>
                  {t.settingsHomeCoordsClear}
                </button>
              )}
            </div>
            {homeError !== null ? (
              <div className="modal-error" data-home="error">
                {homeError}
              </div>
            ) : homeParsed ? (
              <div className="mono muted" data-home="preview">
                {homePreview(homeParsed)}
              </div>
            ) : (
              !hasHome && (
                <div className="muted" data-home="unset">
                  {t.settingsHomeCoordsNotSet}
                </div>
              )
            )}
          </section>
          <section className="settings-block">
            <div className="settings-row-title">
              <FlaskConical size={15} aria-hidden />
              <label htmlFor="settings-lab-finds">{t.settingsLabFindsLabel}</label>
            </div>
            <div className="settings-row-desc">{t.settingsLabFindsDesc}</div>
            <input
              id="settings-lab-finds"
              type="number"
              min={0}
              max={999999}
              step={1}
              inputMode="numeric"
              value={settings.labCacheFinds}
              onChange={(e) => set({ labCacheFinds: labFindsFromInput(e.target.value) })}
            />
          </section>
          <section className="settings-block">
            <div className="settings-row-title">
              <ScrollText size={15} aria-hidden />
              <span>{t.settingsErrorLogLabel}</span>
            </div>
            <div className="settings-row-desc">{t.settingsErrorLogDesc}</div>
            <div className="settings-inline">
              <button
                type="button"
                className="btn btn-secondary"
                data-action="open-error-log"
                onClick={() => invoke("open_error_log").catch(() => {})}
              >
                <FolderOpen size={14} aria-hidden />
                {logInfo?.exists ? t.settingsErrorLogOpen : t.settingsErrorLogOpenDir}
              </button>
              <button
                type="button"
                className="icon-btn"
                data-action="clear-error-log"
                title={t.settingsErrorLogClear}
                aria-label={t.settingsErrorLogClear}
                disabled={!logInfo?.exists}
                onClick={() =>
                  invoke("clear_error_log")
                    .catch(() => {})
                    .then(loadLogInfo)
                }
              >
                <Trash2 size={14} aria-hidden />
              </button>
            </div>
            {logInfo && (
              <div className="mono muted settings-log-line" data-error-log-line title={logInfo.path}>
                {errorLogLine(logInfo, t.settingsErrorLogEmpty)}
              </div>
            )}
          </section>
        </div>
      </div>
      <footer className="modal-footer settings-footer">
        <span className="mono muted">
          {PRODUCT_NAME} {APP_VERSION}
        </span>
        <button type="button" className="btn btn-secondary" onClick={onClose}>
          {t.close}
        </button>
      </footer>
    </Modal>
  );
}
