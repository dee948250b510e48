import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { useState } from "react";
import { de } from "../i18n/de";
import { en } from "../i18n/en";
import { AttributePicker, cycleAttribute, searchAttributes, type AttributeSelection } from "./AttributePicker";

afterEach(cleanup);

describe("cycleAttribute", () => {
  it.each([
    // 1 "Dogs" has a negated form: yes → no → off
    [[], 1, [{ attributeId: 1, inc: true }]],
    [[{ attributeId: 1, inc: true }], 1, [{ attributeId: 1, inc: false }]],
    [[{ attributeId: 1, inc: false }], 1, []],
    // 12 "May require swimming" has none: yes → off
    [[{ attributeId: 12, inc: true }], 12, []],
    // unknown ids have no negated form
    [[{ attributeId: 999, inc: true }], 999, []],
  ] as [AttributeSelection[], number, AttributeSelection[]][])("%j click %s → %j", (before, id, after) => {
    expect(cycleAttribute(before, id)).toEqual(after);
  });

  it("keeps the selection order: a new pick is appended, a negation stays in place", () => {
    const sel = [
      { attributeId: 8, inc: true },
      { attributeId: 1, inc: true },
      { attributeId: 6, inc: false },
    ];
    expect(cycleAttribute(sel, 25).map((s) => s.attributeId)).toEqual([8, 1, 6, 25]);
    expect(cycleAttribute(sel, 1)).toEqual([
      { attributeId: 8, inc: true },
      { attributeId: 1, inc: false },
      { attributeId: 6, inc: false },
    ]);
  });
});

describe("searchAttributes", () => {
  const ids = (q: string) => searchAttributes(q).flatMap((g) => g.items.map((a) => a.id));
  it("matches an id exactly and names containing the query", () => {
    expect(ids("12")).toEqual([12]);
    // "1" is id 1 exactly, and the hikes whose names hold a 1; not ids 10, 11, 13… by their digits
    const one = ids("1");
    expect(one).toEqual(expect.arrayContaining([1, 55, 56, 57]));
    expect(one).not.toContain(10);
    expect(one).not.toContain(13);
  });
  it("searches German, English and GPX names, ignoring case and surrounding blanks", () => {
    expect(ids("  HUNDE ")).toEqual([1]);
    expect(ids("dogs")).toEqual([1]);
    expect(ids("nearby").length).toBeGreaterThan(5);
  });
  it("groups by category in display order and leaves empty categories out", () => {
    expect(searchAttributes("").map((g) => g.category)).toEqual([
      "conditions",
      "equipment",
      "permissions",
      "facilities",
      "hazards",
    ]);
    expect(searchAttributes("zecken").map((g) => g.category)).toEqual(["hazards"]);
    expect(searchAttributes("no such attribute")).toEqual([]);
  });
});

function Harness({ initial, counts }: { initial: AttributeSelection[]; counts?: Map<number, number> }) {
  const [sel, setSel] = useState(initial);
  return (
    <>
      <AttributePicker selected={sel} onChange={setSel} countsById={counts} lang="de" t={de} />
      <output data-testid="sel">{JSON.stringify(sel)}</output>
    </>
  );
}

describe("AttributePicker", () => {
  const button = (id: number) => document.querySelector(`.attr-picker-grid [data-attribute-id="${id}"]`)!;
  const selection = () => JSON.parse(screen.getByTestId("sel").textContent!);

  it("cycles a clicked attribute and labels it with its state", () => {
    render(<Harness initial={[]} />);
    fireEvent.click(button(1));
    expect(selection()).toEqual([{ attributeId: 1, inc: true }]);
    expect(button(1).getAttribute("aria-label")).toBe("Hunde erlaubt (Ja)");
    fireEvent.click(button(1));
    expect(button(1).getAttribute("title")).toBe("Hunde erlaubt (Nein)");
    fireEvent.click(button(1));
    expect(selection()).toEqual([]);
    expect(button(1).getAttribute("title")).toBe("Hunde erlaubt");
  });

  it("shows chips in selection order, an unknown id as # and the id, each removable", () => {
    render(
      <Harness
        initial={[
          { attributeId: 999, inc: true },
          { attributeId: 1, inc: false },
        ]}
      />,
    );
    const chips = [...document.querySelectorAll(".attr-chip")].map((c) => c.textContent);
    expect(chips).toEqual(["#999", "Hunde erlaubt"]);
    fireEvent.click(screen.getByRole("button", { name: "Entfernen: #999" }));
    expect(selection()).toEqual([{ attributeId: 1, inc: false }]);
  });

  it("shows the hover bar for the pointed attribute with state and count, else the hint", () => {
    render(<Harness initial={[{ attributeId: 1, inc: true }]} counts={new Map([[1, 42]])} />);
    const bar = () => document.querySelector(".attr-picker-hover")!.textContent;
    expect(bar()).toBe(de.filterAttrHint);
    fireEvent.mouseEnter(button(1));
    expect(bar()).toBe("Hunde erlaubt" + "Ja" + "(42)");
    // leaving another button keeps the hover
    fireEvent.mouseLeave(button(6));
    expect(bar()).toContain("Hunde erlaubt");
    fireEvent.mouseLeave(button(1));
    expect(bar()).toBe(de.filterAttrHint);
    expect(button(1).querySelector(".attr-picker-count")!.textContent).toBe("42");
    expect(button(6).querySelector(".attr-picker-count")).toBeNull();
  });

  it("filters the grid by the search text and limits the list height", () => {
    const onChange = vi.fn();
    render(<AttributePicker selected={[]} onChange={onChange} lang="en" t={en} maxListHeight={220} />);
    const list = document.querySelector<HTMLElement>(".attr-picker-list")!;
    expect(list.style.maxHeight).toBe("220px");
    fireEvent.change(screen.getByRole("searchbox"), { target: { value: "ticks" } });
    expect([...document.querySelectorAll(".attr-picker-grid button")].map((b) => b.getAttribute("title"))).toEqual([
      "Ticks",
    ]);
    expect(document.querySelector(".attr-picker-group h4")!.textContent).toBe("Hazards & Warnings");
  });
});
