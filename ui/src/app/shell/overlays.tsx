// Overlays whose open flag lives in their own component (so that opening them does not render the whole
// shell): they report it here, and the browser panel's gate reads it together with the shell's own flags.
import { useEffect, useSyncExternalStore, type ReactNode } from "react";

const openNames = new Set<string>();
const listeners = new Set<() => void>();

function setOverlayOpen(name: string, open: boolean) {
  if (openNames.has(name) === open) return;
  if (open) openNames.add(name);
  else openNames.delete(name);
  for (const notify of listeners) notify();
}

function subscribe(notify: () => void) {
  listeners.add(notify);
  return () => {
    listeners.delete(notify);
  };
}

const anyOpen = () => openNames.size > 0;

// Reports an overlay's open flag; an unmounted overlay counts as closed.
export function useOverlayFlag(name: string, open: boolean) {
  useEffect(() => {
    setOverlayOpen(name, open);
    return () => setOverlayOpen(name, false);
  }, [name, open]);
}

export function useReportedOverlaysOpen(): boolean {
  return useSyncExternalStore(subscribe, anyOpen, anyOpen);
}

// Renders its child with the shell's flag combined with the reported overlays.
export function OverlayGate(p: { shellOpen: boolean; children: (overlayOpen: boolean) => ReactNode }) {
  const reported = useReportedOverlaysOpen();
  return <>{p.children(p.shellOpen || reported)}</>;
}
