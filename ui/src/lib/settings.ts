// The page's copy of the application settings: normalisation, the local-storage mirror, theme and
// document language.
import type { AppSettings, Language, ThemeSetting } from "./types";

export const SETTINGS_STORAGE_KEY = "trevanto-settings";

export const DEFAULT_SETTINGS: AppSettings = {
  language: "de",
  theme: "dark",
  checkForUpdates: true,
  listingBrowser: "internal",
  labCacheFinds: 0,
  cacherName: null,
  homeLat: null,
  homeLon: null,
  gcProfileSyncDismissedName: false,
  gcProfileSyncDismissedHome: false,
  scrapeFavoritePoints: true,
  scrapePersonalNote: false,
};

const isFiniteNumber = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);

export function normalizeSettings(raw: unknown): AppSettings {
  const o = raw !== null && typeof raw === "object" && !Array.isArray(raw) ? (raw as Record<string, unknown>) : {};
  const language: Language = o.language === "en" ? "en" : "de";
  const theme: ThemeSetting = o.theme === "light" || o.theme === "system" ? o.theme : "dark";
  const homeOk =
    isFiniteNumber(o.homeLat) &&
    isFiniteNumber(o.homeLon) &&
    o.homeLat >= -90 &&
    o.homeLat <= 90 &&
    o.homeLon >= -180 &&
    o.homeLon <= 180;
  return {
    language,
    theme,
    checkForUpdates: o.checkForUpdates !== false,
    listingBrowser: o.listingBrowser === "system" ? "system" : "internal",
    labCacheFinds: isFiniteNumber(o.labCacheFinds) ? Math.max(0, Math.floor(o.labCacheFinds)) : 0,
    cacherName: typeof o.cacherName === "string" && o.cacherName.trim() !== "" ? o.cacherName.trim() : null,
    homeLat: homeOk ? (o.homeLat as number) : null,
    homeLon: homeOk ? (o.homeLon as number) : null,
    gcProfileSyncDismissedName: o.gcProfileSyncDismissedName === true,
    gcProfileSyncDismissedHome: o.gcProfileSyncDismissedHome === true,
    scrapeFavoritePoints: o.scrapeFavoritePoints !== false,
    scrapePersonalNote: o.scrapePersonalNote === true,
  };
}

export function readMirror(storage: Storage | undefined = safeStorage()): AppSettings {
  try {
    const text = storage?.getItem(SETTINGS_STORAGE_KEY);
    if (typeof text !== "string") return { ...DEFAULT_SETTINGS };
    return normalizeSettings(JSON.parse(text));
  } catch {
    return { ...DEFAULT_SETTINGS };
  }
}

export function writeMirror(settings: AppSettings, storage: Storage | undefined = safeStorage()): void {
  try {
    storage?.setItem(SETTINGS_STORAGE_KEY, JSON.stringify(settings));
  } catch {
    // storage that cannot be written is ignored
  }
}

function safeStorage(): Storage | undefined {
  try {
    return typeof window !== "undefined" ? window.localStorage : undefined;
  } catch {
    return undefined;
  }
}

export const LIGHT_QUERY = "(prefers-color-scheme: light)";

export function resolveTheme(theme: ThemeSetting, prefersLight: boolean): "dark" | "light" {
  if (theme === "system") return prefersLight ? "light" : "dark";
  return theme;
}

// Sets data-theme, the colour scheme and the document language; while the theme is "system" it follows
// the desktop's preference. Returns the function that stops following it.
export function applyThemeAndLanguage(settings: AppSettings, doc: Document = document): () => void {
  const win = doc.defaultView;
  const query = win?.matchMedia ? win.matchMedia(LIGHT_QUERY) : null;
  const apply = () => {
    const resolved = resolveTheme(settings.theme, query?.matches ?? false);
    doc.documentElement.setAttribute("data-theme", resolved);
    doc.documentElement.style.colorScheme = resolved;
    doc.documentElement.lang = settings.language;
  };
  apply();
  if (settings.theme !== "system" || !query) return () => {};
  query.addEventListener("change", apply);
  return () => query.removeEventListener("change", apply);
}
