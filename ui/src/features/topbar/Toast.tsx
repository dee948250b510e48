import { AlertTriangle, CheckCircle2, X } from "lucide-react";
import type { ToastState } from "../../lib/toast";

export function Toast({
  toast,
  onClose,
  closeLabel,
}: {
  toast: ToastState | null;
  onClose: () => void;
  closeLabel: string;
}) {
  if (!toast) return null;
  return (
    <div className={`toast toast-${toast.kind}`} role="status" data-toast-id={toast.id}>
      {toast.kind === "success" ? <CheckCircle2 size={18} aria-hidden /> : <AlertTriangle size={18} aria-hidden />}
      <span className="toast-text">{toast.text}</span>
      <button
        type="button"
        className="icon-btn toast-close"
        onClick={onClose}
        title={closeLabel}
        aria-label={closeLabel}
      >
        <X size={16} aria-hidden />
      </button>
    </div>
  );
}
