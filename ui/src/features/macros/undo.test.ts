import { describe, expect, it } from "vitest";
import { UNDO_LIMIT, UndoHistory, type EditorSnapshot } from "./undo";

const snap = (code: string, caret = code.length): EditorSnapshot => ({
  code,
  selectionStart: caret,
  selectionEnd: caret,
});

// Types `steps` one after the other: [text after the change, caret, time in ms].
function typeAll(history: UndoHistory, start: string, steps: [string, number, number][]): string {
  let code = start;
  let caret = start.length;
  for (const [next, nextCaret, now] of steps) {
    history.typed(snap(code, caret), next, nextCaret, now);
    code = next;
    caret = nextCaret;
  }
  return code;
}

describe("UndoHistory", () => {
  it.each<[string, [string, number, number][], number]>([
    [
      "three quick letters are one step",
      [
        ["a", 1, 0],
        ["ab", 2, 100],
        ["abc", 3, 200],
      ],
      1,
    ],
    [
      "a pause of 600 ms starts a new step",
      [
        ["a", 1, 0],
        ["ab", 2, 600],
      ],
      2,
    ],
    [
      "Enter always starts a new step",
      [
        ["a", 1, 0],
        ["a\n", 2, 50],
        ["a\nb", 3, 100],
      ],
      2,
    ],
    [
      "a paste of ten characters is its own step",
      [
        ["a", 1, 0],
        ["a0123456789", 11, 50],
      ],
      2,
    ],
    [
      "deleting one character goes with the typing",
      [
        ["ab", 2, 0],
        ["a", 1, 50],
      ],
      1,
    ],
  ])("%s", (_name, steps, wanted) => {
    const history = new UndoHistory();
    typeAll(history, "", steps);
    expect(history.undoStack).toHaveLength(wanted);
  });

  it("undo and redo walk the steps and restore the selection", () => {
    const history = new UndoHistory();
    const code = typeAll(history, "", [
      ["a", 1, 0],
      ["ab", 2, 1000],
    ]);
    const first = history.undo(snap(code));
    expect(first).toEqual(snap("a", 1));
    const second = history.undo(first!);
    expect(second).toEqual(snap("", 0));
    expect(history.undo(second!)).toBeNull();
    expect(history.redo(second!)).toEqual(snap("a", 1));
    expect(history.canRedo).toBe(true);
  });

  it("typing after an undo empties the redo stack", () => {
    const history = new UndoHistory();
    typeAll(history, "", [["a", 1, 0]]);
    history.undo(snap("a"));
    history.typed(snap(""), "x", 1, 5000);
    expect(history.canRedo).toBe(false);
  });

  it("keeps only the last 200 of 205 steps", () => {
    const history = new UndoHistory();
    let code = "";
    for (let i = 0; i < 205; i++) {
      history.typed(snap(code), code + "x", code.length + 1, i * 1000);
      code += "x";
    }
    expect(history.undoStack).toHaveLength(UNDO_LIMIT);
    let present = snap(code);
    let steps = 0;
    for (let e = history.undo(present); e; e = history.undo(present)) {
      present = e;
      steps++;
    }
    expect(steps).toBe(200);
    expect(present.code).toBe("x".repeat(5));
  });

  it("an editor change is one step, not pushed twice for the same text, and resets the typing group", () => {
    const history = new UndoHistory();
    history.typed(snap(""), "a", 1, 0);
    history.edited(snap("a"));
    history.edited(snap("a"));
    expect(history.undoStack.map((s) => s.code)).toEqual(["", "a"]);
    history.typed(snap("a  "), "a  b", 4, 10);
    expect(history.undoStack).toHaveLength(3);
  });
});
