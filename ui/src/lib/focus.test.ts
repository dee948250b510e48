import { afterEach, describe, expect, it } from "vitest";
import { focusOpenedField } from "./focus";

describe("focusOpenedField", () => {
  afterEach(() => document.body.replaceChildren());

  const field = (value: string) => {
    const input = document.createElement("input");
    input.value = value;
    document.body.append(input);
    return input;
  };

  it("focuses and selects a field the user has not reached", () => {
    const input = field("Eulen");
    focusOpenedField(input, true);
    expect(document.activeElement).toBe(input);
    expect([input.selectionStart, input.selectionEnd]).toEqual([0, 5]);
  });

  it("leaves a field alone that already has the focus, so typed text is not selected", () => {
    const input = field("");
    input.focus();
    input.value = "E";
    input.setSelectionRange(1, 1);
    focusOpenedField(input, true);
    expect([input.selectionStart, input.selectionEnd]).toEqual([1, 1]);
  });

  it("ignores a field that is gone", () => {
    const input = document.createElement("input");
    expect(() => focusOpenedField(input, true)).not.toThrow();
    expect(() => focusOpenedField(null, true)).not.toThrow();
    expect(document.activeElement).not.toBe(input);
  });
});
