// The page's actions, each declared once: its name (the data-action of its menu entry), the key of its
// label, when it is enabled, what it does, and its shortcut. A menu renders its entries from a list of
// actions; the window's key handler finds an action by its shortcut. The context `C` is what the part
// that offers the actions knows (its props): predicates and performers read it, nothing else.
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

// The entries of a menu: one button per action (pressing it closes the menu first), a line per divider.
export function ActionEntries<C>(props: {
  actions: ActionList<C>;
  context: C;
  t: Dictionary;
  // the language of the counts (a menu without counts needs none)
  language?: Language;
  // closes the menu
  onDone: () => void;
}) {
  const { context: c } = props;
  return props.actions.map((a, i) => {
    if (a === DIVIDER) return <div key={`divider-${i}`} className="menu-divider" role="separator" />;
    const badge = a.badge?.(c);
    return (
      <button
        key={a.name}
        type="button"
        role="menuitem"
        className={`menu-item${a.danger ? " menu-item-danger" : ""}${a.className ? ` ${a.className}` : ""}`}
        data-action={a.name}
        title={a.title?.(c)}
        disabled={!isEnabled(a, c)}
        onClick={() => {
          props.onDone();
          a.perform(c);
        }}
      >
        <span className="menu-item-label">{labelOf(a, props.t, c)}</span>
        {badge !== undefined ? <span className="menu-count">{formatCount(badge, props.language ?? "en")}</span> : null}
      </button>
    );
  });
}
