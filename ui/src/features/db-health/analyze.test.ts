import { describe, expect, it } from "vitest";
import { analyzeDatabaseHealth, cleanPercent, coordKey, DEFAULT_THRESHOLDS, type HealthCache } from "./analyze";

const NOW = Date.UTC(2026, 5, 15, 12, 0, 0);
let next = 0;
const cache = (over: Partial<HealthCache> = {}): HealthCache => ({
  gcCode: `GC${(++next).toString().padStart(3, "0")}`,
  consecutiveDnfCount: 0,
  hasNeedsMaintenance: false,
  available: true,
  archived: false,
  found: true,
  lastFoundDate: "2026-06-01",
  logCount: 5,
  importedAt: "2026-06-10T08:00:00Z",
  lat: 50 + next * 0.01,
  lon: 8,
  ...over,
});
const codes = (list: { gcCode: string }[]) => list.map((c) => c.gcCode);
const run = (caches: HealthCache[], t = DEFAULT_THRESHOLDS) => analyzeDatabaseHealth(caches, t, NOW);

describe("analyzeDatabaseHealth", () => {
  it("lists an archived unfound cache with three DNFs in two cards but counts it once", () => {
    const c = cache({ archived: true, found: false, consecutiveDnfCount: 3, gcCode: "GCARCH" });
    const r = run([c, cache()]);
    expect(codes(r.dnfWarning)).toEqual(["GCARCH"]);
    expect(codes(r.archivedUnfound)).toEqual(["GCARCH"]);
    expect(r.totalIssueCaches).toBe(1);
    expect(r.totalAnalyzed).toBe(2);
    expect(cleanPercent(r)).toBe(50);
  });

  it("a cache without logs at unique coordinates is listed but not flagged", () => {
    const r = run([cache({ logCount: 0, gcCode: "GCQUIET", lastFoundDate: null, found: true })]);
    expect(codes(r.noLogs)).toEqual(["GCQUIET"]);
    expect(r.totalIssueCaches).toBe(0);
    expect(cleanPercent(r)).toBe(100);
  });

  it("groups 50.123451 and 50.123449 (both 50.12345), never a cache at 0, 0", () => {
    const a = cache({ lat: 50.123451, lon: 8.5, gcCode: "GCA" });
    const b = cache({ lat: 50.123449, lon: 8.5, gcCode: "GCB" });
    const z1 = cache({ lat: 0, lon: 0, gcCode: "GCZ1" });
    const z2 = cache({ lat: 0, lon: 0, gcCode: "GCZ2" });
    const r = run([a, z1, b, z2]);
    expect(r.duplicateCoords).toEqual([{ key: "50.12345,8.50000", lat: 50.123451, lon: 8.5, caches: [a, b] }]);
    expect(codes(r.missingCoords)).toEqual(["GCZ1", "GCZ2"]);
  });

  it("orders coordinate groups by size, equal sizes by their first cache", () => {
    const at = (lat: number, gcCode: string) => cache({ lat, lon: 9, gcCode });
    const r = run([at(1, "A1"), at(2, "B1"), at(1, "A2"), at(3, "C1"), at(2, "B2"), at(3, "C2"), at(3, "C3")]);
    expect(r.duplicateCoords.map((g) => [g.key, codes(g.caches)])).toEqual([
      ["3.00000,9.00000", ["C1", "C2", "C3"]],
      ["1.00000,9.00000", ["A1", "A2"]],
      ["2.00000,9.00000", ["B1", "B2"]],
    ]);
  });

  it.each([
    ["never found and without logs", { lastFoundDate: null, logCount: 0, found: false }, false],
    ["never found with logs", { lastFoundDate: null, logCount: 3, found: false }, true],
    ["found 365 days ago", { lastFoundDate: "2025-06-15" }, true],
    ["found 364 days ago", { lastFoundDate: "2025-06-16" }, false],
    ["disabled, never found with logs", { available: false, lastFoundDate: null, found: false }, false],
    ["archived, found long ago", { archived: true, lastFoundDate: "2020-01-01" }, false],
  ])("long unfound (365 days): an active cache %s → %s", (_name, over, listed) => {
    expect(run([cache(over)]).longUnfound).toHaveLength(listed ? 1 : 0);
  });

  it("orders the DNF list by streak, then by GC code", () => {
    const r = run([
      cache({ gcCode: "GC3B", consecutiveDnfCount: 3 }),
      cache({ gcCode: "GC5", consecutiveDnfCount: 5 }),
      cache({ gcCode: "GC3A", consecutiveDnfCount: 3 }),
      cache({ gcCode: "GC1", consecutiveDnfCount: 1 }),
    ]);
    expect(codes(r.dnfWarning)).toEqual(["GC5", "GC3A", "GC3B"]);
    expect(codes(run(r.dnfWarning, { ...DEFAULT_THRESHOLDS, dnfMinCount: 4 }).dnfWarning)).toEqual(["GC5"]);
  });

  it("orders long-unfound by last-found date (missing first) and stale data by import date", () => {
    const r = run([
      cache({ gcCode: "L2", lastFoundDate: "2020-05-01", importedAt: "2025-01-02" }),
      cache({ gcCode: "L0", lastFoundDate: null, logCount: 2, found: false, importedAt: null }),
      cache({ gcCode: "L1", lastFoundDate: "2019-01-01", importedAt: "2024-12-31T23:00:00" }),
    ]);
    expect(codes(r.longUnfound)).toEqual(["L0", "L1", "L2"]);
    expect(codes(r.staleData)).toEqual(["L1", "L2"]);
  });

  it.each([
    ["stale exactly at the threshold", { importedAt: "2025-12-17" }, 180, true],
    ["one day short", { importedAt: "2025-12-18" }, 180, false],
    ["an unreadable import date", { importedAt: "gestern" }, 30, false],
  ])("%s", (_name, over, staleDays, listed) => {
    expect(run([cache(over)], { ...DEFAULT_THRESHOLDS, staleDays }).staleData).toHaveLength(listed ? 1 : 0);
  });

  it.each([
    ["needs maintenance", { hasNeedsMaintenance: true }, "needsMaintenance"],
    ["disabled and unfound", { available: false, found: false }, "disabledUnfound"],
    ["coordinates out of range", { lat: 91, lon: 8 }, "missingCoords"],
    ["coordinates not a number", { lat: Number.NaN, lon: 8 }, "missingCoords"],
  ] as const)("%s is flagged in its list", (_name, over, list) => {
    const r = run([cache(over)]);
    expect(r[list]).toHaveLength(1);
    expect(r.totalIssueCaches).toBe(1);
  });

  it("an empty scope is all clean", () => {
    const r = run([]);
    expect(r.totalIssueCaches).toBe(0);
    expect(cleanPercent(r)).toBe(100);
  });

  it("keeps the input order where no sort is given", () => {
    const r = run([cache({ gcCode: "Z", logCount: 0 }), cache({ gcCode: "A", logCount: 0 })]);
    expect(codes(r.noLogs)).toEqual(["Z", "A"]);
  });
});

describe("coordKey", () => {
  it.each([
    [50.123451, 8.5, "50.12345,8.50000"],
    [50.123449, 8.5, "50.12345,8.50000"],
    [-12.345675, -0.000004, "-12.34567,0.00000"],
    [1.000005, 2, "1.00001,2.00000"],
  ])("%d, %d → %s", (lat, lon, key) => {
    expect(coordKey(lat, lon)).toBe(key);
  });
});
