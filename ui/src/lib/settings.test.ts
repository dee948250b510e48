import { describe, expect, it, vi } from "vitest";
import {
  DEFAULT_SETTINGS,
  SETTINGS_STORAGE_KEY,
  applyThemeAndLanguage,
  normalizeSettings,
  readMirror,
  resolveTheme,
} from "./settings";

describe("normalizeSettings", () => {
  it.each([
    [{ theme: "blue" }, { theme: "dark" }],
    [{ theme: "light" }, { theme: "light" }],
    [{ theme: "system" }, { theme: "system" }],
    [{ language: "fr" }, { language: "de" }],
    [{ language: "en" }, { language: "en" }],
    [{ language: "EN" }, { language: "de" }],
    [{ labCacheFinds: 3.7 }, { labCacheFinds: 3 }],
    [{ labCacheFinds: -2 }, { labCacheFinds: 0 }],
    [{ labCacheFinds: "12" }, { labCacheFinds: 0 }],
    [{ labCacheFinds: Infinity }, { labCacheFinds: 0 }],
    [
      { homeLat: 91, homeLon: 8 },
      { homeLat: null, homeLon: null },
    ],
    [
      { homeLat: 50, homeLon: null },
      { homeLat: null, homeLon: null },
    ],
    [
      { homeLat: -90, homeLon: 180 },
      { homeLat: -90, homeLon: 180 },
    ],
    [
      { homeLat: "50", homeLon: 8 },
      { homeLat: null, homeLon: null },
    ],
    [{ cacherName: "  Geo Fan " }, { cacherName: "Geo Fan" }],
    [{ cacherName: "   " }, { cacherName: null }],
    [{ cacherName: 5 }, { cacherName: null }],
    [{ checkForUpdates: false }, { checkForUpdates: false }],
    [{ checkForUpdates: "no" }, { checkForUpdates: true }],
    [{ listingBrowser: "system" }, { listingBrowser: "system" }],
    [{ listingBrowser: "firefox" }, { listingBrowser: "internal" }],
    [{ gcProfileSyncDismissedName: 1 }, { gcProfileSyncDismissedName: false }],
    [{ gcProfileSyncDismissedHome: true }, { gcProfileSyncDismissedHome: true }],
    [{ scrapeFavoritePoints: 0 }, { scrapeFavoritePoints: true }],
    [{ scrapePersonalNote: "true" }, { scrapePersonalNote: false }],
  ])("%j → %j", (input, expected) => {
    expect(normalizeSettings(input)).toEqual({ ...DEFAULT_SETTINGS, ...expected });
  });

  it.each([null, undefined, 42, "text", [1, 2]])("non-objects give the defaults (%j)", (input) => {
    expect(normalizeSettings(input)).toEqual(DEFAULT_SETTINGS);
  });
});

describe("readMirror", () => {
  it("reads and normalises the stored JSON", () => {
    localStorage.setItem(
      SETTINGS_STORAGE_KEY,
      JSON.stringify({ language: "en", theme: "blue", homeLat: 91, homeLon: 8 }),
    );
    expect(readMirror()).toEqual({ ...DEFAULT_SETTINGS, language: "en" });
  });

  it.each([["not json {"], [null]])("gives the defaults for %j", (stored) => {
    if (stored === null) localStorage.removeItem(SETTINGS_STORAGE_KEY);
    else localStorage.setItem(SETTINGS_STORAGE_KEY, stored);
    expect(readMirror()).toEqual(DEFAULT_SETTINGS);
  });

  it("gives the defaults when storage throws", () => {
    const broken = {
      getItem: () => {
        throw new Error("denied");
      },
    } as unknown as Storage;
    expect(readMirror(broken)).toEqual(DEFAULT_SETTINGS);
  });
});

describe("theme", () => {
  it.each([
    ["dark", false, "dark"],
    ["dark", true, "dark"],
    ["light", false, "light"],
    ["system", true, "light"],
    ["system", false, "dark"],
  ] as const)("%s with prefers-light %s resolves to %s", (theme, light, resolved) => {
    expect(resolveTheme(theme, light)).toBe(resolved);
  });

  it("follows the desktop preference while the theme is system", () => {
    let listener: (() => void) | null = null;
    const query = {
      matches: false,
      addEventListener: (_: string, cb: () => void) => (listener = cb),
      removeEventListener: vi.fn(),
    };
    window.matchMedia = vi.fn().mockReturnValue(query);
    const stop = applyThemeAndLanguage({ ...DEFAULT_SETTINGS, theme: "system", language: "en" });
    expect(document.documentElement.getAttribute("data-theme")).toBe("dark");
    expect(document.documentElement.lang).toBe("en");
    query.matches = true;
    listener!();
    expect(document.documentElement.getAttribute("data-theme")).toBe("light");
    expect(document.documentElement.style.colorScheme).toBe("light");
    stop();
    expect(query.removeEventListener).toHaveBeenCalled();
  });
});
