// Generated cache lists for the page benchmarks: deterministic, with realistic field variety.
import type { TestCache } from "../src/lib/testing/makeCache";
import { makeCache } from "../src/lib/testing/makeCache";

const TYPES = [
  "Traditional Cache",
  "Multi-cache",
  "Unknown Cache",
  "Earthcache",
  "Virtual Cache",
  "Letterbox Hybrid",
  "Wherigo Cache",
  "Lab Cache",
];
const SIZES = ["Micro", "Small", "Regular", "Large", "Other", "Virtual"];
const WORDS = [
  "Bridge",
  "Forest",
  "Mill",
  "Tower",
  "River",
  "Stone",
  "Chapel",
  "Castle",
  "Lake",
  "Hill",
  "Old",
  "Secret",
  "Little",
  "Great",
];
const LOGS = ["Found it", "Didn't find it", "Write note", "Owner Maintenance", "Needs Maintenance"];

function rng(seed: number) {
  let s = seed >>> 0;
  return () => {
    s = (s * 1664525 + 1013904223) >>> 0;
    return s / 4294967296;
  };
}

export function generateCaches(n: number, seed = 42): TestCache[] {
  const r = rng(seed);
  const pick = <T>(list: readonly T[]) => list[Math.floor(r() * list.length)]!;
  const out: TestCache[] = [];
  for (let i = 0; i < n; i++) {
    const code = `GC${(0x1000 + i).toString(36).toUpperCase()}`;
    const found = r() < 0.3;
    out.push(
      makeCache({
        id: i + 1,
        gcCode: code,
        name: `${pick(WORDS)} ${pick(WORDS)} ${i % 97}`,
        cacheType: pick(TYPES),
        container: pick(SIZES),
        difficulty: 1 + Math.floor(r() * 9) / 2,
        terrain: 1 + Math.floor(r() * 9) / 2,
        favoritePoints: r() < 0.2 ? null : Math.floor(r() * 200),
        elevation: r() < 0.1 ? null : Math.round(r() * 2000),
        lat: 47 + r() * 8,
        lon: 6 + r() * 9,
        available: r() > 0.05,
        archived: r() < 0.03,
        found,
        foundDate: found ? `20${10 + Math.floor(r() * 15)}-0${1 + Math.floor(r() * 9)}-1${Math.floor(r() * 9)}` : null,
        owner: `owner${Math.floor(r() * 5000)}`,
        placedBy: r() < 0.5 ? null : `placer${Math.floor(r() * 5000)}`,
        country: "Germany",
        state: pick(["Hessen", "Bayern", "Saarland", "Baden-Württemberg"]),
        placedDate: `20${String(Math.floor(r() * 24)).padStart(2, "0")}-0${1 + Math.floor(r() * 9)}-0${1 + Math.floor(r() * 9)}`,
        waypointCount: Math.floor(r() * 4),
        logCount: Math.floor(r() * 30),
        encodedHints: r() < 0.6 ? "Haqre gur fgbar" : null,
        userData1: r() < 0.1 ? "solved" : null,
        personalNote: r() < 0.05 ? "Final at the bench" : null,
        consecutiveDnfCount: Math.floor(r() * 3),
        lastLogDate: `2024-0${1 + Math.floor(r() * 9)}-1${Math.floor(r() * 9)}`,
        lastFoundDate:
          r() < 0.8 ? `202${Math.floor(r() * 5)}-0${1 + Math.floor(r() * 9)}-1${Math.floor(r() * 9)}` : null,
        importedAt: `2024-0${1 + Math.floor(r() * 9)}-01T10:00:00Z`,
        attributes: [{ attributeId: 1 + Math.floor(r() * 70), inc: r() < 0.8 }],
        recentLogs: [{ logDate: "2024-01-01", logType: pick(LOGS), finder: "x" }],
      }),
    );
  }
  return out;
}
