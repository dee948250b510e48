// The toast: one at a time, replaced by the next, gone after 4500 ms unless replaced; error toasts are
// reported to the error log.
import { useCallback, useEffect, useRef, useState } from "react";
import { reportFrontendError } from "./errors";

export type ToastKind = "success" | "info" | "warning" | "error";

export interface ToastState {
  id: number;
  kind: ToastKind;
  text: string;
}

export type ShowToast = (kind: ToastKind, text: string) => void;

export const TOAST_DURATION_MS = 4500;

export function useToast(now: () => number = Date.now): {
  toast: ToastState | null;
  showToast: ShowToast;
  closeToast: () => void;
} {
  const [toast, setToast] = useState<ToastState | null>(null);
  const lastId = useRef(0);
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());

  useEffect(() => {
    const pending = timers.current;
    return () => {
      for (const t of pending) clearTimeout(t);
      pending.clear();
    };
  }, []);

  const showToast = useCallback<ShowToast>(
    (kind, text) => {
      if (kind === "error") reportFrontendError("ui.toast", text);
      // ids stay distinct for toasts shown within the same millisecond
      const id = Math.max(now(), lastId.current + 1);
      lastId.current = id;
      setToast({ id, kind, text });
      const timer = setTimeout(() => {
        timers.current.delete(timer);
        setToast((shown) => (shown && shown.id === id ? null : shown));
      }, TOAST_DURATION_MS);
      timers.current.add(timer);
    },
    [now],
  );

  const closeToast = useCallback(() => setToast(null), []);
  return { toast, showToast, closeToast };
}
