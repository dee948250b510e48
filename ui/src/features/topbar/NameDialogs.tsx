import { useRef, type FormEvent } from "react";
import { Modal } from "../../lib/Modal";
import type { Dictionary } from "../../lib/i18n";
import { pathSeparator } from "../../lib/format";

interface NameDialogProps {
  title: string;
  label: string;
  inputId: string;
  placeholder: string;
  submitLabel: string;
  value: string;
  error: string;
  pathPreview: string | null;
  busy: boolean;
  selectOnOpen: boolean;
  t: Dictionary;
  onChange: (value: string) => void;
  onSubmit: () => void;
  onClose: () => void;
}

function NameDialog(p: NameDialogProps) {
  const input = useRef<HTMLInputElement>(null);
  const close = () => {
    if (!p.busy) p.onClose();
  };
  const submit = (e: FormEvent) => {
    e.preventDefault();
    if (!p.busy) p.onSubmit();
  };
  return (
    <Modal
      className="name-dialog"
      titleId={`${p.inputId}-title`}
      title={p.title}
      closable={!p.busy}
      closeLabel={p.t.close}
      onClose={close}
      initialFocus={input}
      selectOnOpen={p.selectOnOpen}
    >
      <form onSubmit={submit}>
        <div className="modal-body">
          <label htmlFor={p.inputId}>{p.label}</label>
          <input
            id={p.inputId}
            ref={input}
            type="text"
            autoComplete="off"
            spellCheck={false}
            placeholder={p.placeholder}
            value={p.value}
            onChange={(e) => p.onChange(e.target.value)}
          />
          {p.pathPreview !== null && <div className="modal-path-preview">{p.pathPreview}</div>}
          {p.error !== "" && <div className="modal-error">{p.error}</div>}
        </div>
        <footer className="modal-footer">
          <button type="button" className="btn btn-secondary" onClick={close}>
            {p.t.cancel}
          </button>
          <button type="submit" className="btn btn-primary" disabled={p.busy}>
            {p.submitLabel}
          </button>
        </footer>
      </form>
    </Modal>
  );
}

export interface CreateDialogState {
  name: string;
  error: string;
  busy: boolean;
}

export function CreateDatabaseDialog(props: {
  state: CreateDialogState;
  databasesDir: string;
  t: Dictionary;
  onChange: (v: string) => void;
  onSubmit: () => void;
  onClose: () => void;
}) {
  const { state, databasesDir, t } = props;
  const preview = databasesDir
    ? `${databasesDir}${pathSeparator(databasesDir)}${state.name.trim() || "name"}.db`
    : null;
  return (
    <NameDialog
      title={t.createModalTitle}
      label={t.createModalLabel}
      inputId="new-db-name-input"
      placeholder={t.createModalPlaceholder}
      submitLabel={t.createModalSubmit}
      value={state.name}
      error={state.error}
      pathPreview={preview}
      busy={state.busy}
      selectOnOpen={false}
      t={t}
      onChange={props.onChange}
      onSubmit={props.onSubmit}
      onClose={props.onClose}
    />
  );
}

export interface RenameDialogState {
  path: string;
  currentName: string;
  name: string;
  error: string;
  busy: boolean;
}

export function RenameDatabaseDialog(props: {
  state: RenameDialogState;
  t: Dictionary;
  onChange: (v: string) => void;
  onSubmit: () => void;
  onClose: () => void;
}) {
  const { state, t } = props;
  return (
    <NameDialog
      title={t.renameModalTitle}
      label={t.renameModalLabel}
      inputId="rename-db-name-input"
      placeholder={t.createModalPlaceholder}
      submitLabel={t.renameModalSubmit}
      value={state.name}
      error={state.error}
      pathPreview={state.path}
      busy={state.busy}
      selectOnOpen={true}
      t={t}
      onChange={props.onChange}
      onSubmit={props.onSubmit}
      onClose={props.onClose}
    />
  );
}
