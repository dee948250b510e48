// A date field that shows an empty value as empty. WebKit paints an empty date input with today's date in
// grey, which reads as a value; until the field has a value or the focus, a text of its own stands there.
import type { InputHTMLAttributes } from "react";

export interface DateInputProps extends Omit<InputHTMLAttributes<HTMLInputElement>, "type" | "value"> {
  value: string;
  emptyText: string;
}

export function DateInput({ value, emptyText, ...input }: DateInputProps) {
  const empty = value.trim() === "";
  return (
    <span className="date-input" data-empty={empty ? "true" : undefined}>
      <input {...input} type="date" value={value} />
      {empty && (
        <span className="date-input-empty" aria-hidden>
          {emptyText}
        </span>
      )}
    </span>
  );
}
