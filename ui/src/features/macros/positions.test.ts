import { beforeEach, describe, expect, it } from "vitest";
import {
  EDITOR_STATE_KEY,
  moveEditorState,
  readEditorState,
  removeEditorState,
  scrollIntoView,
  writeEditorState,
} from "./positions";

const pos = (n: number) => ({ selectionStart: n, selectionEnd: n, scrollTop: n, scrollLeft: 0 });
const stored = () => JSON.parse(window.localStorage.getItem(EDITOR_STATE_KEY) ?? "{}") as Record<string, unknown>;

describe("the position store", () => {
  beforeEach(() => window.localStorage.clear());

  it("writes whole numbers, none below 0, and reads them back", () => {
    writeEditorState("A", { selectionStart: 3.9, selectionEnd: -2, scrollTop: 10.6, scrollLeft: -4 });
    expect(readEditorState("A")).toEqual({ selectionStart: 3, selectionEnd: 0, scrollTop: 11, scrollLeft: 0 });
  });

  it.each([
    ["missing", null],
    ["unreadable", "{nope"],
    ["not an object", "[1,2]"],
    ["an entry with a text field", JSON.stringify({ A: { ...pos(1), scrollTop: "5" } })],
  ])("a %s value gives no entry", (_name, raw) => {
    if (raw !== null) window.localStorage.setItem(EDITOR_STATE_KEY, raw);
    expect(readEditorState("A")).toBeNull();
  });

  it("ignores blank names", () => {
    writeEditorState("  ", pos(1));
    expect(window.localStorage.getItem(EDITOR_STATE_KEY)).toBeNull();
    expect(readEditorState(" ")).toBeNull();
  });

  it("with 60 entries, a 61st removes the one added first even when it was updated since", () => {
    for (let i = 0; i < 60; i++) writeEditorState(`m${i}`, pos(i));
    writeEditorState("m0", pos(99));
    writeEditorState("new", pos(1));
    const names = Object.keys(stored());
    expect(names).toHaveLength(60);
    expect(names).not.toContain("m0");
    expect(names).toContain("m1");
    expect(names[names.length - 1]).toBe("new");
  });

  it("moves an entry on rename and removes it on delete", () => {
    writeEditorState("Old", pos(4));
    moveEditorState("Old", "New");
    moveEditorState("Missing", "Other");
    expect(readEditorState("Old")).toBeNull();
    expect(readEditorState("New")).toEqual(pos(4));
    expect(readEditorState("Other")).toBeNull();
    removeEditorState("New");
    expect(readEditorState("New")).toBeNull();
  });
});

describe("scrollIntoView", () => {
  const box = { scrollTop: 0, scrollLeft: 0, height: 400, width: 600 };
  const lines = (n: number) => Array.from({ length: n }, () => "x").join("\n");
  it.each([
    ["a visible caret stays", "abc", 1, box, { scrollTop: 0, scrollLeft: 0 }],
    // line 50: y = 50 × 20 + 12 = 1012 > 0 + 400 − 40 → 1012 − 200 + 10
    ["a caret below the view", lines(60), 100, box, { scrollTop: 822, scrollLeft: 0 }],
    // above: y = 12 < 500 + 20 → max(0, 12 − 200 + 10)
    ["a caret above the view", lines(60), 0, { ...box, scrollTop: 500 }, { scrollTop: 0, scrollLeft: 0 }],
    // column 100: x = 100 × 7.8 + 14 = 794 > 600 − 60 → 794 − 200
    ["a caret right of the view", "y".repeat(200), 100, box, { scrollTop: 0, scrollLeft: 594 }],
  ])("%s", (_name, text, offset, b, want) => {
    const got = scrollIntoView(text, offset, b);
    expect(got.scrollTop).toBeCloseTo(want.scrollTop);
    expect(got.scrollLeft).toBeCloseTo(want.scrollLeft);
  });
});
