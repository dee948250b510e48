// The shell's keyboard rules: the web view's own browser shortcuts are suppressed, Ctrl+F focuses the
// cache search.

export type KeyAction = "none" | "suppress" | "find";

export interface KeyInfo {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
}

export function classifyKey(e: KeyInfo): KeyAction {
  const key = e.key.toLowerCase();
  const mod = e.ctrlKey || e.metaKey;
  if (mod && !e.shiftKey && !e.altKey && key === "f") return "find";
  if (key === "f5" || key === "f12") return "suppress";
  if (mod && !e.shiftKey && ["r", "p", "s", "u"].includes(key)) return "suppress";
  if (e.altKey && (key === "arrowleft" || key === "arrowright")) return "suppress";
  if (mod && e.shiftKey && ["i", "j", "c"].includes(key)) return "suppress";
  return "none";
}

export function isEditableTarget(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  if (target instanceof HTMLInputElement || target instanceof HTMLTextAreaElement) return true;
  return target.isContentEditable;
}
