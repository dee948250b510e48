// The shell's keyboard rules: the window's own actions with their shortcuts (Ctrl+F focuses the cache
// search), and the web view's own browser shortcuts, which are suppressed.
import { actionForKey, type ActionList, type KeyInfo } from "../../lib/actions";
import type { TabId } from "../../features/topbar";

export type KeyAction = "none" | "suppress" | "find";

export interface WindowKeyContext {
  activeTab: TabId;
  // a view took the key before the window
  handledByView: boolean;
  focusSearch: () => void;
}

export const WINDOW_ACTIONS: ActionList<WindowKeyContext> = [
  {
    name: "find",
    label: "searchPlaceholder",
    shortcut: { key: "f", mod: true },
    enabled: (c) => !c.handledByView && c.activeTab !== "macros",
    perform: (c) => c.focusSearch(),
  },
];

export function classifyKey(e: KeyInfo): KeyAction {
  const key = e.key.toLowerCase();
  const mod = e.ctrlKey || e.metaKey;
  if (actionForKey(WINDOW_ACTIONS, e)) return "find";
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
