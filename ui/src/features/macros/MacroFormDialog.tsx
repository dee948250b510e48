// The modal card that shows a running macro's popup request and sends the user's answer.
import { useEffect, useMemo, useRef, useState } from "react";
import { FileCode, FlaskConical, Info } from "lucide-react";
import type { Dictionary } from "../../lib/i18n";
import { Modal } from "../../lib/Modal";
import type { MacroUiRequest, MacroUiResponse } from "../../lib/types";
import {
  enterButton,
  firstMissingRequired,
  formCardWidth,
  formValuesToSend,
  initialFormValues,
  normalizeButtons,
  normalizeFields,
  type FormValue,
  type FormValues,
  type MacroFormButton,
} from "./form";
import "./macros.css";

interface MacroFormDialogProps {
  request: MacroUiRequest;
  t: Dictionary;
  onRespond: (requestId: string, response: MacroUiResponse) => void;
}

const FOCUS_DELAY_MS = 30;

export function MacroFormDialog({ request, t, onRespond }: MacroFormDialogProps) {
  const fields = useMemo(() => normalizeFields(request.fields), [request]);
  const buttons = useMemo(() => normalizeButtons(request.buttons), [request]);
  const [values, setValues] = useState<FormValues>(() => initialFormValues(fields));
  const [error, setError] = useState<string | null>(null);
  const [windowWidth, setWindowWidth] = useState(() => window.innerWidth);
  const cardRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    setValues(initialFormValues(fields));
    setError(null);
    const timer = window.setTimeout(() => {
      cardRef.current?.querySelector<HTMLElement>("input[type=text], input:not([type]), textarea, select")?.focus();
    }, FOCUS_DELAY_MS);
    return () => window.clearTimeout(timer);
  }, [fields]);

  useEffect(() => {
    const onResize = () => setWindowWidth(window.innerWidth);
    window.addEventListener("resize", onResize);
    return () => window.removeEventListener("resize", onResize);
  }, []);

  const latest = useRef({ values, request });
  latest.current = { values, request };

  const cancel = () => onRespond(request.requestId, { cancelled: true, button: "cancel", values: {} });
  const press = (button: MacroFormButton) => {
    if (button.cancel) {
      onRespond(request.requestId, { cancelled: true, button: button.id, values: {} });
      return;
    }
    const missing = firstMissingRequired(fields, latest.current.values);
    if (missing !== null) {
      setError(t.macroUiRequiredField(missing));
      return;
    }
    setError(null);
    onRespond(request.requestId, {
      cancelled: false,
      button: button.id,
      values: formValuesToSend(fields, latest.current.values),
    });
  };
  const handlers = useRef({ cancel, press });
  handlers.current = { cancel, press };

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Enter") return;
      const target = e.target as HTMLElement | null;
      const tag = target?.tagName;
      if (tag === "TEXTAREA" || tag === "BUTTON") return;
      const button = enterButton(buttons);
      if (!button) return;
      e.preventDefault();
      handlers.current.press(button);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [buttons]);

  const change = (id: string, value: FormValue) => {
    setValues((v) => ({ ...v, [id]: value }));
    setError(null);
  };
  const text = (id: string) => {
    const v = values[id];
    return typeof v === "string" ? v : "";
  };
  const width = formCardWidth(request.width, windowWidth);
  const titleId = `macro-form-title-${request.requestId}`;

  return (
    <Modal
      className="macro-form-card"
      backdropClassName="macro-form-backdrop"
      titleId={titleId}
      title={
        <>
          <FileCode size={17} aria-hidden /> {request.title}
        </>
      }
      headerExtra={
        request.dryRun && (
          <span className="macro-form-dry-badge">
            <FlaskConical size={13} aria-hidden /> {t.macroDryRunBtn}
          </span>
        )
      }
      cardStyle={width !== null ? { width: `${width}px`, maxWidth: `${width}px` } : undefined}
      closeLabel={t.close}
      onClose={cancel}
      focusCardWithoutField
    >
      <div ref={cardRef} className="modal-body macro-form-body">
        {request.description && <p className="macro-form-description">{request.description}</p>}
        {fields.map((f) => {
          const star = f.required ? " *" : "";
          const hint = f.description ? <p className="macro-form-hint">{f.description}</p> : null;
          const key = `${f.id}:${f.type}`;
          switch (f.type) {
            case "divider":
              return <hr key={key} className="macro-form-divider" />;
            case "heading":
              return (
                <h3 key={key} className="macro-form-heading">
                  {f.label}
                </h3>
              );
            case "info":
            case "text_info":
            case "label":
              return (
                <div key={key} className="macro-form-info">
                  <Info size={14} aria-hidden /> <span>{f.label || f.description}</span>
                </div>
              );
            case "checkbox":
              return (
                <div key={key} className="macro-form-field" data-field={f.id}>
                  <label className="macro-form-check">
                    <input
                      type="checkbox"
                      checked={values[f.id] === true}
                      onChange={(e) => change(f.id, e.target.checked)}
                    />{" "}
                    {f.label}
                    {star}
                  </label>
                  {hint}
                </div>
              );
            case "radio":
              return (
                <fieldset key={key} className="macro-form-field macro-form-radio" data-field={f.id}>
                  <legend>
                    {f.label}
                    {star}
                  </legend>
                  {f.options.map((o) => (
                    <label key={o.value}>
                      <input
                        type="radio"
                        name={`macro-ui-${f.id}`}
                        value={o.value}
                        checked={text(f.id) === o.value}
                        onChange={() => change(f.id, o.value)}
                      />{" "}
                      {o.label}
                    </label>
                  ))}
                  {hint}
                </fieldset>
              );
            case "select":
              return (
                <div key={key} className="macro-form-field" data-field={f.id}>
                  <label htmlFor={`macro-ui-${f.id}`}>
                    {f.label}
                    {star}
                  </label>
                  <select id={`macro-ui-${f.id}`} value={text(f.id)} onChange={(e) => change(f.id, e.target.value)}>
                    {f.options.map((o) => (
                      <option key={o.value} value={o.value}>
                        {o.label}
                      </option>
                    ))}
                  </select>
                  {hint}
                </div>
              );
            case "textarea":
              return (
                <div key={key} className="macro-form-field" data-field={f.id}>
                  <label htmlFor={`macro-ui-${f.id}`}>
                    {f.label}
                    {star}
                  </label>
                  <textarea
                    id={`macro-ui-${f.id}`}
                    rows={4}
                    placeholder={f.placeholder}
                    value={text(f.id)}
                    onChange={(e) => change(f.id, e.target.value)}
                  />
                  {hint}
                </div>
              );
            default: {
              const kind = f.type === "number" ? "number" : f.type === "date" ? "date" : "text";
              return (
                <div key={key} className="macro-form-field" data-field={f.id}>
                  <label htmlFor={`macro-ui-${f.id}`}>
                    {f.label}
                    {star}
                  </label>
                  <input
                    id={`macro-ui-${f.id}`}
                    type={kind}
                    placeholder={f.placeholder}
                    min={f.min ?? undefined}
                    max={f.max ?? undefined}
                    step={f.step ?? undefined}
                    value={text(f.id)}
                    onChange={(e) => change(f.id, e.target.value)}
                  />
                  {hint}
                </div>
              );
            }
          }
        })}
        {error && <p className="macro-form-error">{error}</p>}
      </div>
      <footer className="modal-footer">
        {buttons.map((b) => (
          <button
            key={b.id}
            type="button"
            data-button={b.id}
            className={`btn ${b.variant === "primary" ? "btn-primary" : b.variant === "danger" ? "btn-danger" : "btn-secondary"}`}
            onClick={() => press(b)}
          >
            {b.label}
          </button>
        ))}
      </footer>
    </Modal>
  );
}
