// The filter dialog's form pieces, shared by its tabs: section frame, choice, number, text, check box,
// chip and pill rows, rating select and the name-rule inputs.
import type { ReactNode } from "react";
import { cacheTypeBadge } from "../../lib/cacheTypes";
import { DateInput } from "../../lib/DateInput";
import type { Dictionary } from "../../lib/i18n";
import type { NameRule } from "./model";
import { RATING_CHOICES, chipValue, fieldText, numberOrNull, type Pill } from "./dialogModel";

export function Section({
  title,
  clear,
  children,
  name,
}: {
  title: string;
  name: string;
  clear?: { label: string; onClick: () => void } | null;
  children: ReactNode;
}) {
  return (
    <section className="filter-section" data-section={name}>
      <div className="filter-section-head">
        <h3>{title}</h3>
        {clear && (
          <button type="button" className="link-btn filter-clear" onClick={clear.onClick}>
            {clear.label}
          </button>
        )}
      </div>
      {children}
    </section>
  );
}

export function Choice<V extends string>({
  label,
  value,
  options,
  onChange,
  name,
}: {
  label: string;
  value: V;
  options: [V, string][];
  onChange: (v: V) => void;
  name: string;
}) {
  return (
    <label className="filter-field" data-field={name}>
      <span>{label}</span>
      <select value={value} onChange={(e) => onChange(e.target.value as V)}>
        {options.map(([v, text]) => (
          <option key={v} value={v}>
            {text}
          </option>
        ))}
      </select>
    </label>
  );
}

export function NumberField({
  label,
  value,
  onChange,
  name,
  placeholder,
  min,
  max,
  step = "any",
}: {
  label?: string;
  value: number | null;
  onChange: (text: string) => void;
  name: string;
  placeholder?: string;
  min?: number;
  max?: number;
  step?: number | "any";
}) {
  const input = (
    <input
      type="number"
      data-field={label ? undefined : name}
      value={fieldText(value)}
      placeholder={placeholder}
      min={min}
      max={max}
      step={step}
      onChange={(e) => onChange(e.target.value)}
    />
  );
  if (!label) return input;
  return (
    <label className="filter-field" data-field={name}>
      <span>{label}</span>
      {input}
    </label>
  );
}

export function TextField({
  label,
  value,
  onChange,
  name,
  placeholder,
  type = "text",
}: {
  label: string;
  value: string;
  onChange: (v: string) => void;
  name: string;
  placeholder?: string;
  type?: "text" | "date";
}) {
  return (
    <label className="filter-field" data-field={name}>
      <span>{label}</span>
      {type === "date" ? (
        <DateInput value={value} emptyText={placeholder ?? ""} onChange={(e) => onChange(e.target.value)} />
      ) : (
        <input type={type} value={value} placeholder={placeholder} onChange={(e) => onChange(e.target.value)} />
      )}
    </label>
  );
}

export function Check({
  label,
  checked,
  onChange,
  name,
}: {
  label: string;
  checked: boolean;
  onChange: (v: boolean) => void;
  name: string;
}) {
  return (
    <label className="filter-check" data-field={name}>
      <input type="checkbox" checked={checked} onChange={(e) => onChange(e.target.checked)} />
      <span>{label}</span>
    </label>
  );
}

export function Chips({
  values,
  current,
  label,
  onPick,
  name,
}: {
  values: readonly number[];
  current: number | null;
  label: (v: number) => string;
  onPick: (v: number | null) => void;
  name: string;
}) {
  return (
    <div className="filter-chips" data-chips={name}>
      {values.map((v) => (
        <button
          key={v}
          type="button"
          className={`filter-chip${current === v ? " active" : ""}`}
          aria-pressed={current === v}
          data-value={v}
          onClick={() => onPick(chipValue(current, v))}
        >
          {label(v)}
        </button>
      ))}
    </div>
  );
}

export function Pills({
  pills,
  chosen,
  onToggle,
  dots,
  name,
}: {
  pills: Pill[];
  chosen: readonly string[];
  onToggle: (v: string) => void;
  dots: boolean;
  name: string;
}) {
  return (
    <div className="filter-pills" data-pills={name}>
      {pills.map((p) => {
        const on = chosen.includes(p.value);
        return (
          <button
            key={p.value}
            type="button"
            className={`filter-pill${on ? " active" : ""}`}
            aria-pressed={on}
            data-value={p.value}
            onClick={() => onToggle(p.value)}
          >
            {dots && <span className="filter-pill-dot" style={{ background: cacheTypeBadge(p.value).color }} />}
            <span className="filter-pill-text">{p.value}</span>
            <span className="filter-pill-count">{p.count}</span>
          </button>
        );
      })}
    </div>
  );
}

const ratingText = (v: number) => v.toFixed(1);

export function RatingSelect({
  label,
  value,
  onChange,
  name,
}: {
  label: string;
  value: number | null;
  onChange: (v: number | null) => void;
  name: string;
}) {
  return (
    <label className="filter-field" data-field={name}>
      <span>{label}</span>
      <select value={value === null ? "" : String(value)} onChange={(e) => onChange(numberOrNull(e.target.value))}>
        <option value="">–</option>
        {RATING_CHOICES.map((v) => (
          <option key={v} value={String(v)}>
            {ratingText(v)}
          </option>
        ))}
      </select>
    </label>
  );
}

export function NameRuleInputs({
  rule,
  update,
  t,
  placeholder,
}: {
  rule: NameRule;
  update: (r: NameRule) => void;
  t: Dictionary;
  placeholder: string;
}) {
  return (
    <>
      <select
        className="rule-operator"
        value={rule.operator}
        onChange={(e) => update({ ...rule, operator: e.target.value === "notContains" ? "notContains" : "contains" })}
      >
        <option value="contains">{t.filterAdvOpContains}</option>
        <option value="notContains">{t.filterAdvOpNotContains}</option>
      </select>
      <input
        type="text"
        className="rule-term"
        placeholder={placeholder}
        value={rule.term}
        onChange={(e) => update({ ...rule, term: e.target.value })}
      />
    </>
  );
}
