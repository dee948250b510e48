// The dialogs' choice fields: a checkbox with its label, and a group of radio buttons under a legend.
import type { InputHTMLAttributes, ReactNode } from "react";

type InputRest = Omit<InputHTMLAttributes<HTMLInputElement>, "type" | "checked" | "onChange" | "className">;

export interface CheckboxProps extends InputRest {
  label: ReactNode;
  checked: boolean;
  onCheckedChange: (checked: boolean) => void;
  // The label's class.
  className?: string;
}

export function Checkbox({ label, checked, onCheckedChange, className, ...input }: CheckboxProps) {
  return (
    <label className={className}>
      <input type="checkbox" {...input} checked={checked} onChange={(e) => onCheckedChange(e.target.checked)} />
      <span>{label}</span>
    </label>
  );
}

export interface RadioOption<V extends string> {
  value: V;
  label: ReactNode;
  // Left out of the group (e.g. a scope with no caches in it).
  hidden?: boolean;
}

export interface RadioGroupProps<V extends string> {
  name: string;
  legend: ReactNode;
  value: V;
  options: readonly RadioOption<V>[];
  onChange: (value: V) => void;
  className?: string;
  disabled?: boolean;
  // Shown after the options, inside the group.
  children?: ReactNode;
}

export function RadioGroup<V extends string>(p: RadioGroupProps<V>) {
  return (
    <fieldset className={p.className} disabled={p.disabled}>
      <legend>{p.legend}</legend>
      {p.options
        .filter((o) => !o.hidden)
        .map((o) => (
          <label key={o.value}>
            <input
              type="radio"
              name={p.name}
              value={o.value}
              checked={p.value === o.value}
              onChange={() => p.onChange(o.value)}
            />
            <span>{o.label}</span>
          </label>
        ))}
      {p.children}
    </fieldset>
  );
}
