// The macro editor's own undo history: typed changes grouped by the typing rules, the editor's own changes
// (Tab, snippets, replace) as single steps, both stacks limited to UNDO_LIMIT entries.
export const UNDO_LIMIT = 200;
export const TYPING_PAUSE_MS = 500;

export interface EditorSnapshot {
  code: string;
  selectionStart: number;
  selectionEnd: number;
}

function pushLimited(stack: EditorSnapshot[], entry: EditorSnapshot) {
  stack.push(entry);
  if (stack.length > UNDO_LIMIT) stack.shift();
}

export class UndoHistory {
  undoStack: EditorSnapshot[] = [];
  redoStack: EditorSnapshot[] = [];
  private lastTyped = Number.NEGATIVE_INFINITY;

  get canUndo() {
    return this.undoStack.length > 0;
  }
  get canRedo() {
    return this.redoStack.length > 0;
  }

  // Input in the text area: `before` is the state before it, `after` the new text, `caret` the new caret.
  typed(before: EditorSnapshot, after: string, caret: number, now: number) {
    const grew = after.length > before.code.length;
    const push =
      this.undoStack.length === 0 ||
      now - this.lastTyped > TYPING_PAUSE_MS ||
      Math.abs(after.length - before.code.length) > 1 ||
      (grew && caret > 0 && after.charCodeAt(caret - 1) === 10);
    if (push) pushLimited(this.undoStack, before);
    this.redoStack = [];
    this.lastTyped = now;
  }

  // A change the editor makes itself.
  edited(before: EditorSnapshot) {
    const top = this.undoStack[this.undoStack.length - 1];
    if (!top || top.code !== before.code) pushLimited(this.undoStack, before);
    this.redoStack = [];
    this.resetTyping();
  }

  // The entry to show, or null with an empty stack; `present` goes onto the other stack.
  undo(present: EditorSnapshot): EditorSnapshot | null {
    const entry = this.undoStack.pop();
    if (!entry) return null;
    pushLimited(this.redoStack, present);
    this.resetTyping();
    return entry;
  }

  redo(present: EditorSnapshot): EditorSnapshot | null {
    const entry = this.redoStack.pop();
    if (!entry) return null;
    pushLimited(this.undoStack, present);
    this.resetTyping();
    return entry;
  }

  clear() {
    this.undoStack = [];
    this.redoStack = [];
    this.resetTyping();
  }

  resetTyping() {
    this.lastTyped = Number.NEGATIVE_INFINITY;
  }
}
