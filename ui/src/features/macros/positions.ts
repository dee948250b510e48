// The per-macro caret and scroll memory in local storage, and the editor's fixed metrics for bringing a
// position into view.
export const EDITOR_STATE_KEY = "trvn:macroEditorState";
export const MAX_EDITOR_STATES = 60;

export interface MacroEditorState {
  selectionStart: number;
  selectionEnd: number;
  scrollTop: number;
  scrollLeft: number;
}

type States = Record<string, unknown>;

function readAll(): States {
  try {
    const raw = window.localStorage.getItem(EDITOR_STATE_KEY);
    if (!raw) return {};
    const value: unknown = JSON.parse(raw);
    return value !== null && typeof value === "object" && !Array.isArray(value) ? (value as States) : {};
  } catch {
    return {};
  }
}

function writeAll(states: States) {
  try {
    window.localStorage.setItem(EDITOR_STATE_KEY, JSON.stringify(states));
  } catch {
    // storage failures are ignored
  }
}

const FIELDS = ["selectionStart", "selectionEnd", "scrollTop", "scrollLeft"] as const;

export function readEditorState(name: string): MacroEditorState | null {
  if (name.trim() === "") return null;
  const entry = readAll()[name];
  if (entry === null || typeof entry !== "object") return null;
  const e = entry as Record<string, unknown>;
  if (!FIELDS.every((f) => typeof e[f] === "number" && Number.isFinite(e[f]))) return null;
  return {
    selectionStart: e.selectionStart as number,
    selectionEnd: e.selectionEnd as number,
    scrollTop: e.scrollTop as number,
    scrollLeft: e.scrollLeft as number,
  };
}

export function writeEditorState(name: string, state: MacroEditorState) {
  if (name.trim() === "") return;
  const states = readAll();
  states[name] = {
    selectionStart: Math.max(0, Math.trunc(state.selectionStart) || 0),
    selectionEnd: Math.max(0, Math.trunc(state.selectionEnd) || 0),
    scrollTop: Math.max(0, Math.round(state.scrollTop) || 0),
    scrollLeft: Math.max(0, Math.round(state.scrollLeft) || 0),
  };
  const names = Object.keys(states);
  for (let i = 0; names.length - i > MAX_EDITOR_STATES; i++) delete states[names[i]!];
  writeAll(states);
}

export function moveEditorState(from: string, to: string) {
  const states = readAll();
  if (!(from in states) || from === to) return;
  const entry = states[from];
  delete states[from];
  states[to] = entry;
  writeAll(states);
}

export function removeEditorState(name: string) {
  const states = readAll();
  if (!(name in states)) return;
  delete states[name];
  writeAll(states);
}

// Editor metrics: lines 20 px high below a 12 px margin, characters 7.8 px wide after a 14 px margin.
export const LINE_HEIGHT = 20;
export const TOP_MARGIN = 12;
export const CHAR_WIDTH = 7.8;
export const LEFT_MARGIN = 14;

export interface ViewBox {
  scrollTop: number;
  scrollLeft: number;
  height: number;
  width: number;
}

export interface ViewMargins {
  top: number;
  bottom: number;
  left: number;
  right: number;
}

export const CARET_MARGINS: ViewMargins = { top: 20, bottom: 40, left: 20, right: 60 };
export const MATCH_MARGINS: ViewMargins = { top: 24, bottom: 44, left: 24, right: 60 };

// The scroll offsets that bring `offset` of `text` into view (unchanged when it is already in view).
export function scrollIntoView(
  text: string,
  offset: number,
  box: ViewBox,
  margins: ViewMargins = CARET_MARGINS,
): { scrollTop: number; scrollLeft: number } {
  const before = text.slice(0, Math.max(0, Math.min(offset, text.length)));
  const lineStart = before.lastIndexOf("\n") + 1;
  let line = 0;
  for (let i = before.indexOf("\n"); i >= 0; i = before.indexOf("\n", i + 1)) line++;
  const column = before.length - lineStart;
  let { scrollTop, scrollLeft } = box;
  const y = line * LINE_HEIGHT + TOP_MARGIN;
  if (y < scrollTop + margins.top || y > scrollTop + box.height - margins.bottom) {
    scrollTop = Math.max(0, y - Math.floor(box.height / 2) + 10);
  }
  const x = column * CHAR_WIDTH + LEFT_MARGIN;
  if (x < scrollLeft + margins.left || x > scrollLeft + box.width - margins.right) {
    scrollLeft = Math.max(0, x - Math.floor(box.width / 3));
  }
  return { scrollTop, scrollLeft };
}
