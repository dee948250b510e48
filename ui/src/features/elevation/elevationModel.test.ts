import { describe, expect, it } from "vitest";
import { de } from "../../lib/i18n/de";
import { en } from "../../lib/i18n/en";
import {
  demTileName,
  formatTileCacheSize,
  hasElevationCoords,
  progressPercent,
  regionLabel,
  scopeCaches,
  scopeStats,
  type ElevationCache,
} from "./elevationModel";

describe("demTileName", () => {
  it.each([
    [50.11, 8.68, "N50E008"],
    [-33.5, -70.25, "S34W071"],
    [47.9999, 7.5, "N47E007"],
    [-0.5, -0.5, "S01W001"],
    [-0.0001, 0.0001, "S01E000"],
    [90, 180, "N89E179"],
    [-90, -180, "S90W180"],
    [0, 0, "N00E000"],
  ])("%s, %s → %s", (lat, lon, name) => {
    expect(demTileName(lat, lon)).toBe(name);
  });
});

describe("hasElevationCoords", () => {
  it.each([
    [47.5, 8.5, true],
    [0, 0, false],
    [0.000001, -0.000001, false],
    [0.000002, 0, true],
    [90, 180, true],
    [90.1, 8, false],
    [47, -180.5, false],
    [Number.NaN, 8, false],
    [47, Number.POSITIVE_INFINITY, false],
  ])("%s, %s → %s", (lat, lon, usable) => {
    expect(hasElevationCoords(lat, lon)).toBe(usable);
  });
});

// Ten caches: three with an elevation, one at 0, 0 and six without, over three tiles.
function tenCaches(): ElevationCache[] {
  const at = (gcCode: string, lat: number, lon: number, elevation: number | null): ElevationCache => ({
    gcCode,
    lat,
    lon,
    elevation,
  });
  return [
    at("GC1", 50.1, 8.6, 120),
    at("GC2", 50.2, 8.7, 130.5),
    at("GC3", 51.5, 9.5, 0),
    at("GC4", 0, 0, null),
    at("GC5", 50.3, 8.1, null),
    at("GC6", 47.2, 11.1, null),
    at("GC7", 47.3, 11.2, null),
    at("GC8", 48.9, 2.3, null),
    at("GC9", 50.9, 8.9, null),
    at("GC10", -33.5, -70.25, null),
  ];
}

describe("scopeStats", () => {
  it("counts a scope of ten caches", () => {
    const stats = scopeStats(tenCaches(), "missing");
    expect(stats).toEqual({
      total: 10,
      valid: 9,
      missing: 6,
      existing: 3,
      invalid: 1,
      toQuery: 6,
      neededTiles: ["N50E008", "N47E011", "N48E002", "S34W071"],
    });
    expect(de.elevationStatsLine(stats.existing, stats.missing, stats.invalid)).toBe(
      "Vorhanden: 3 · Fehlend: 6 · Ungültige Koord.: 1",
    );
    expect(de.elevationStartBtn(stats.toQuery)).toBe("Höhen berechnen (6)");
  });

  it("in overwrite mode queries every valid cache and needs all their tiles", () => {
    const stats = scopeStats(tenCaches(), "overwrite");
    expect(stats.toQuery).toBe(9);
    expect(stats.neededTiles).toEqual(["N50E008", "N51E009", "N47E011", "N48E002", "S34W071"]);
  });

  it("an empty scope has nothing to query", () => {
    expect(scopeStats([], "missing")).toEqual({
      total: 0,
      valid: 0,
      missing: 0,
      existing: 0,
      invalid: 0,
      toQuery: 0,
      neededTiles: [],
    });
  });
});

describe("scopeCaches", () => {
  const all = tenCaches();
  it("selects by code ignoring case, in list order", () => {
    expect(scopeCaches("selected", all, [], ["gc5", "GC1", "GCX"]).map((c) => c.gcCode)).toEqual(["GC1", "GC5"]);
  });
  it("filtered and all scopes", () => {
    expect(scopeCaches("filtered", all, all.slice(0, 2), ["GC9"])).toHaveLength(2);
    expect(scopeCaches("all", all, [], [])).toHaveLength(10);
  });
});

describe("formatTileCacheSize", () => {
  it.each([
    [0, "0 MB"],
    [-5, "0 MB"],
    [52428, "< 0,1 MB"],
    [104858, "0.1 MB"],
    [1572864, "1.5 MB"],
    [900000 * 74, "63.5 MB"],
  ])("%s bytes → %s", (bytes, text) => {
    expect(formatTileCacheSize(bytes)).toBe(text);
  });
});

describe("progress and texts", () => {
  it.each([
    [0, 0, 0],
    [1, 3, 33],
    [2, 3, 67],
    [5, 4, 100],
  ])("%s of %s → %s %%", (processed, total, percent) => {
    expect(progressPercent({ processed, total })).toBe(percent);
  });

  it("names regions, others upper-cased", () => {
    expect(regionLabel("de", de)).toBe("Deutschland");
    expect(regionLabel("alps", en)).toBe("Alpine Region");
    expect(regionLabel("nordic", de)).toBe("NORDIC");
  });

  it.each([
    [de.demRegionDone("Benelux", 3, 21, 0, false), "Benelux: 3 Kacheln neu geladen, 21 bereits vorhanden."],
    [
      de.demRegionDone("Benelux", 3, 21, 2, false),
      "Benelux: 3 Kacheln neu geladen, 21 bereits vorhanden, 2 nicht verfügbar.",
    ],
    [
      de.demRegionDone("Deutschland", 1, 70, 0, true),
      "Deutschland: Download abgebrochen (1 geladen, 70 bereits vorhanden).",
    ],
    [en.demRegionDone("Benelux", 3, 21, 2, false), "Benelux: 3 tiles downloaded, 21 already cached, 2 unavailable."],
    [en.demRegionDone("Germany", 1, 70, 0, true), "Germany: Download cancelled (1 downloaded, 70 already cached)."],
    [de.toastElevationsUpdated(1), "Höhe für 1 Cache gespeichert."],
    [de.toastElevationsUpdated(1234), "Höhen für 1.234 Caches gespeichert."],
    [en.toastElevationsUpdated(1), "Saved elevation for 1 cache."],
    [en.toastElevationsUpdated(2), "Saved elevations for 2 caches."],
    [de.demCacheStats(1, "0.9 MB"), "1 Kachel (0.9 MB)"],
    [de.demCacheStats(12, "10.3 MB"), "12 Kacheln (10.3 MB)"],
    [en.demCacheStats(1, "0.9 MB"), "1 tile (0.9 MB)"],
    [de.elevationScopeSelected(4), "Ausgewählte (4)"],
    [de.demSectionTitle, "Lokale Offline-DEM-Kacheln (SRTM 90 m)"],
    [de.elevationSummaryText(5, 0, 2, 0, 1), "Aktualisiert: 5 · Übersprungen: 2 · Ohne Wert: 1"],
  ])("%s", (text, expected) => {
    expect(text).toBe(expected);
  });
});
