import { describe, expect, it } from "vitest";
import { bulkRequest, defaultScope, emptyBulkForm, enabledCount, type BulkForm } from "./bulkModel";

describe("defaultScope", () => {
  const three = ["GC1", "GC2", "GC3"];
  it.each([
    [{ selected: three, filtered: ["GC1"], all: three }, true, "selected"],
    [{ selected: [], filtered: ["GC1"], all: three }, true, "filtered"],
    [{ selected: [], filtered: [], all: three }, true, "all"],
    [{ selected: [], filtered: three, all: three }, false, "all"],
    [{ selected: [], filtered: [], all: [] }, false, "filtered"],
  ])("%j filtered=%s → %s", (lists, isFiltered, scope) => {
    expect(defaultScope(lists, isFiltered)).toBe(scope);
  });
});

describe("bulkRequest", () => {
  const form = (patch: (f: BulkForm) => void) => {
    const f = emptyBulkForm();
    patch(f);
    return f;
  };
  it("sends all 18 fields with nothing enabled by default", () => {
    const r = bulkRequest(["GC1"], emptyBulkForm());
    expect(Object.keys(r)).toHaveLength(18);
    expect(r).toEqual({
      gcCodes: ["GC1"],
      setUserData1: false,
      userData1: null,
      setUserData2: false,
      userData2: null,
      setUserData3: false,
      userData3: null,
      setUserData4: false,
      userData4: null,
      setFound: false,
      found: true,
      setFoundDate: false,
      foundDate: null,
      setStatus: false,
      available: true,
      archived: false,
      setUserFlag: false,
      userFlag: true,
    });
  });
  it.each([
    ["", null],
    ["   ", null],
    ["  Tour 3 ", "Tour 3"],
  ])("an enabled user data 2 of %j sends %j (empty clears)", (text, value) => {
    const r = bulkRequest(
      ["GC1"],
      form((f) => ((f.enabled.userData2 = true), (f.userData[1] = text))),
    );
    expect([r.setUserData2, r.userData2]).toEqual([true, value]);
  });
  it("sends no text for a user-data field that is not enabled", () => {
    expect(
      bulkRequest(
        [],
        form((f) => (f.userData[0] = "x")),
      ).userData1,
    ).toBeNull();
  });
  it.each([
    ["active", true, false],
    ["disabled", false, false],
    ["archived", false, true],
  ] as const)("status %s sends available %s, archived %s", (status, available, archived) => {
    const r = bulkRequest(
      [],
      form((f) => ((f.enabled.status = true), (f.status = status))),
    );
    expect([r.setStatus, r.available, r.archived]).toEqual([true, available, archived]);
  });
  it("leaves found dates alone when only the found status is enabled", () => {
    const r = bulkRequest(
      [],
      form((f) => ((f.enabled.found = true), (f.found = false), (f.foundDate = "2024-01-01"))),
    );
    expect([r.setFound, r.found, r.setFoundDate, r.foundDate]).toEqual([true, false, false, null]);
    expect(enabledCount(form((f) => ((f.enabled.found = true), (f.enabled.userFlag = true))))).toBe(2);
  });
});
