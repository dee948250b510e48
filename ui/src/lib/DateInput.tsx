// A date or time field that shows an empty value as empty. WebKit paints an empty date input with today's
// date in grey and an empty time input with a grey time, also while it has the focus, which reads as a
// value. While the field is empty its native rendering stays hidden, with the focus too, until a key starts
// an entry; without the focus a text of its own (when given) stands there.
import { useState, type InputHTMLAttributes } from "react";

export interface DateInputProps extends Omit<InputHTMLAttributes<HTMLInputElement>, "type" | "value"> {
  value: string;
  emptyText?: string;
  type?: "date" | "time";
}

// Keys that move the focus or do nothing to the field's value: they start no entry.
const NO_ENTRY_KEYS = new Set(["Tab", "Shift", "Control", "Alt", "Meta", "Escape", "Enter", "ArrowLeft", "ArrowRight"]);

export function DateInput({ value, emptyText, type = "date", onKeyDown, onBlur, ...input }: DateInputProps) {
  const [entering, setEntering] = useState(false);
  const empty = value.trim() === "" && !entering;
  return (
    <span className="date-input" data-empty={empty ? "true" : undefined}>
      <input
        {...input}
        type={type}
        value={value}
        onKeyDown={(e) => {
          if (!NO_ENTRY_KEYS.has(e.key)) setEntering(true);
          onKeyDown?.(e);
        }}
        onBlur={(e) => {
          setEntering(false);
          onBlur?.(e);
        }}
      />
      {empty && emptyText && (
        <span className="date-input-empty" aria-hidden>
          {emptyText}
        </span>
      )}
    </span>
  );
}
