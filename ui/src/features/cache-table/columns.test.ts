import { describe, expect, it } from "vitest";
import {
  COLUMNS,
  defaultColumnPrefs,
  dropColumn,
  moveColumn,
  parseColumnPrefs,
  resetColumns,
  serializeColumnPrefs,
  setColumnWidth,
  setDetailWidth,
  toggleColumn,
  toggleSort,
  visibleColumns,
  detailWidthUpperBound,
} from "./columns";

describe("parseColumnPrefs", () => {
  it.each([null, "", "not json", "[1,2]", "42"])("%j gives the defaults", (text) => {
    expect(parseColumnPrefs(text)).toEqual(defaultColumnPrefs());
  });

  it("has 32 columns, 16 shown by default", () => {
    expect(COLUMNS).toHaveLength(32);
    expect(visibleColumns(defaultColumnPrefs()).map((c) => c.id)).toHaveLength(16);
  });

  it("keeps the stored order, appends new columns and hides those not shown by default", () => {
    const p = parseColumnPrefs(JSON.stringify({ order: ["name", "gcCode", "oldColumn"], hidden: [] }));
    expect(p.order.slice(0, 2)).toEqual(["name", "gcCode"]);
    expect(p.order).toHaveLength(32);
    expect(p.order.slice(2)).toEqual(COLUMNS.map((c) => c.id).filter((id) => id !== "name" && id !== "gcCode"));
    expect(p.hidden).toEqual(defaultColumnPrefs().hidden);
  });

  it("shows gcCode when everything is hidden", () => {
    const ids = COLUMNS.map((c) => c.id);
    const p = parseColumnPrefs(JSON.stringify({ order: ids, hidden: ids }));
    expect(visibleColumns(p).map((c) => c.id)).toEqual(["gcCode"]);
  });

  it.each([
    [{ widths: { name: 2000 } }, "widths", { name: 900 }],
    [{ widths: { name: 10, gcCode: "wide", bogus: 100 } }, "widths", { name: 110 }],
    [{ detailWidth: 100 }, "detailWidth", 260],
    [{ detailWidth: 450.6 }, "detailWidth", 451],
    [{ detailWidth: "wide" }, "detailWidth", undefined],
    [{ sortField: "coords" }, "sortField", "gcCode"],
    [{ sortField: "bogus" }, "sortField", "gcCode"],
    [{ sortField: "hasCorrectedCoords", sortDir: "desc" }, "sortField", "hasCorrectedCoords"],
    [{ sortDir: "down" }, "sortDir", "asc"],
  ])("%j: %s → %j", (stored, key, value) => {
    expect(parseColumnPrefs(JSON.stringify(stored))[key as "widths"]).toEqual(value);
  });

  it("round-trips through its saved text", () => {
    const p = setDetailWidth(setColumnWidth(toggleSort(defaultColumnPrefs(), "name"), "name", 300), 500);
    const text = serializeColumnPrefs(p);
    expect(Object.keys(JSON.parse(text))).toEqual(["order", "hidden", "widths", "detailWidth", "sortField", "sortDir"]);
    expect(parseColumnPrefs(text)).toEqual(p);
    expect(Object.keys(JSON.parse(serializeColumnPrefs(defaultColumnPrefs())))).not.toContain("detailWidth");
  });
});

describe("column operations", () => {
  const base = defaultColumnPrefs();

  it("refuses to hide the last visible column", () => {
    const ids = COLUMNS.map((c) => c.id);
    const only = { ...base, hidden: ids.filter((id) => id !== "name") };
    expect(toggleColumn(only, "name")).toBe(only);
    expect(toggleColumn(only, "gcCode").hidden).not.toContain("gcCode");
    expect(toggleColumn(base, "name").hidden).toContain("name");
  });

  it("moves columns with their neighbours and not past the ends", () => {
    expect(moveColumn(base, "status", -1)).toBe(base);
    expect(moveColumn(base, "status", 1).order.slice(0, 2)).toEqual(["userFlag", "status"]);
    expect(moveColumn(base, "personalNote", 1)).toBe(base);
  });

  it("drops a dragged column before or after the target", () => {
    expect(dropColumn(base, "name", "status", false).order.slice(0, 3)).toEqual(["name", "status", "userFlag"]);
    expect(dropColumn(base, "status", "name", true).order.slice(0, 4)).toEqual([
      "userFlag",
      "gcCode",
      "name",
      "status",
    ]);
    expect(dropColumn(base, "name", "name", true)).toBe(base);
  });

  it("reset keeps the sort", () => {
    const changed = setColumnWidth(toggleSort(toggleSort(base, "name"), "name"), "name", 500);
    expect(resetColumns(changed)).toEqual({ ...base, sortField: "name", sortDir: "desc" });
  });

  it("toggles the direction on the same field and starts ascending on another", () => {
    expect(toggleSort(base, "gcCode").sortDir).toBe("desc");
    expect(toggleSort({ ...base, sortDir: "desc" }, "name")).toMatchObject({ sortField: "name", sortDir: "asc" });
  });

  it.each([
    [1000, 760],
    [400, 320],
    [3000, 900],
  ])("drawer upper bound for a %i px area is %i", (w, bound) => {
    expect(detailWidthUpperBound(w)).toBe(bound);
  });
});
