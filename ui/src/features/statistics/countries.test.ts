import { describe, expect, it } from "vitest";
import type { CountryEntry } from "./compute";
import { ALIASES, GERMAN_NAMES, MICROSTATES } from "./countryTables";
import {
  countryKey,
  countrySlug,
  loadCountryMapDataset,
  mapHeatLevel,
  mergeCountryCounts,
  normalizeCountryName,
  projectEurope,
  projectWorld,
  renderCountryMapSvg,
} from "./countries";

const entry = (country: string, count: number, states = 0): CountryEntry => ({
  country,
  count,
  pct: count,
  states: Array.from({ length: states }, (_, i) => ({ state: `S${i}`, count: 1, pct: 0 })),
});
const texts = { statsMapFindsLabel: "Funde", statsMapNoFinds: "Noch keine Funde" };

describe("country names", () => {
  it.each([
    ["  Österreich ", "osterreich"],
    ["Großbritannien", "grossbritannien"],
    ["Bosnia and Herz.", "bosnia and herz"],
    ["Côte d'Ivoire", "cote d ivoire"],
    ["GERMANY ", "germany"],
  ])("normalises %j to %j", (text, norm) => {
    expect(normalizeCountryName(text)).toBe(norm);
  });

  it("slugs the atlas names without a code", () => {
    expect(countrySlug("N. Cyprus")).toBe("n_cyprus");
  });

  it("carries the full tables", () => {
    expect(ALIASES.reduce((n, [, list]) => n + list.length, 0)).toBe(178);
    expect(Object.keys(GERMAN_NAMES)).toHaveLength(76);
    expect(MICROSTATES).toHaveLength(12);
  });

  it.each([
    ["Deutschland", "276"],
    ["Svalbard", "578"],
    ["Madeira", "620"],
    ["England", "826"],
    ["Kanarische Inseln", "724"],
    ["French Guiana", "254"],
    ["Liechtenstein", "LIE"],
    ["Färöer", "FRO"],
    ["Somaliland", "somaliland"],
    ["Kosovo", "kosovo"],
    ["Tanzania", "834"],
    ["Narnia", null],
  ])("%s → %s", (name, key) => {
    expect(countryKey(name)).toBe(key);
  });
});

describe("dataset", () => {
  const data = loadCountryMapDataset();
  const shape = (key: string) => data.shapes.find((s) => s.key === key);

  it("is built once", () => {
    expect(loadCountryMapDataset()).toBe(data);
    expect(shape("010")).toBeUndefined();
    expect(data.shapes.some((s) => s.nameEn === "Antarctica")).toBe(false);
    expect(data.totalEuropeCount).toBe(41 + 12);
  });

  it("splits French Guiana off France", () => {
    const guiana = shape("254")!;
    expect(guiana).toMatchObject({
      nameEn: "French Guiana",
      nameDe: "Französisch-Guayana",
      isEurope: false,
      pathEurope: "",
    });
    expect(guiana.pathWorld).toMatch(/^M/);
    const france = shape("250")!;
    expect(france.isEurope).toBe(true);
    // No point of France on either map lies as far west as South America.
    const xs = [...france.pathWorld.matchAll(/[ML](-?[\d.]+) /g)].map((m) => Number(m[1]));
    expect(Math.min(...xs)).toBeGreaterThan(projectWorld(-10, 45)[0]);
    expect(france.pathEurope).not.toBe("");
  });

  it("writes paths with one decimal and German names where the table has them", () => {
    expect(shape("276")!.nameDe).toBe("Deutschland");
    expect(shape("834")!.nameDe).toBe("Tanzania");
    expect(shape("276")!.pathEurope).toMatch(/^M\d+\.\d \d+\.\dL/);
    expect(shape("834")!.pathEurope).toBe("");
  });

  it.each([
    [0, 0, 480, 242],
    [180, 0, 480 + (172 * Math.PI) / ((Math.sqrt(3) / 2) * 1.340264), 242],
  ])("world projection of %s, %s", (lon, lat, x, y) => {
    const [px, py] = projectWorld(lon, lat);
    expect(px).toBeCloseTo(x, 6);
    expect(py).toBeCloseTo(y, 6);
  });

  it("clamps the poles and centres Europe at 54° N 15° E", () => {
    expect(projectWorld(0, 90)).toEqual(projectWorld(0, 89.9));
    const [x, y] = projectEurope(15, 54);
    expect(x).toBeCloseTo(390, 9);
    expect(y).toBeCloseTo(270, 9);
    expect(projectEurope(15, 60)[1]).toBeLessThan(270);
  });
});

describe("merging counts", () => {
  it("merges spellings of one country under the most frequent one", () => {
    const m = mergeCountryCounts([
      entry("Deutschland", 10, 2),
      entry("Germany", 3, 1),
      entry("GERMANY ", 1),
      entry("Narnia", 5),
    ]);
    expect(m.byKey.get("276")).toEqual({ key: "276", rawName: "Deutschland", count: 14, pct: 14, stateCount: 3 });
    expect(m.byKey.size).toBe(1);
    expect(m.worldFoundCount).toBe(1);
    expect(m.europeFoundCount).toBe(1);
  });

  it("counts Liechtenstein as European and draws only its dot on the world map", () => {
    const m = mergeCountryCounts([entry("Liechtenstein", 2)]);
    expect(m.hasEuropeanFinds).toBe(true);
    const world = renderCountryMapSvg("world", m, "de", texts);
    expect(world.match(/<circle/g)).toHaveLength(1);
    expect(world).toContain("<title>Liechtenstein: 2 Funde (2,0 %)</title>");
    const europe = renderCountryMapSvg("europe", m, "en", texts);
    expect(europe.match(/<circle/g)).toHaveLength(12);
    expect(europe).toContain('viewBox="0 0 760 540"');
  });

  it("colours a country no table knows nowhere", () => {
    const m = mergeCountryCounts([entry("Narnia", 7)]);
    expect(m.worldFoundCount).toBe(0);
    expect(m.hasEuropeanFinds).toBe(false);
    expect(renderCountryMapSvg("world", m, "en", texts)).not.toContain('fill="#047857"');
  });

  it("draws French Guiana on the world map only", () => {
    const m = mergeCountryCounts([entry("Guyane", 1)]);
    expect(renderCountryMapSvg("world", m, "de", texts)).toContain(
      "<title>Französisch-Guayana: 1 Funde (1,0 %)</title>",
    );
    expect(renderCountryMapSvg("europe", m, "de", texts)).not.toContain("Französisch-Guayana");
  });

  it("escapes titles", () => {
    const svg = renderCountryMapSvg("world", mergeCountryCounts([entry("Côte d'Ivoire", 1)]), "en", {
      ...texts,
      statsMapFindsLabel: "<finds>",
    });
    expect(svg).toContain("&#39;");
    expect(svg).toContain("&lt;finds&gt;");
    expect(svg).not.toContain("<finds>");
  });

  it.each([
    [0, 5, 0],
    [1, 1, 4],
    [1, 100, 1],
    [5, 100, 2],
    [20, 100, 3],
    [100, 100, 4],
  ])("heat level of %s against %s is %s", (n, max, level) => {
    expect(mapHeatLevel(n, max)).toBe(level);
  });
});
