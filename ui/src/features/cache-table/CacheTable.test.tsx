import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { useState } from "react";
import { CacheTable, type TableApi, type TableViewState } from ".";
import { generateCaches } from "../../../bench/generate";
import { TABLE_TEXTS } from "./testing/texts";
import { rowIconCss } from "./rowIcons";
import type { TestCache } from "../../lib/testing/makeCache";

afterEach(cleanup);

const badge = (type: string) => ({ label: type.slice(0, 5), className: "badge-other" });

function fakeApi(stored: Record<string, string | null> = {}) {
  const saved: { db: string; json: string }[] = [];
  let db = "";
  const api: TableApi & { setDb: (d: string) => void } = {
    setDb: (d) => (db = d),
    getTableColumns: vi.fn(async () => stored[db] ?? null),
    saveTableColumns: vi.fn(async (json: string) => {
      saved.push({ db, json });
      stored[db] = json;
    }),
  };
  return { api, saved };
}

interface HarnessProps {
  rows: TestCache[];
  api: TableApi;
  dbPath?: string | null;
  onDeleteChecked?: () => void;
  views?: Map<string | null, TableViewState>;
}

let lastChecked: string[] = [];
let lastSelected: string | null = null;

function Harness({ rows, api, dbPath = "/db/a.db", onDeleteChecked = () => {}, views = new Map() }: HarnessProps) {
  const [checked, setChecked] = useState<string[]>([]);
  const [selected, setSelected] = useState<string | null>(null);
  lastChecked = checked;
  lastSelected = selected;
  return (
    <div>
      <input aria-label="search" />
      <CacheTable
        dbPath={dbPath}
        rows={rows}
        loading={false}
        reference={{ point: { lat: 50, lon: 8 }, custom: false }}
        language="en"
        t={TABLE_TEXTS}
        api={api}
        selectedCode={selected}
        onSelect={setSelected}
        checkedCodes={checked}
        onCheckedCodesChange={setChecked}
        onToggleUserFlag={() => {}}
        onDeleteChecked={onDeleteChecked}
        onCopy={() => {}}
        copyKey={null}
        badge={badge}
        viewState={views.get(dbPath) ?? null}
        onViewStateChange={(v) => views.set(v.dbPath, v)}
      />
    </div>
  );
}

// Rendered rows in list order: the row elements keep their places while the window moves, so their
// order in the document is not the list's.
const renderedCodes = () =>
  [...document.querySelectorAll("tbody tr[data-gc-code]")]
    .sort((a, b) => Number(a.getAttribute("aria-rowindex")) - Number(b.getAttribute("aria-rowindex")))
    .map((tr) => tr.getAttribute("data-gc-code"));
// Rows rendered for the 600 px viewport: visible ones and overscan, rounded up to whole pages of eight.
const PAGE = 8;
const WINDOW_ROWS = Math.ceil((Math.ceil(600 / 33) + 30) / PAGE) * PAGE;
const headerLabels = () =>
  [...document.querySelectorAll("thead th[data-col]")].map((th) => th.getAttribute("data-col"));
const flush = () => act(async () => {});

describe("CacheTable", () => {
  const rows = generateCaches(1000, 3);

  it("shows the default columns and renders only the rows around the viewport", async () => {
    const { api } = fakeApi();
    render(<Harness rows={rows} api={api} />);
    await flush();
    expect(headerLabels()).toHaveLength(16);
    expect(headerLabels().slice(0, 4)).toEqual(["status", "userFlag", "gcCode", "name"]);
    expect(renderedCodes()).toHaveLength(WINDOW_ROWS);
    const sortedByCode = [...rows].map((r) => r.gcCode).sort((a, b) => a.localeCompare(b));
    expect(renderedCodes().slice(0, 3)).toEqual(sortedByCode.slice(0, 3));
  });

  it("renders the slice for the scroll position", async () => {
    const { api } = fakeApi();
    const many = generateCaches(10000, 5);
    render(<Harness rows={many} api={api} />);
    await flush();
    const scroller = document.querySelector(".cache-table-scroll")!;
    act(() => {
      (scroller as HTMLElement).scrollTop = 33000;
      fireEvent.scroll(scroller);
    });
    const sorted = [...many].map((r) => r.gcCode).sort((a, b) => a.localeCompare(b));
    // row 1000 is at the top; eight rows of lead above it
    expect(renderedCodes()).toEqual(sorted.slice(992, 992 + WINDOW_ROWS));
    // each page of rows sits at its rows' offset below the header; the table keeps the height of the list
    const rowsAt = new Map(
      [...document.querySelectorAll<HTMLElement>("tbody.cache-page")].map((page) => [
        page.style.transform,
        [...page.querySelectorAll("tr")].map((tr) => tr.getAttribute("data-gc-code")),
      ]),
    );
    expect(rowsAt.get(`translateY(${34 + 992 * 33}px)`)).toEqual(sorted.slice(992, 992 + PAGE));
    expect(rowsAt.get(`translateY(${34 + 1040 * 33}px)`)).toEqual(sorted.slice(1040, 1040 + PAGE));
    expect(rowsAt.size).toBe(WINDOW_ROWS / PAGE);
    expect((document.querySelector("table.cache-table") as HTMLElement).style.height).toBe(`${34 + 10000 * 33}px`);
  });

  it("refills the page that leaves the window instead of making new rows, and updates cells in place", async () => {
    const { api } = fakeApi();
    const many = generateCaches(10000, 5);
    render(<Harness rows={many} api={api} />);
    await flush();
    const sorted = [...many].map((r) => r.gcCode).sort((a, b) => a.localeCompare(b));
    const scroller = document.querySelector(".cache-table-scroll") as HTMLElement;
    const scrollTo = (top: number) =>
      act(() => {
        scroller.scrollTop = top;
        fireEvent.scroll(scroller);
      });
    scrollTo(33 * 100);
    const rowsBefore = [...document.querySelectorAll("tbody tr[data-gc-code]")];
    const cellsBefore = [...document.querySelectorAll("tbody td[data-col], tbody td[data-col] > *")];
    // one page further: the first page's rows now show the page after the window
    scrollTo(33 * 104);
    const rowsAfter = [...document.querySelectorAll("tbody tr[data-gc-code]")];
    expect(rowsAfter).toEqual(rowsBefore);
    // only the note mark comes and goes with the cache; every other cell element stays
    const made = [...document.querySelectorAll("tbody td[data-col], tbody td[data-col] > *")].filter(
      (el) => !cellsBefore.includes(el),
    );
    expect(made.filter((el) => !el.classList.contains("note-icon"))).toEqual([]);
    expect(renderedCodes()).toEqual(sorted.slice(96, 96 + WINDOW_ROWS));
    // far away and back: every row is another cache, the elements are still the same
    scrollTo(33 * 8000);
    scrollTo(33 * 104);
    expect([...document.querySelectorAll("tbody tr[data-gc-code]")]).toEqual(rowsBefore);
    expect(renderedCodes()).toEqual(sorted.slice(96, 96 + WINDOW_ROWS));
  });

  it("draws every row icon it uses", async () => {
    const { api } = fakeApi();
    const mixed = generateCaches(40, 9).map((c, i) => ({
      ...c,
      userFlag: i % 2 === 0,
      found: i % 4 === 0,
      archived: i % 4 === 1,
      available: i % 4 !== 2,
      personalNote: i % 3 === 0 ? "note" : null,
      hasNeedsMaintenance: i % 5 === 0,
    }));
    render(<Harness rows={mixed} api={api} />);
    await flush();
    const css = rowIconCss();
    const used = new Set(
      [...document.querySelectorAll("tbody .ico")].flatMap((el) =>
        [...el.classList].filter((c) => c.startsWith("ico-")),
      ),
    );
    expect([...used].sort()).toEqual([
      "ico-archived",
      "ico-copy",
      "ico-crosshair",
      "ico-disabled",
      "ico-flag",
      "ico-flag-on",
      "ico-found",
      "ico-heart",
      "ico-note",
      "ico-pin",
      "ico-wrench",
    ]);
    for (const name of used)
      expect(css).toMatch(new RegExp(`\\.${name} \\{ background-image: url\\("data:image/svg\\+xml,%3Csvg`));
  });

  it("sorts by a header click, toggles the direction and saves the layout", async () => {
    const { api, saved } = fakeApi();
    api.setDb("/db/a.db");
    render(<Harness rows={rows} api={api} />);
    await flush();
    fireEvent.click(document.querySelector('th[data-col="name"]')!);
    const byName = [...rows].sort((a, b) => a.name.localeCompare(b.name)).map((r) => r.gcCode);
    expect(renderedCodes().slice(0, 5)).toEqual(byName.slice(0, 5));
    fireEvent.click(document.querySelector('th[data-col="name"]')!);
    expect(document.querySelector("table")!.getAttribute("data-sort-dir")).toBe("desc");
    expect(JSON.parse(saved.at(-1)!.json)).toMatchObject({ sortField: "name", sortDir: "desc" });
    fireEvent.click(document.querySelector('th[data-col="status"]')!);
    expect(saved).toHaveLength(2);
  });

  it("selects, toggles and range-checks rows", async () => {
    const { api } = fakeApi();
    render(<Harness rows={rows} api={api} />);
    await flush();
    const codes = renderedCodes() as string[];
    const row = (code: string) => document.querySelector(`tr[data-gc-code="${code}"]`)!;
    fireEvent.click(row(codes[2]!));
    expect(lastSelected).toBe(codes[2]);
    fireEvent.click(row(codes[2]!));
    expect(lastSelected).toBeNull();
    fireEvent.click(row(codes[1]!), { ctrlKey: true });
    expect(lastChecked).toEqual([codes[1]]);
    fireEvent.click(row(codes[4]!), { shiftKey: true });
    expect([...lastChecked].sort()).toEqual(codes.slice(1, 5).sort());
    fireEvent.click(row(codes[1]!), { ctrlKey: true });
    expect(lastChecked).not.toContain(codes[1]);
    fireEvent.click(row(codes[6]!).querySelector("td.check-col")!);
    expect(lastChecked).toContain(codes[6]);
    expect(lastSelected).toBeNull();
  });

  it("shift-click without an anchor checks only that row", async () => {
    const { api } = fakeApi();
    render(<Harness rows={rows} api={api} />);
    await flush();
    const code = renderedCodes()[3]!;
    fireEvent.click(document.querySelector(`tr[data-gc-code="${code}"]`)!, { shiftKey: true });
    expect(lastChecked).toEqual([code]);
  });

  it("handles Ctrl+A, Delete and Escape on the window but not in a text box", async () => {
    const { api } = fakeApi();
    const onDelete = vi.fn();
    render(<Harness rows={rows} api={api} onDeleteChecked={onDelete} />);
    await flush();
    fireEvent.keyDown(screen.getByLabelText("search"), { key: "a", ctrlKey: true });
    expect(lastChecked).toEqual([]);
    fireEvent.keyDown(window, { key: "a", ctrlKey: true });
    expect(lastChecked).toHaveLength(1000);
    const header = screen.getByTitle(TABLE_TEXTS.checkboxDeselectAllTitle) as HTMLInputElement;
    expect(header.checked).toBe(true);
    fireEvent.keyDown(window, { key: "Delete" });
    expect(onDelete).toHaveBeenCalledTimes(1);
    fireEvent.keyDown(window, { key: "Escape" });
    expect(lastChecked).toEqual([]);
    fireEvent.keyDown(window, { key: "Delete" });
    expect(onDelete).toHaveBeenCalledTimes(1);
  });

  it("resizes a column live and saves once on mouse-up; a double-click resets it", async () => {
    const { api, saved } = fakeApi();
    render(<Harness rows={rows} api={api} />);
    await flush();
    const handle = document.querySelector('[data-resize="name"]')!;
    fireEvent.mouseDown(handle, { clientX: 100, button: 0 });
    fireEvent.mouseMove(window, { clientX: 150 });
    fireEvent.mouseMove(window, { clientX: 2000 });
    expect(saved).toHaveLength(0);
    // The click that ends a drag is ignored for a moment: hold the clock so a slow machine cannot outlast it.
    const clock = vi.spyOn(Date, "now").mockReturnValue(1_000_000);
    fireEvent.mouseUp(window);
    expect(saved).toHaveLength(1);
    expect(JSON.parse(saved[0]!.json).widths).toEqual({ name: 900 });
    fireEvent.click(document.querySelector('th[data-col="name"]')!);
    expect(document.querySelector("table")!.getAttribute("data-sort-field")).toBe("gcCode");
    clock.mockRestore();
    fireEvent.doubleClick(handle);
    expect(JSON.parse(saved.at(-1)!.json).widths).toEqual({});
  });

  it("loads and keeps the column layout per database", async () => {
    const stored: Record<string, string | null> = {
      "/db/a.db": JSON.stringify({ order: ["name", "gcCode"], hidden: ["status"], sortField: "name", sortDir: "desc" }),
      "/db/b.db": null,
    };
    const { api } = fakeApi(stored);
    const views = new Map<string | null, TableViewState>();
    api.setDb("/db/a.db");
    const { rerender } = render(<Harness rows={rows} api={api} dbPath="/db/a.db" views={views} />);
    await flush();
    expect(headerLabels().slice(0, 3)).toEqual(["name", "gcCode", "userFlag"]);
    expect(document.querySelector("table")!.getAttribute("data-sort-dir")).toBe("desc");
    api.setDb("/db/b.db");
    rerender(<Harness rows={rows} api={api} dbPath="/db/b.db" views={views} />);
    await flush();
    expect(headerLabels().slice(0, 3)).toEqual(["status", "userFlag", "gcCode"]);
    expect(api.getTableColumns).toHaveBeenCalledTimes(2);
    api.setDb("/db/a.db");
    rerender(<Harness rows={rows} api={api} dbPath="/db/a.db" views={views} />);
    await flush();
    expect(headerLabels()[0]).toBe("name");
    expect(api.getTableColumns).toHaveBeenCalledTimes(2);
  });

  it("shows, hides, moves and resets columns from the column menu", async () => {
    const { api, saved } = fakeApi();
    render(<Harness rows={rows} api={api} />);
    await flush();
    fireEvent.contextMenu(document.querySelector("thead")!, { clientX: 10, clientY: 10 });
    const menu = screen.getByRole("menu");
    const ownerRow = menu.querySelector('[data-menu-col="owner"]') as HTMLElement;
    fireEvent.click(within(ownerRow).getByRole("checkbox"));
    expect(headerLabels()).not.toContain("owner");
    const statusRow = menu.querySelector('[data-menu-col="status"]') as HTMLElement;
    expect((within(statusRow).getByTitle(TABLE_TEXTS.colMoveLeft) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(within(statusRow).getByTitle(TABLE_TEXTS.colMoveRight));
    expect(headerLabels().slice(0, 2)).toEqual(["userFlag", "status"]);
    fireEvent.click(screen.getByText(TABLE_TEXTS.colMenuResetDefaults));
    expect(screen.queryByRole("menu")).toBeNull();
    expect(headerLabels()).toHaveLength(16);
    expect(saved).toHaveLength(3);
    fireEvent.contextMenu(document.querySelector("thead")!, { clientX: 10, clientY: 10 });
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.queryByRole("menu")).toBeNull();
  });

  it("shows one row saying nothing matches", async () => {
    const { api } = fakeApi();
    render(<Harness rows={[]} api={api} />);
    await flush();
    expect(screen.getByText(TABLE_TEXTS.noMatches)).toBeTruthy();
  });
});
