// The macro form dialog's rules: initial values, the required check, the values sent, the Enter button and
// the card's width.
export interface MacroFormField {
  id: string;
  type: string;
  label: string;
  description: string;
  placeholder: string;
  value: unknown;
  options: { value: string; label: string }[];
  min?: number | null;
  max?: number | null;
  step?: number | null;
  required: boolean;
}

export interface MacroFormButton {
  id: string;
  label: string;
  variant: string;
  cancel: boolean;
}

export type FormValue = string | boolean;
export type FormValues = Record<string, FormValue>;

const WITHOUT_VALUE = new Set(["heading", "info", "divider"]);

export function hasValue(field: MacroFormField): boolean {
  return !WITHOUT_VALUE.has(field.type);
}

function asText(value: unknown): string {
  if (value === null || value === undefined) return "";
  return typeof value === "string" ? value : String(value);
}

function obj(raw: unknown): Record<string, unknown> {
  return raw !== null && typeof raw === "object" && !Array.isArray(raw) ? (raw as Record<string, unknown>) : {};
}

function num(raw: unknown): number | null {
  return typeof raw === "number" && Number.isFinite(raw) ? raw : null;
}

// The request's fields as the dialog reads them; missing parts get their empty value.
export function normalizeFields(raw: unknown): MacroFormField[] {
  if (!Array.isArray(raw)) return [];
  return raw.map((item, i) => {
    const f = obj(item);
    const options = Array.isArray(f.options)
      ? f.options.map((o) => {
          const op = obj(o);
          const value = asText(op.value);
          return { value, label: op.label === undefined || op.label === null ? value : asText(op.label) };
        })
      : [];
    return {
      id: asText(f.id) || `field_${i + 1}`,
      type: asText(f.type) || "text",
      label: asText(f.label),
      description: asText(f.description),
      placeholder: asText(f.placeholder),
      value: f.value ?? null,
      options,
      min: num(f.min),
      max: num(f.max),
      step: num(f.step),
      required: f.required === true,
    };
  });
}

export function normalizeButtons(raw: unknown): MacroFormButton[] {
  if (!Array.isArray(raw)) return [];
  return raw.map((item, i) => {
    const b = obj(item);
    const id = asText(b.id) || `button_${i + 1}`;
    return { id, label: asText(b.label) || id, variant: asText(b.variant), cancel: b.cancel === true };
  });
}

export function initialFormValues(fields: MacroFormField[]): FormValues {
  const values: FormValues = {};
  for (const f of fields) {
    if (!hasValue(f)) continue;
    if (f.type === "checkbox") values[f.id] = Boolean(f.value);
    else if (f.type === "number") {
      values[f.id] = typeof f.value === "number" ? (Number.isFinite(f.value) ? String(f.value) : "") : asText(f.value);
    } else if (f.type === "select" || f.type === "radio") {
      const preset = asText(f.value);
      values[f.id] = preset !== "" ? preset : (f.options[0]?.value ?? "");
    } else values[f.id] = asText(f.value);
  }
  return values;
}

// The label of the first required field left empty (its id without a label), else null.
export function firstMissingRequired(fields: MacroFormField[], values: FormValues): string | null {
  for (const f of fields) {
    if (!hasValue(f) || !f.required) continue;
    const v = values[f.id];
    const ok = f.type === "checkbox" ? v === true : typeof v === "string" && v.trim() !== "";
    if (!ok) return f.label || f.id;
  }
  return null;
}

export function parseFormNumber(text: string): number {
  const t = text.trim().replace(",", ".");
  if (t === "") return 0;
  const n = Number(t);
  return Number.isFinite(n) ? n : 0;
}

export function formValuesToSend(fields: MacroFormField[], values: FormValues): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const f of fields) {
    if (!hasValue(f)) continue;
    const v = values[f.id];
    if (f.type === "checkbox") out[f.id] = v === true;
    else if (f.type === "number") out[f.id] = parseFormNumber(typeof v === "string" ? v : "");
    else out[f.id] = typeof v === "string" ? v : "";
  }
  return out;
}

// The button that Enter presses: the first primary non-cancel button, else the first non-cancel one.
export function enterButton(buttons: MacroFormButton[]): MacroFormButton | null {
  const usable = buttons.filter((b) => !b.cancel);
  return usable.find((b) => b.variant === "primary") ?? usable[0] ?? null;
}

export function formCardWidth(width: number | null | undefined, windowWidth: number): number | null {
  if (typeof width !== "number" || !Number.isFinite(width) || width <= 0) return null;
  return Math.max(0, Math.min(width, windowWidth - 32));
}
