// Small pieces of the detail drawer: copy chips and label/value rows.
import type { ReactNode } from "react";
import { Check, Copy } from "lucide-react";

export function CopyChip({
  text,
  copyKey,
  current,
  title,
  onCopy,
}: {
  text: string;
  copyKey: string;
  current: string | null;
  title?: string;
  onCopy: (t: string, k: string) => void;
}) {
  return (
    <button type="button" className="copy-chip" title={title} onClick={() => onCopy(text, copyKey)}>
      <span>{text}</span>
      {current === copyKey ? <Check size={13} aria-label="✓" /> : <Copy size={13} aria-hidden="true" />}
    </button>
  );
}

export function Row({ label, children, title }: { label: string; children: ReactNode; title?: string }) {
  return (
    <div className="detail-row">
      <span className="detail-label">{label}</span>
      <span className="detail-value" title={title}>
        {children}
      </span>
    </div>
  );
}

// A section's head with its edit link.
export function EditableHead({ title, editText, onEdit }: { title: string; editText: string; onEdit: () => void }) {
  return (
    <div className="detail-section-head">
      <span>{title}</span>
      <button type="button" className="link-btn" onClick={onEdit}>
        {editText}
      </button>
    </div>
  );
}
