import { describe, expect, it } from "vitest";
import {
  enterButton,
  firstMissingRequired,
  formCardWidth,
  formValuesToSend,
  initialFormValues,
  normalizeButtons,
  normalizeFields,
} from "./form";

const fields = (raw: unknown[]) => normalizeFields(raw);

describe("initial values", () => {
  it.each<[string, Record<string, unknown>, unknown]>([
    ["checkbox preset", { type: "checkbox", value: 1 }, true],
    ["checkbox without preset", { type: "checkbox" }, false],
    ["finite number", { type: "number", value: 2.5 }, "2.5"],
    ["number without preset", { type: "number" }, ""],
    ["number preset as text", { type: "number", value: "7" }, "7"],
    ["select preset", { type: "select", value: "b", options: [{ value: "a" }, { value: "b" }] }, "b"],
    [
      "select without preset takes the first option",
      { type: "select", options: [{ value: "a" }, { value: "b" }] },
      "a",
    ],
    ["radio without options", { type: "radio" }, ""],
    ["text preset number", { type: "text", value: 5 }, "5"],
    ["unknown type as text", { type: "colour", value: "red" }, "red"],
  ])("%s", (_name, field, want) => {
    expect(initialFormValues(fields([{ id: "f", ...field }])).f).toEqual(want);
  });

  it("heading, info and divider hold no value and are not sent", () => {
    const f = fields([
      { id: "h", type: "heading" },
      { id: "i", type: "info" },
      { id: "d", type: "divider" },
      { id: "l", type: "label", label: "x" },
    ]);
    expect(Object.keys(initialFormValues(f))).toEqual(["l"]);
    expect(formValuesToSend(f, initialFormValues(f))).toEqual({ l: "" });
  });
});

describe("values sent", () => {
  it.each<[string, string, unknown]>([
    ["3,5", "number", 3.5],
    [" 12 ", "number", 12],
    ["", "number", 0],
    ["abc", "number", 0],
    ["2024-05-01", "date", "2024-05-01"],
    [" x ", "text", " x "],
  ])("%j in a %s field", (value, type, want) => {
    const f = fields([{ id: "f", type }]);
    expect(formValuesToSend(f, { f: value }).f).toEqual(want);
  });

  it("an untouched select sends its first option", () => {
    const f = fields([{ id: "s", type: "select", options: [{ value: "x", label: "X" }] }]);
    expect(formValuesToSend(f, initialFormValues(f))).toEqual({ s: "x" });
  });
});

describe("required check", () => {
  const f = fields([
    { id: "h", type: "heading", required: true },
    { id: "n", type: "number", label: "Anzahl", required: true },
    { id: "c", type: "checkbox", required: true },
  ]);
  it.each<[string, Record<string, string | boolean>, string | null]>([
    ["an empty number field", { n: "", c: true }, "Anzahl"],
    ["a blank number field", { n: "  ", c: true }, "Anzahl"],
    ["a number field holding text passes", { n: "abc", c: true }, null],
    ["an unticked check box, named by its id", { n: "1", c: false }, "c"],
  ])("%s", (_name, values, want) => {
    expect(firstMissingRequired(f, values)).toBe(want);
  });
});

describe("buttons and width", () => {
  it.each<[string, unknown[], string | null]>([
    [
      "first primary non-cancel",
      [{ id: "a" }, { id: "b", variant: "primary" }, { id: "c", variant: "primary", cancel: true }],
      "b",
    ],
    ["else the first non-cancel", [{ id: "x", cancel: true }, { id: "a" }, { id: "b", variant: "danger" }], "a"],
    ["only cancel buttons", [{ id: "x", cancel: true, variant: "primary" }], null],
  ])("Enter: %s", (_name, raw, want) => {
    expect(enterButton(normalizeButtons(raw))?.id ?? null).toBe(want);
  });

  it.each<[number | null, number, number | null]>([
    [2000, 1100, 1068],
    [400, 1100, 400],
    [null, 1100, null],
  ])("width %s in a %i px window", (width, windowWidth, want) => {
    expect(formCardWidth(width, windowWidth)).toBe(want);
  });
});
