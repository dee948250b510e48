// Copies or moves caches into another database: action, scope, target (existing or new), conflict policy.
import { useState } from "react";
import { FolderOpen } from "lucide-react";
import { errorText, openFileDialog } from "../../lib/bridge";
import { pathSeparator } from "../../lib/format";
import type { Dictionary } from "../../lib/i18n";
import type { Language } from "../../lib/types";
import { Modal } from "../../lib/Modal";
import { ScopeCard } from "../../lib/ScopeCard";
import type { DbStatus, TransferCachesRequest, TransferConflictPolicy } from "../../lib/types";
import {
  canSubmit,
  defaultTransferScope,
  initialTransferForm,
  newDatabasePreview,
  otherDatabases,
  transferRequest,
  type TransferForm,
  type TransferScope,
} from "./transferModel";
import "./transfer.css";

export interface TransferCachesDialogProps {
  open: boolean;
  dbStatus: DbStatus;
  selectedGcCodes: readonly string[];
  filteredGcCodes: readonly string[];
  allGcCodes: readonly string[];
  overrideGcCodes?: readonly string[] | null;
  isFiltered: boolean;
  t: Dictionary;
  language: Language;
  // answers null on success, else the error text to show
  onTransfer: (request: TransferCachesRequest) => Promise<string | null>;
  onClose: () => void;
}

export function TransferCachesDialog(p: TransferCachesDialogProps) {
  if (!p.open) return null;
  return <TransferCard {...p} />;
}

function TransferCard(p: TransferCachesDialogProps) {
  const { t, dbStatus } = p;
  const selection = p.overrideGcCodes && p.overrideGcCodes.length > 0 ? p.overrideGcCodes : p.selectedGcCodes;
  const lists: Record<TransferScope, readonly string[]> = {
    selected: selection,
    filtered: p.filteredGcCodes,
    all: p.allGcCodes,
  };
  const others = otherDatabases(dbStatus);
  const [scope, setScope] = useState<TransferScope>(() =>
    defaultTransferScope(selection, p.filteredGcCodes, p.isFiltered),
  );
  const [form, setForm] = useState<TransferForm>(() => initialTransferForm(others));
  const [chosen, setChosen] = useState<string | null>(null);
  const [error, setError] = useState("");
  const [running, setRunning] = useState(false);
  const codes = lists[scope];
  const patch = (next: Partial<TransferForm>, clearError = true) => {
    setForm((f) => ({ ...f, ...next }));
    if (clearError) setError("");
  };
  const close = () => {
    if (!running) p.onClose();
  };

  const browse = async () => {
    try {
      const path = await openFileDialog({
        title: t.transferTargetBrowseTitle,
        multiple: false,
        filters: [{ name: t.sqliteFilterName, extensions: ["db", "sqlite", "sqlite3"] }],
      });
      if (!path) return;
      setChosen(path);
      patch({ kind: "existing", path });
    } catch (err) {
      setError(errorText(err));
    }
  };

  const submit = async () => {
    if (!canSubmit(form, codes, running)) return;
    setRunning(true);
    let failure: string | null = null;
    try {
      failure = await p.onTransfer(transferRequest(form, codes));
    } catch (err) {
      failure = errorText(err);
    } finally {
      setRunning(false);
    }
    if (failure === null) p.onClose();
    else setError(failure);
  };

  const extraPath = chosen !== null && !others.some((d) => d.path === chosen) ? chosen : null;
  const move = form.mode === "move";
  const n = codes.length;
  const policies: [TransferConflictPolicy, string, string][] = [
    ["overwrite", t.transferConflictOverwrite, t.transferConflictOverwriteDesc],
    ["newer", t.transferConflictNewer, t.transferConflictNewerDesc],
    ["skip", t.transferConflictSkip, t.transferConflictSkipDesc],
  ];

  const scopeCard = (s: TransferScope, label: string) => (
    <ScopeCard
      key={s}
      scope={s}
      active={scope === s}
      label={label}
      count={lists[s].length}
      language={p.language}
      onSelect={setScope}
    />
  );

  return (
    <Modal
      className="xfer-dialog"
      titleId="xfer-title"
      closable={!running}
      onClose={close}
      title={t.transferModalTitle}
      closeLabel={t.close}
    >
      <div className="modal-body xfer-body">
        <section>
          <h3>{t.transferModeLabel}</h3>
          <div className="xfer-cards two">
            {(
              [
                ["copy", t.transferModeCopy, t.transferModeCopyDesc],
                ["move", t.transferModeMove, t.transferModeMoveDesc],
              ] as const
            ).map(([mode, label, desc]) => (
              <button
                key={mode}
                type="button"
                className={`scope-card xfer-card${form.mode === mode ? " active" : ""}`}
                data-mode={mode}
                aria-pressed={form.mode === mode}
                onClick={() => patch({ mode }, false)}
              >
                <strong>{label}</strong>
                <span className="muted">{desc}</span>
              </button>
            ))}
          </div>
          {move && <p className="xfer-warning">{t.transferMoveWarning}</p>}
        </section>
        <section>
          <h3>{t.bulkEditScopeLabel}</h3>
          <div className="scope-cards">
            {scopeCard("selected", t.bulkEditScopeSelected)}
            {scopeCard("filtered", t.bulkEditScopeFiltered)}
            {scopeCard("all", t.bulkEditScopeAll)}
          </div>
        </section>
        <section>
          <h3>{t.transferTargetLabel}</h3>
          <div className="segmented">
            {(
              [
                ["existing", t.transferTargetExisting],
                ["new", t.transferTargetNew],
              ] as const
            ).map(([kind, label]) => (
              <button
                key={kind}
                type="button"
                className={`segmented-btn${form.kind === kind ? " active" : ""}`}
                data-kind={kind}
                onClick={() => patch({ kind })}
              >
                {label}
              </button>
            ))}
          </div>
          {form.kind === "existing" ? (
            <div className="xfer-target">
              <div className="xfer-target-row">
                <select name="xfer-target" value={form.path} onChange={(e) => patch({ path: e.target.value })}>
                  <option value="">{t.transferTargetSelectPlaceholder}</option>
                  {others.map((d) => (
                    <option key={d.path} value={d.path}>
                      {d.name}
                    </option>
                  ))}
                  {extraPath !== null && <option value={extraPath}>{extraPath}</option>}
                </select>
                <button type="button" className="btn btn-secondary btn-sm" onClick={() => void browse()}>
                  <FolderOpen size={14} aria-hidden /> {t.transferTargetBrowseBtn}
                </button>
              </div>
              {form.path !== "" && <div className="modal-path-preview">{form.path}</div>}
              {others.length === 0 && chosen === null && <p className="muted">{t.transferTargetNoOtherDbs}</p>}
            </div>
          ) : (
            <div className="xfer-target">
              <input
                name="xfer-name"
                value={form.name}
                placeholder={t.transferTargetNewPlaceholder}
                onChange={(e) => patch({ name: e.target.value })}
                onKeyDown={(e) => {
                  if (e.key !== "Enter" || e.nativeEvent.isComposing) return;
                  e.preventDefault();
                  void submit();
                }}
              />
              {dbStatus.databasesDir !== "" && (
                <div className="modal-path-preview" data-testid="xfer-preview">
                  {newDatabasePreview(dbStatus.databasesDir, form.name, pathSeparator(dbStatus.databasesDir))}
                </div>
              )}
            </div>
          )}
        </section>
        <section>
          <h3>{t.transferConflictLabel}</h3>
          {policies.map(([policy, label, desc]) => (
            <label key={policy} className="xfer-policy">
              <input
                type="radio"
                name="xfer-policy"
                value={policy}
                checked={form.policy === policy}
                onChange={() => patch({ policy }, false)}
              />
              <span>
                <strong>{label}</strong> <span className="muted">{desc}</span>
              </span>
            </label>
          ))}
        </section>
        {error !== "" && (
          <div className="modal-error" role="alert" data-testid="xfer-error">
            {error}
          </div>
        )}
      </div>
      <footer className="modal-footer">
        <button type="button" className="btn btn-secondary" onClick={close} disabled={running}>
          {t.cancel}
        </button>
        <button
          type="button"
          className={`btn ${move ? "btn-danger" : "btn-primary"}`}
          data-action="transfer-submit"
          disabled={!canSubmit(form, codes, running)}
          onClick={() => void submit()}
        >
          {running ? t.transferSubmitting : move ? t.transferSubmitMove(n) : t.transferSubmitCopy(n)}
        </button>
      </footer>
    </Modal>
  );
}
