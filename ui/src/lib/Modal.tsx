// A modal card over a backdrop: closes on Escape and on a press on the backdrop unless it is busy.
import { useEffect, useRef, type ReactNode } from "react";

interface ModalProps {
  className?: string;
  labelledBy: string;
  // Escape and backdrop presses are ignored while false.
  closable?: boolean;
  onClose: () => void;
  // Escape handled by the dialog itself (a sub-view going back); return true when handled.
  onEscape?: () => boolean;
  children: ReactNode;
}

export function Modal({ className, labelledBy, closable = true, onClose, onEscape, children }: ModalProps) {
  const latest = useRef({ closable, onClose, onEscape });
  latest.current = { closable, onClose, onEscape };
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape") return;
      e.preventDefault();
      const { closable: ok, onClose: close, onEscape: escape } = latest.current;
      if (!ok) return;
      if (escape?.()) return;
      close();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);
  return (
    <div
      className="modal-backdrop"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget && latest.current.closable) onClose();
      }}
    >
      <div
        className={`modal-card${className ? ` ${className}` : ""}`}
        role="dialog"
        aria-modal="true"
        aria-labelledby={labelledBy}
      >
        {children}
      </div>
    </div>
  );
}
