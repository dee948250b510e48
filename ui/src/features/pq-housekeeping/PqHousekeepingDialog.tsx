// Prepares the pocket-query job: name filters, found caches (move or delete), caches missing from the
// pocket queries (archive, mark) and own caches; loads the settings stored for the active database.
import { useEffect, useState } from "react";
import { FolderOpen } from "lucide-react";
import { invoke, openFileDialog } from "../../lib/bridge";
import type { Dictionary } from "../../lib/i18n";
import { Checkbox } from "../../lib/ChoiceFields";
import { Modal } from "../../lib/Modal";
import type { DbStatus } from "../../lib/types";
import {
  defaultPqSettings,
  normalizePqSettings,
  otherPqDatabases,
  pqStartError,
  pqStartSettings,
  pqTargetMissing,
  withDeleteFound,
  withMoveFound,
  type PqHousekeepingSettings,
} from "./pqModel";
import "./pq.css";

export interface PqHousekeepingDialogProps {
  open: boolean;
  dbName: string;
  dbStatus: DbStatus;
  cacherName: string | null;
  t: Dictionary;
  onStart: (settings: PqHousekeepingSettings) => void;
  onClose: () => void;
}

export function PqHousekeepingDialog(p: PqHousekeepingDialogProps) {
  if (!p.open) return null;
  return <PqCard {...p} />;
}

function PqCard(p: PqHousekeepingDialogProps) {
  const { t, dbStatus } = p;
  const [form, setForm] = useState<PqHousekeepingSettings>(defaultPqSettings);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState("");
  const others = otherPqDatabases(dbStatus);
  const ownName = (p.cacherName ?? "").trim();
  const dbLabel = dbStatus.activeName ?? p.dbName;

  useEffect(() => {
    let live = true;
    setError("");
    setLoading(true);
    invoke("get_pq_housekeeping_settings")
      .then((raw) => {
        if (live) setForm(normalizePqSettings(raw));
      })
      .catch(() => {
        if (live) setForm(defaultPqSettings);
      })
      .finally(() => {
        if (live) setLoading(false);
      });
    return () => {
      live = false;
    };
  }, [p.dbName]);

  const patch = (next: Partial<PqHousekeepingSettings>, clearError = false) => {
    setForm((f) => ({ ...f, ...next }));
    if (clearError) setError("");
  };
  const setMove = (on: boolean) => {
    setForm((f) => withMoveFound(f, on, others));
    setError("");
  };
  const setDelete = (on: boolean) => {
    setForm((f) => withDeleteFound(f, on));
    setError("");
  };
  const browse = async () => {
    try {
      const path = await openFileDialog({
        title: t.pqMoveFoundTargetLabel,
        multiple: false,
        defaultPath: dbStatus.databasesDir,
        filters: [{ name: "SQLite", extensions: ["db", "sqlite", "sqlite3"] }],
      });
      if (!path || path.trim() === "") return;
      setForm((f) => ({ ...f, moveFoundToDb: true, deleteFound: false, moveFoundTargetDb: path }));
      setError("");
    } catch {
      // a failing file dialog changes nothing
    }
  };
  const start = () => {
    const failure = pqStartError(form, dbStatus.activePath, t);
    if (failure) {
      setError(failure);
      return;
    }
    setError("");
    p.onStart(pqStartSettings(form));
  };

  const target = form.moveFoundTargetDb;
  const targetListed = others.some((d) => d.path === target);
  const ownWarning = (form.excludeOwnCaches || form.skipOwnCachesOnImport) && ownName === "";
  const name = ownName === "" ? null : ownName;

  // A name filter's field: label, input and hint.
  const nameField = (
    name: string,
    key: "nameInclude" | "nameExclude",
    label: string,
    placeholder: string,
    hint: string,
  ) => (
    <>
      <label className="pq-field">
        <span>{label}</span>
        <input
          name={name}
          value={form[key]}
          placeholder={placeholder}
          onChange={(e) => patch({ [key]: e.target.value })}
        />
      </label>
      <p className="muted pq-hint">{hint}</p>
    </>
  );

  return (
    <Modal
      className="pq-dialog"
      titleId="pq-title"
      onClose={p.onClose}
      title={t.pqModalTitle}
      subtitle={<p className="muted pq-subtitle">{t.pqModalSubtitle(dbLabel)}</p>}
      headerExtra={<span className="pq-db-badge">{dbLabel}</span>}
      closeLabel={t.close}
    >
      <fieldset className="modal-body pq-body" disabled={loading}>
        <section className="pq-section" data-section="filter">
          <h3>{t.pqFilterSectionTitle}</h3>
          {nameField("pq-include", "nameInclude", t.pqIncludeLabel, t.pqIncludePlaceholder, t.pqIncludeHint)}
          {nameField("pq-exclude", "nameExclude", t.pqExcludeLabel, t.pqExcludePlaceholder, t.pqExcludeHint)}
        </section>

        <section className="pq-section" data-section="found">
          <h3>{t.pqMoveFoundSectionTitle}</h3>
          <p className="muted pq-hint">{t.pqMoveFoundHint}</p>
          <Checkbox
            className="pq-check"
            name="pq-move-found"
            label={t.pqMoveFoundLabel}
            checked={form.moveFoundToDb}
            onCheckedChange={setMove}
          />
          {form.moveFoundToDb && (
            <div className="pq-target">
              <select
                name="pq-move-target"
                aria-label={t.pqMoveFoundTargetLabel}
                value={target}
                onChange={(e) => patch({ moveFoundTargetDb: e.target.value }, true)}
              >
                <option value="">{t.pqMoveFoundSelectPlaceholder}</option>
                {others.map((d) => (
                  <option key={d.path} value={d.path}>
                    {`${d.name} (${d.path})`}
                  </option>
                ))}
                {target !== "" && !targetListed && <option value={target}>{target}</option>}
              </select>
              <button type="button" className="btn" onClick={() => void browse()}>
                <FolderOpen size={14} aria-hidden /> {t.pqMoveFoundBrowseBtn}
              </button>
            </div>
          )}
          {form.moveFoundToDb && others.length === 0 && target === "" && (
            <p className="muted pq-note">{t.pqMoveFoundNoOtherDbs}</p>
          )}
          {form.moveFoundToDb && pqTargetMissing(form, dbStatus) && (
            <p className="pq-warning">{t.pqMoveFoundMissingWarning}</p>
          )}
          <Checkbox
            className="pq-check"
            name="pq-delete-found"
            label={t.pqDeleteFoundLabel}
            checked={form.deleteFound}
            onCheckedChange={setDelete}
          />
          {form.deleteFound && <p className="pq-warning">{t.pqDeleteFoundHint}</p>}
        </section>

        <section className="pq-section" data-section="missing">
          <h3>{t.pqHousekeepingSectionTitle}</h3>
          <p className="muted pq-hint">{t.pqHousekeepingHint}</p>
          <Checkbox
            className="pq-check"
            name="pq-archive-missing"
            label={t.pqArchiveMissingLabel}
            checked={form.archiveMissing}
            onCheckedChange={(checked) => patch({ archiveMissing: checked })}
          />
          <Checkbox
            className="pq-check"
            name="pq-mark-missing"
            label={t.pqMarkMissingLabel}
            checked={form.markMissing}
            onCheckedChange={(checked) => patch({ markMissing: checked }, !checked)}
          />
          {form.markMissing && (
            <div className="pq-mark">
              <label className="pq-field">
                <span>{t.pqMarkFieldLabel}</span>
                <select
                  name="pq-mark-field"
                  value={form.markUserField}
                  onChange={(e) => patch({ markUserField: Number(e.target.value) })}
                >
                  {[t.colUserData1, t.colUserData2, t.colUserData3, t.colUserData4].map((label, i) => (
                    <option key={label} value={i + 1}>
                      {label}
                    </option>
                  ))}
                </select>
              </label>
              <label className="pq-field">
                <span>{t.pqMarkValueLabel}</span>
                <input
                  name="pq-mark-value"
                  value={form.markValue}
                  placeholder={t.pqMarkValuePlaceholder}
                  onChange={(e) => patch({ markValue: e.target.value }, true)}
                />
              </label>
            </div>
          )}
        </section>

        <section className="pq-section" data-section="own">
          <h3>{t.pqExcludeOwnSectionTitle}</h3>
          <Checkbox
            className="pq-check"
            name="pq-skip-own-import"
            label={t.pqSkipOwnImportLabel}
            checked={form.skipOwnCachesOnImport}
            onCheckedChange={(checked) => patch({ skipOwnCachesOnImport: checked })}
          />
          <p className="muted pq-hint">{t.pqSkipOwnImportHint(name)}</p>
          <Checkbox
            className="pq-check"
            name="pq-exclude-own"
            label={t.pqExcludeOwnLabel}
            checked={form.excludeOwnCaches}
            onCheckedChange={(checked) => patch({ excludeOwnCaches: checked })}
          />
          <p className="muted pq-hint">{t.pqExcludeOwnHint(name)}</p>
          {ownWarning && <p className="pq-warning">{t.pqExcludeOwnNoCacherNameWarning}</p>}
        </section>
        <p className="muted pq-hint">{t.pqSavedPerDbHint}</p>
        {error && (
          <p className="pq-error" role="alert">
            {error}
          </p>
        )}
      </fieldset>
      <footer className="modal-footer">
        <button type="button" className="btn" onClick={p.onClose}>
          {t.cancel}
        </button>
        <button type="button" className="btn primary" name="pq-start" disabled={loading} onClick={start}>
          {t.pqStartBtn}
        </button>
      </footer>
    </Modal>
  );
}
