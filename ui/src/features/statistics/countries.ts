// The country maps: outlines from the bundled world atlas projected to SVG paths (world and Europe),
// small states as dots, the alias map from stored country names to map keys, and the finds merged onto it.
import { feature } from "topojson-client";
import type { GeometryCollection, Topology } from "topojson-specification";
import atlas from "world-atlas/countries-110m.json";
import { escapeHtml } from "../../lib/geo";
import type { Language } from "../../lib/types";
import type { CountryEntry } from "./compute";
import { ALIASES, EUROPEAN_KEYS, GERMAN_NAMES, MICROSTATES } from "./countryTables";
import { formatDecimal, formatInt } from "./format";

export type MapScope = "europe" | "world";
type Ring = number[][];
type Polygon = Ring[];

export interface CountryShape {
  key: string;
  nameEn: string;
  nameDe: string;
  isEurope: boolean;
  pathWorld: string;
  pathEurope: string;
}

export interface Microstate {
  key: string;
  nameEn: string;
  nameDe: string;
  lat: number;
  lon: number;
  worldPos: { x: number; y: number };
  europePos: { x: number; y: number };
}

export interface CountryMapDataset {
  shapes: CountryShape[];
  microstates: Microstate[];
  totalEuropeCount: number;
  aliases: Map<string, string>;
}

export interface CountryCount {
  key: string;
  rawName: string;
  count: number;
  pct: number;
  stateCount: number;
}

export interface CountryMapCounts {
  byKey: Map<string, CountryCount>;
  worldFoundCount: number;
  europeFoundCount: number;
  maxWorldCount: number;
  maxEuropeCount: number;
  hasEuropeanFinds: boolean;
}

export const VIEW_BOX: Record<MapScope, { w: number; h: number }> = {
  world: { w: 960, h: 470 },
  europe: { w: 760, h: 540 },
};

export const HEAT_COLORS: { fill: string; stroke: string }[] = [
  { fill: "#f1f5f9", stroke: "#cbd5e1" },
  { fill: "#d1fae5", stroke: "#6ee7b7" },
  { fill: "#6ee7b7", stroke: "#34d399" },
  { fill: "#10b981", stroke: "#059669" },
  { fill: "#047857", stroke: "#065f46" },
];

export function normalizeCountryName(text: string): string {
  return text
    .trim()
    .toLowerCase()
    .normalize("NFD")
    .replace(/\p{M}/gu, "")
    .replace(/ß/g, "ss")
    .replace(/[^a-z0-9]+/g, " ")
    .trim();
}

export function countrySlug(text: string): string {
  return normalizeCountryName(text).replace(/ +/g, "_");
}

const RAD = Math.PI / 180;
const A1 = 1.340264;
const A2 = -0.081106;
const A3 = 0.000893;
const A4 = 0.003796;
const M = Math.sqrt(3) / 2;

// Equal Earth, view box 960 × 470.
export function projectWorld(lon: number, lat: number): [number, number] {
  const phi = Math.max(-89.9, Math.min(89.9, lat)) * RAD;
  const lambda = lon * RAD;
  const theta = Math.asin(M * Math.sin(phi));
  const t2 = theta * theta;
  const t6 = t2 * t2 * t2;
  const x = (lambda * Math.cos(theta)) / (M * (A1 + 3 * A2 * t2 + t6 * (7 * A3 + 9 * A4 * t2)));
  const y = theta * (A1 + A2 * t2 + t6 * (A3 + A4 * t2));
  return [480 + 172 * x, 242 - 172 * y];
}

const PHI0 = 54 * RAD;
const LAMBDA0 = 15 * RAD;

// Lambert azimuthal equal-area centred at 54° N 15° E, view box 760 × 540.
export function projectEurope(lon: number, lat: number): [number, number] {
  const phi = lat * RAD;
  const dl = lon * RAD - LAMBDA0;
  const denom = Math.max(0.000001, 1 + Math.sin(PHI0) * Math.sin(phi) + Math.cos(PHI0) * Math.cos(phi) * Math.cos(dl));
  const k = Math.sqrt(2 / denom);
  const x = k * Math.cos(phi) * Math.sin(dl);
  const y = k * (Math.cos(PHI0) * Math.sin(phi) - Math.sin(PHI0) * Math.cos(phi) * Math.cos(dl));
  return [390 + 780 * x, 270 - 780 * y];
}

function ringPath(ring: Ring, project: (lon: number, lat: number) => [number, number]): string {
  if (ring.length < 2) return "";
  let out = "";
  let prevLon = 0;
  ring.forEach((p, i) => {
    const lon = p[0]!;
    const [x, y] = project(lon, p[1]!);
    const move = i === 0 || Math.abs(lon - prevLon) > 180;
    out += `${move ? "M" : "L"}${x.toFixed(1)} ${y.toFixed(1)}`;
    prevLon = lon;
  });
  return `${out}Z`;
}

function polygonsPath(polygons: Polygon[], project: (lon: number, lat: number) => [number, number]): string {
  return polygons.map((poly) => poly.map((ring) => ringPath(ring, project)).join("")).join("");
}

const inEuropeFrame = (poly: Polygon) =>
  (poly[0] ?? []).some(([lon, lat]) => lon! >= -32 && lon! <= 58 && lat! >= 28 && lat! <= 76);

let dataset: CountryMapDataset | null = null;

export function loadCountryMapDataset(): CountryMapDataset {
  if (dataset) return dataset;
  const topology = atlas as unknown as Topology<{ countries: GeometryCollection<{ name: string }> }>;
  const features = feature(topology, topology.objects.countries).features;
  const shapes: CountryShape[] = [];
  const aliases = new Map<string, string>();
  const makeShape = (key: string, nameEn: string, polygons: Polygon[], isEurope: boolean): CountryShape => ({
    key,
    nameEn,
    nameDe: GERMAN_NAMES[key] ?? nameEn,
    isEurope,
    pathWorld: polygonsPath(polygons, projectWorld),
    pathEurope: isEurope ? polygonsPath(polygons.filter(inEuropeFrame), projectEurope) : "",
  });
  for (const f of features) {
    const name = f.properties?.name ?? "";
    if (!name) continue;
    const id = f.id === undefined || f.id === null ? "" : String(f.id);
    if (id === "010" || name === "Antarctica") continue;
    const g = f.geometry;
    if (!g || (g.type !== "Polygon" && g.type !== "MultiPolygon")) continue;
    const polygons = (g.type === "Polygon" ? [g.coordinates] : g.coordinates) as Polygon[];
    const key = id || countrySlug(name);
    if (key === "250") {
      const guiana = polygons.filter((poly) => (poly[0] ?? []).some(([lon, lat]) => lon! < -20 && lat! < 20));
      const france = polygons.filter((poly) => !guiana.includes(poly));
      shapes.push(makeShape("250", name, france, true));
      if (guiana.length > 0) {
        shapes.push(makeShape("254", "French Guiana", guiana, false));
        aliases.set(normalizeCountryName("French Guiana"), "254");
      }
    } else {
      shapes.push(makeShape(key, name, polygons, EUROPEAN_KEYS.has(key)));
    }
    aliases.set(normalizeCountryName(name), key);
  }
  const microstates: Microstate[] = MICROSTATES.map((m) => {
    const [wx, wy] = projectWorld(m.lon, m.lat);
    const [ex, ey] = projectEurope(m.lon, m.lat);
    for (const a of m.aliases) aliases.set(a, m.key);
    return {
      key: m.key,
      nameEn: m.nameEn,
      nameDe: m.nameDe,
      lat: m.lat,
      lon: m.lon,
      worldPos: { x: wx, y: wy },
      europePos: { x: ex, y: ey },
    };
  });
  for (const [key, list] of ALIASES) for (const a of list) aliases.set(normalizeCountryName(a), key);
  const totalEuropeCount = shapes.filter((s) => s.isEurope && s.pathEurope !== "").length + microstates.length;
  dataset = { shapes, microstates, totalEuropeCount, aliases };
  return dataset;
}

export function countryKey(name: string, data: CountryMapDataset = loadCountryMapDataset()): string | null {
  return data.aliases.get(normalizeCountryName(name)) ?? null;
}

const MICROSTATE_KEYS = new Set(MICROSTATES.map((m) => m.key));

export function mergeCountryCounts(
  byCountry: readonly CountryEntry[],
  data: CountryMapDataset = loadCountryMapDataset(),
): CountryMapCounts {
  const byKey = new Map<string, CountryCount>();
  const rawCount = new Map<string, number>();
  for (const entry of byCountry) {
    const key = countryKey(entry.country, data);
    if (!key) continue;
    const prev = byKey.get(key);
    if (!prev) {
      byKey.set(key, {
        key,
        rawName: entry.country,
        count: entry.count,
        pct: entry.pct,
        stateCount: entry.states.length,
      });
      rawCount.set(key, entry.count);
      continue;
    }
    prev.count += entry.count;
    prev.pct += entry.pct;
    prev.stateCount += entry.states.length;
    if (entry.count > rawCount.get(key)!) {
      prev.rawName = entry.country;
      rawCount.set(key, entry.count);
    }
  }
  let worldFoundCount = 0;
  let europeFoundCount = 0;
  let maxWorldCount = 0;
  let maxEuropeCount = 0;
  for (const c of byKey.values()) {
    if (c.count <= 0) continue;
    worldFoundCount++;
    maxWorldCount = Math.max(maxWorldCount, c.count);
    if (EUROPEAN_KEYS.has(c.key) || MICROSTATE_KEYS.has(c.key)) {
      europeFoundCount++;
      maxEuropeCount = Math.max(maxEuropeCount, c.count);
    }
  }
  return {
    byKey,
    worldFoundCount,
    europeFoundCount,
    maxWorldCount,
    maxEuropeCount,
    hasEuropeanFinds: europeFoundCount > 0,
  };
}

export function mapHeatLevel(count: number, max: number): number {
  if (count <= 0) return 0;
  if (max <= 1) return 4;
  const r = Math.log(1 + count) / Math.log(1 + max);
  return r < 0.25 ? 1 : r < 0.5 ? 2 : r < 0.78 ? 3 : 4;
}

export interface DrawnShape {
  key: string;
  name: string;
  path: string;
}

export interface DrawnDot {
  key: string;
  name: string;
  x: number;
  y: number;
  r: number;
}

// What a scope draws: its shapes and microstate dots, with names in the language.
export function drawnItems(
  scope: MapScope,
  counts: CountryMapCounts,
  lang: Language,
  data: CountryMapDataset = loadCountryMapDataset(),
) {
  const name = (o: { nameEn: string; nameDe: string }) => (lang === "de" ? o.nameDe : o.nameEn);
  const has = (key: string) => (counts.byKey.get(key)?.count ?? 0) > 0;
  const shapes: DrawnShape[] =
    scope === "europe"
      ? data.shapes
          .filter((s) => s.isEurope && s.pathEurope !== "")
          .map((s) => ({ key: s.key, name: name(s), path: s.pathEurope }))
      : data.shapes.filter((s) => s.pathWorld !== "").map((s) => ({ key: s.key, name: name(s), path: s.pathWorld }));
  const dots: DrawnDot[] =
    scope === "europe"
      ? data.microstates.map((m) => ({
          key: m.key,
          name: name(m),
          x: m.europePos.x,
          y: m.europePos.y,
          r: has(m.key) ? 4.5 : 3.2,
        }))
      : data.microstates
          .filter((m) => has(m.key))
          .map((m) => ({ key: m.key, name: name(m), x: m.worldPos.x, y: m.worldPos.y, r: 3.5 }));
  const max = scope === "europe" ? counts.maxEuropeCount : counts.maxWorldCount;
  return { shapes, dots, max };
}

export interface MapTexts {
  statsMapFindsLabel: string;
  statsMapNoFinds: string;
}

export function mapTitle(name: string, count: CountryCount | undefined, lang: Language, t: MapTexts): string {
  if (!count || count.count <= 0) return `${name}: ${t.statsMapNoFinds}`;
  return `${name}: ${formatInt(count.count, lang)} ${t.statsMapFindsLabel} (${formatDecimal(count.pct, lang, 1)} %)`;
}

// The map as SVG text for the exported page.
export function renderCountryMapSvg(scope: MapScope, counts: CountryMapCounts, lang: Language, t: MapTexts): string {
  const { shapes, dots, max } = drawnItems(scope, counts, lang);
  const box = VIEW_BOX[scope];
  const color = (key: string) => HEAT_COLORS[mapHeatLevel(counts.byKey.get(key)?.count ?? 0, max)]!;
  const title = (key: string, name: string) =>
    `<title>${escapeHtml(mapTitle(name, counts.byKey.get(key), lang, t))}</title>`;
  const paths = shapes
    .map((s) => {
      const c = color(s.key);
      return `<path d="${s.path}" fill="${c.fill}" stroke="${c.stroke}" stroke-width="0.7" vector-effect="non-scaling-stroke">${title(s.key, s.name)}</path>`;
    })
    .join("");
  const circles = dots
    .map((d) => {
      const c = color(d.key);
      return `<circle cx="${d.x.toFixed(1)}" cy="${d.y.toFixed(1)}" r="${d.r}" fill="${c.fill}" stroke="${c.stroke}" stroke-width="0.9" vector-effect="non-scaling-stroke">${title(d.key, d.name)}</circle>`;
    })
    .join("");
  return (
    `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 ${box.w} ${box.h}" style="width:100%;height:auto;display:block;border-radius:6px;border:1px solid #cbd5e1;background:#e0f2fe">` +
    `<g>${paths}</g><g>${circles}</g></svg>`
  );
}
