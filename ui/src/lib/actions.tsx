// The page's actions, each declared once: its name (the data-action of its menu entry), the key of its
// label, when it is enabled, what it does, and its shortcut. The shell keeps the one registry of them and
// offers it, bound to its state, through ActionHostContext: a part renders a menu from `menu(id)` and a
// button from `action(name)`; the window's key handler finds an action by its shortcut. The context `C`
// is what the registry's predicates and performers read, nothing else.
import { createContext, useContext } from "react";
import { formatCount } from "./format";
import type { Dictionary } from "./i18n";
import type { Language } from "./types";

// The keys of the dictionary's plain texts.
export type TextKey = { [K in keyof Dictionary]: Dictionary[K] extends string ? K : never }[keyof Dictionary];

export interface Shortcut {
  // KeyboardEvent.key, compared without case
  key: string;
  // Ctrl (or Meta)
  mod?: boolean;
  shift?: boolean;
  alt?: boolean;
}

export interface Action<C> {
  name: string;
  // the key of its text, or for a text that depends on the context the text itself
  label: TextKey | ((t: Dictionary, c: C) => string);
  // without it the action is always enabled
  enabled?: (c: C) => boolean;
  perform: (c: C) => void;
  shortcut?: Shortcut;
  // a count shown beside the label (none for undefined)
  badge?: (c: C) => number | undefined;
  title?: (c: C) => string | undefined;
  danger?: boolean;
  className?: string;
}

export const DIVIDER = "divider" as const;
export type ActionList<C> = readonly (Action<C> | typeof DIVIDER)[];

export interface KeyInfo {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
}

export function matchesShortcut(s: Shortcut, e: KeyInfo): boolean {
  return (
    e.key.toLowerCase() === s.key.toLowerCase() &&
    (e.ctrlKey || e.metaKey) === (s.mod === true) &&
    e.shiftKey === (s.shift === true) &&
    e.altKey === (s.alt === true)
  );
}

export function actionForKey<C>(list: ActionList<C>, e: KeyInfo): Action<C> | undefined {
  for (const a of list) if (a !== DIVIDER && a.shortcut && matchesShortcut(a.shortcut, e)) return a;
  return undefined;
}

export const labelOf = <C,>(a: Action<C>, t: Dictionary, c: C) =>
  typeof a.label === "function" ? a.label(t, c) : t[a.label];

export const isEnabled = <C,>(a: Action<C>, c: C) => a.enabled?.(c) ?? true;

// An action bound to the state of the moment: its text, whether it is enabled, and what pressing it does.
export interface BoundAction {
  name: string;
  label: string;
  enabled: boolean;
  badge?: number;
  title?: string;
  danger?: boolean;
  className?: string;
  run: () => void;
}

export type BoundEntry = BoundAction | typeof DIVIDER;

export function bindAction<C>(a: Action<C>, c: C, t: Dictionary): BoundAction {
  const enabled = isEnabled(a, c);
  return {
    name: a.name,
    label: labelOf(a, t, c),
    enabled,
    badge: a.badge?.(c),
    title: a.title?.(c),
    danger: a.danger,
    className: a.className,
    run: () => {
      if (enabled) a.perform(c);
    },
  };
}

// What the shell offers the parts: the entries of a menu (a row menu names its cache), one action by name.
export interface ActionHost {
  menu: (id: string, target?: string) => readonly BoundEntry[];
  action: (name: string, target?: string) => BoundAction;
}

export const ActionHostContext = createContext<ActionHost | null>(null);

export function useActionHost(): ActionHost {
  const host = useContext(ActionHostContext);
  if (!host) throw new Error("useActionHost outside an ActionHostContext");
  return host;
}

// The entries of a menu: one button per action (pressing it closes the menu first), a line per divider.
export function ActionEntries(props: {
  entries: readonly BoundEntry[];
  // the language of the counts (a menu without counts needs none)
  language?: Language;
  // closes the menu
  onDone: () => void;
}) {
  return props.entries.map((a, i) => {
    if (a === DIVIDER) return <div key={`divider-${i}`} className="menu-divider" role="separator" />;
    return (
      <button
        key={a.name}
        type="button"
        role="menuitem"
        className={`menu-item${a.danger ? " menu-item-danger" : ""}${a.className ? ` ${a.className}` : ""}`}
        data-action={a.name}
        title={a.title}
        disabled={!a.enabled}
        onClick={() => {
          props.onDone();
          a.run();
        }}
      >
        <span className="menu-item-label">{a.label}</span>
        {a.badge !== undefined ? (
          <span className="menu-count">{formatCount(a.badge, props.language ?? "en")}</span>
        ) : null}
      </button>
    );
  });
}
