// Fixtures of the page tests.
import type { FakeFixture } from "../fake-bridge/fakeBridge";

export const DATA_DIR = "/home/geo/.local/share/com.trevanto.app";
export const DB_DIR = `${DATA_DIR}/databases`;

const caches = [
  { gcCode: "GC1A2B3", name: "Am Waldrand", cacheType: "Traditional Cache", found: true },
  { gcCode: "GC2B3C4", name: "Brückenrätsel", cacheType: "Unknown Cache", found: false },
  { gcCode: "GC3C4D5", name: "Drei Stationen", cacheType: "Multi-cache", found: true },
  { gcCode: "GC4D5E6", name: "Uferweg", cacheType: "Traditional Cache", found: false },
  { gcCode: "GC5E6F7", name: "Lab am Markt", cacheType: "Lab Cache", found: false },
];

export function withDatabase(extra: Partial<FakeFixture> = {}): FakeFixture {
  return {
    dataDir: DATA_DIR,
    databases: [
      { path: `${DB_DIR}/Home.db`, sizeBytes: 5000000, caches, waypointCount: 12, logCount: 1234 },
      { path: `${DB_DIR}/trips/Alps.db`, sizeBytes: 1536, caches: [] },
      { path: "/mnt/usb/Verein.sqlite", sizeBytes: 2048, caches: caches.slice(0, 2) },
    ],
    recent: [`${DB_DIR}/Home.db`, "/mnt/usb/Verein.sqlite", "/mnt/usb/Gone.db", `${DB_DIR}/trips/Alps.db`],
    activePath: `${DB_DIR}/Home.db`,
    settings: { language: "de", theme: "dark" },
    ...extra,
  };
}

export function withoutDatabase(extra: Partial<FakeFixture> = {}): FakeFixture {
  return { dataDir: DATA_DIR, databases: [], recent: [], activePath: null, settings: { language: "de" }, ...extra };
}
