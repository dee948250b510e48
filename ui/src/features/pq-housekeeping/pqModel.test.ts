import { describe, expect, it } from "vitest";
import { de } from "../../lib/i18n/de";
import type { DbStatus } from "../../lib/types";
import {
  defaultPqSettings,
  normalizePqSettings,
  otherPqDatabases,
  pqStartError,
  pqStartSettings,
  pqTargetMissing,
  withDeleteFound,
  withMoveFound,
} from "./pqModel";

const db = (path: string, exists = true) => ({
  path,
  name: path.replace(/.*\/|\.db$/g, ""),
  exists,
  isManaged: true,
  sizeBytes: 1,
});
const status: DbStatus = {
  databasesDir: "/d",
  activePath: "/d/Home.db",
  activeName: "Home",
  cacheCount: 1,
  waypointCount: 0,
  logCount: 0,
  recentDatabases: [db("/d/home.DB"), db("/d/Gone.db", false), db("/d/Funde.db"), db("/d/Archiv.db")],
};

describe("pocket-query settings", () => {
  it("normalises stored settings", () => {
    expect(normalizePqSettings({ moveFoundToDb: true, deleteFound: true, markUserField: 0 })).toMatchObject({
      moveFoundToDb: false,
      deleteFound: true,
      markUserField: 1,
    });
    expect(normalizePqSettings({ markUserField: 7 }).markUserField).toBe(1);
    expect(normalizePqSettings({ markUserField: 3, nameInclude: 5, archiveMissing: "yes" })).toMatchObject({
      markUserField: 3,
      nameInclude: "",
      archiveMissing: false,
    });
    expect(normalizePqSettings(null)).toEqual(defaultPqSettings);
  });

  it("offers the existing databases other than the active one", () => {
    expect(otherPqDatabases(status).map((d) => d.path)).toEqual(["/d/Funde.db", "/d/Archiv.db"]);
  });

  it("takes the first other database on move and keeps the target when delete is ticked", () => {
    const others = otherPqDatabases(status);
    const moved = withMoveFound(defaultPqSettings, true, others);
    expect(moved).toMatchObject({ moveFoundToDb: true, moveFoundTargetDb: "/d/Funde.db" });
    const deleted = withDeleteFound(moved, true);
    expect(deleted).toMatchObject({ moveFoundToDb: false, deleteFound: true, moveFoundTargetDb: "/d/Funde.db" });
    expect(withMoveFound({ ...deleted, moveFoundTargetDb: "/x.db" }, true, others)).toMatchObject({
      deleteFound: false,
      moveFoundTargetDb: "/x.db",
    });
  });

  it("checks the start in order", () => {
    const cases: [Partial<typeof defaultPqSettings>, string | null][] = [
      [{ moveFoundToDb: true, moveFoundTargetDb: "  ", markMissing: true }, de.pqMoveFoundTargetRequired],
      [{ moveFoundToDb: true, moveFoundTargetDb: "/D/HOME.db", markMissing: true }, de.pqMoveFoundSameDbError],
      [{ markMissing: true, markValue: "   " }, de.pqMarkValueRequired],
      [{ markMissing: true, markValue: "x", moveFoundToDb: true, moveFoundTargetDb: "/d/Funde.db" }, null],
    ];
    for (const [over, expected] of cases)
      expect(pqStartError({ ...defaultPqSettings, ...over }, status.activePath, de)).toBe(expected);
  });

  it("trims the texts it hands on and knows a missing target", () => {
    const s = {
      ...defaultPqSettings,
      nameInclude: " a, b ",
      nameExclude: " c ",
      markValue: " m ",
      moveFoundTargetDb: " /t.db ",
    };
    expect(pqStartSettings(s)).toMatchObject({
      nameInclude: "a, b",
      nameExclude: "c",
      markValue: "m",
      moveFoundTargetDb: "/t.db",
    });
    expect(pqTargetMissing({ ...defaultPqSettings, moveFoundTargetDb: "/d/Gone.db" }, status)).toBe(true);
    expect(pqTargetMissing({ ...defaultPqSettings, moveFoundTargetDb: "/d/Funde.db" }, status)).toBe(false);
    expect(pqTargetMissing({ ...defaultPqSettings, moveFoundTargetDb: "/else.db" }, status)).toBe(false);
  });
});
