// The shell's keyboard rules: the find shortcut (the registry's "find" action: Ctrl+F focuses the cache
// search), and the web view's own browser shortcuts, which are suppressed.
import { matchesShortcut, type KeyInfo, type Shortcut } from "../../lib/actions";

export const FIND_SHORTCUT: Shortcut = { key: "f", mod: true };

export type KeyAction = "none" | "suppress" | "find";

export function classifyKey(e: KeyInfo): KeyAction {
  const key = e.key.toLowerCase();
  const mod = e.ctrlKey || e.metaKey;
  if (matchesShortcut(FIND_SHORTCUT, e)) return "find";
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
