import { describe, expect, it } from "vitest";
import type { RecentDatabase } from "../../lib/types";
import {
  canSubmit,
  defaultTransferScope,
  initialTransferForm,
  newDatabasePreview,
  otherDatabases,
  transferRequest,
} from "./transferModel";

const db = (path: string, exists = true): RecentDatabase => ({
  path,
  name: path.replace(/^.*\//, "").replace(/\.db$/, ""),
  exists,
  isManaged: true,
  sizeBytes: 0,
});

describe("otherDatabases", () => {
  it("never offers the active database, also in other letter case, nor missing files", () => {
    const recent = [db("/d/Home.db"), db("/d/HOME.DB"), db("/d/Gone.db", false), db("/d/Trip.db"), db("/x/Alps.db")];
    expect(otherDatabases({ activePath: "/d/home.db", recentDatabases: recent }).map((d) => d.path)).toEqual([
      "/d/Trip.db",
      "/x/Alps.db",
    ]);
    expect(otherDatabases({ activePath: null, recentDatabases: [db("/d/Gone.db", false)] })).toEqual([]);
  });
});

describe("defaults and request", () => {
  it.each([
    [["GC1"], ["GC2"], true, "selected"],
    [[], ["GC2"], true, "filtered"],
    [[], [], true, "all"],
    [[], ["GC2"], false, "all"],
  ])("selection %j filtered %j active=%s → %s", (sel, filtered, isFiltered, scope) => {
    expect(defaultTransferScope(sel, filtered, isFiltered)).toBe(scope);
  });
  it("starts on the first other database, else on a new one", () => {
    expect(initialTransferForm([db("/d/Trip.db")])).toEqual({
      mode: "copy",
      kind: "existing",
      path: "/d/Trip.db",
      name: "",
      policy: "overwrite",
    });
    expect(initialTransferForm([])).toMatchObject({ kind: "new", path: "" });
  });
  it("sends the trimmed target of the chosen kind only", () => {
    const form = { mode: "move", kind: "new", path: "/d/Trip.db", name: "  Urlaub ", policy: "skip" } as const;
    expect(transferRequest(form, ["GC1"])).toEqual({
      gcCodes: ["GC1"],
      targetDbPath: null,
      newTargetDbName: "Urlaub",
      mode: "move",
      conflictPolicy: "skip",
    });
    expect(transferRequest({ ...form, kind: "existing", path: " /d/Trip.db " }, [])).toMatchObject({
      targetDbPath: "/d/Trip.db",
      newTargetDbName: null,
    });
  });
  it("keeps submit disabled for a blank target, an empty scope or a running transfer", () => {
    const form = initialTransferForm([]);
    expect(canSubmit({ ...form, name: "   " }, ["GC1"], false)).toBe(false);
    expect(canSubmit({ ...form, name: "Funde" }, ["GC1"], false)).toBe(true);
    expect(canSubmit({ ...form, name: "Funde" }, [], false)).toBe(false);
    expect(canSubmit({ ...form, name: "Funde" }, ["GC1"], true)).toBe(false);
    expect(newDatabasePreview("/data/databases", "  ", "/")).toBe("/data/databases/name.db");
    expect(newDatabasePreview("C:\\db", "Funde", "\\")).toBe("C:\\db\\Funde.db");
  });
});
