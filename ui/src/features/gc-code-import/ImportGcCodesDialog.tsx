// Placeholder caches from a pasted text: reads the clipboard on opening, finds the GC codes, shows which
// are new, and hands the new ones to the shell, optionally with a user-data-1 text.
import { Check, ClipboardPaste, ListPlus, Loader2 } from "lucide-react";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { Modal } from "../../lib/Modal";
import type { Dictionary } from "../../lib/i18n";
import { CHIP_LIMIT, extractGcCodes, splitCodes } from "./extract";

interface Props {
  open: boolean;
  dbName: string | null;
  // upper-cased codes of the loaded cache list
  existingGcCodes: ReadonlySet<string>;
  t: Dictionary;
  onImport: (codes: string[], userData1: string, sendToProjectGc: boolean) => Promise<void>;
  onClose: () => void;
  // the Project-GC action is offered only when the shell can send lists there
  projectGcAvailable?: boolean;
}

type Busy = "create" | "pgc" | null;

export function ImportGcCodesDialog(props: Props) {
  const { open, t } = props;
  const [text, setText] = useState("");
  const [userData, setUserData] = useState("");
  const [busy, setBusy] = useState<Busy>(null);
  const [hint, setHint] = useState(false);
  const textRef = useRef<HTMLTextAreaElement>(null);
  const generation = useRef(0);

  const focusText = () => setTimeout(() => textRef.current?.focus(), 0);
  const readClipboard = useCallback(async () => {
    const mine = ++generation.current;
    setHint(false);
    const read = navigator.clipboard?.readText?.bind(navigator.clipboard);
    if (!read) {
      focusText();
      return;
    }
    try {
      const clip = await read();
      if (mine !== generation.current) return;
      if (clip.trim() !== "") setText(clip);
      else focusText();
    } catch {
      if (mine !== generation.current) return;
      setHint(true);
      focusText();
    }
  }, []);

  useEffect(() => {
    if (!open) return;
    setText("");
    setUserData("");
    setBusy(null);
    setHint(false);
    void readClipboard();
    return () => {
      generation.current += 1;
    };
  }, [open, readClipboard]);

  const codes = useMemo(() => extractGcCodes(text), [text]);
  const { fresh, known } = useMemo(() => splitCodes(codes, props.existingGcCodes), [codes, props.existingGcCodes]);
  if (!open) return null;

  const isBusy = busy !== null;
  const run = async (kind: Exclude<Busy, null>) => {
    if (isBusy || fresh.length === 0) return;
    setBusy(kind);
    try {
      await props.onImport(fresh, userData.trim(), kind === "pgc");
      props.onClose();
    } finally {
      setBusy(null);
    }
  };
  const close = () => {
    if (!isBusy) props.onClose();
  };
  const shown = codes.slice(0, CHIP_LIMIT);
  const title = props.dbName ? `${t.importCodesModalTitle} · ${props.dbName}` : t.importCodesModalTitle;

  return (
    <Modal
      className="gc-codes-dialog"
      titleId="gc-codes-title"
      closable={!isBusy}
      onClose={props.onClose}
      title={title}
      icon={<ListPlus size={16} aria-hidden />}
      closeLabel={t.close}
    >
      <div className="modal-body gc-codes-body">
        <p className="muted">{t.importCodesModalHint}</p>
        <div className="gc-codes-input-head">
          <label htmlFor="gc-codes-text">{t.importCodesTextareaLabel}</label>
          <span className="gc-codes-input-actions">
            <button
              type="button"
              className="btn btn-secondary btn-sm"
              data-action="paste"
              disabled={isBusy}
              onClick={() => void readClipboard()}
            >
              <ClipboardPaste size={14} aria-hidden /> {t.importCodesPasteBtn}
            </button>
            {text !== "" ? (
              <button
                type="button"
                className="btn btn-secondary btn-sm"
                data-action="clear"
                disabled={isBusy}
                onClick={() => {
                  setText("");
                  textRef.current?.focus();
                }}
              >
                {t.macroClearConsole}
              </button>
            ) : null}
          </span>
        </div>
        <textarea
          id="gc-codes-text"
          ref={textRef}
          data-field="codes"
          rows={6}
          value={text}
          disabled={isBusy}
          placeholder={t.importCodesTextareaPlaceholder}
          onChange={(e) => setText(e.target.value)}
        />
        {hint ? (
          <p className="gc-codes-hint" data-part="clipboard-hint">
            {t.importCodesClipboardHint}
          </p>
        ) : null}
        <div className="gc-codes-counts" data-part="counts">
          <span data-count="found">{t.importCodesFoundCount(codes.length)}</span>
          <span data-count="new">{t.importCodesNewCount(fresh.length)}</span>
          {known > 0 ? <span data-count="existing">{t.importCodesExistingCount(known)}</span> : null}
        </div>
        {codes.length > 0 ? (
          <div className="gc-codes-chips" data-part="chips">
            {shown.map((code) => {
              const exists = props.existingGcCodes.has(code);
              return (
                <span
                  key={code}
                  className={`gc-code-chip${exists ? " exists" : ""}`}
                  data-chip={code}
                  title={exists ? t.importCodesAlreadyInDbTooltip : t.importCodesWillAddTooltip}
                >
                  {exists ? <Check size={11} aria-hidden /> : null}
                  {code}
                </span>
              );
            })}
            {codes.length > CHIP_LIMIT ? (
              <span className="gc-code-chip more" data-chip="more">
                +{codes.length - CHIP_LIMIT}
              </span>
            ) : null}
          </div>
        ) : null}
        <label className="gc-codes-userdata">
          <span>{t.importCodesUserData1Label}</span>
          <input
            type="text"
            data-field="user-data-1"
            value={userData}
            disabled={isBusy}
            placeholder={t.importCodesUserData1Placeholder}
            onChange={(e) => setUserData(e.target.value)}
          />
        </label>
      </div>
      <footer className="modal-footer">
        <button type="button" className="btn btn-secondary" data-action="cancel" disabled={isBusy} onClick={close}>
          {t.cancel}
        </button>
        <button
          type="button"
          className="btn btn-secondary"
          data-action="import-and-pgc"
          title={t.importCodesSendPgcTooltip}
          disabled={isBusy || fresh.length === 0 || props.projectGcAvailable !== true}
          onClick={() => void run("pgc")}
        >
          {busy === "pgc" ? <Loader2 size={14} className="spin" aria-hidden /> : null}
          {t.importCodesAndPgcBtn}
        </button>
        <button
          type="button"
          className="btn btn-primary"
          data-action="confirm"
          disabled={isBusy || fresh.length === 0}
          onClick={() => void run("create")}
        >
          {busy === "create" ? <Loader2 size={14} className="spin" aria-hidden /> : null}
          {t.importCodesConfirmBtn(fresh.length)}
        </button>
      </footer>
    </Modal>
  );
}
