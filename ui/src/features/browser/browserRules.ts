// Pure rules of the in-app browser's chrome and controller: tab labels and icons, tooltips, banner texts,
// the quick-add success code, the listing URL and the Project-GC codes.
import type { Dictionary } from "../../lib/i18n";

export interface BrowserTab {
  id: number;
  url: string;
  title: string;
  loading: boolean;
  hasGpxDownload: boolean;
  quickAddKind: "list" | "cache" | null;
  gcCode: string | null;
}

export interface BrowserNotice {
  id: number;
  kind: "info" | "warning" | "error";
  text: string;
  // Stays until the user closes it (a site job that failed), instead of going after NOTICE_MS.
  sticky?: boolean;
}

export interface BrowserProgress {
  stage: string;
  fileName: string;
}

export interface PgcStatus {
  active: boolean;
  listName: string;
  stage: string;
  currentBatch: number;
  totalBatches: number;
  importedCodes: number;
  totalCodes: number;
  error: string | null;
}

export interface LabsStatus {
  active: boolean;
  stage: string;
  pagesVisited: number;
  scrapedCount: number;
  importedCount: number;
  skippedCount: number;
  error: string | null;
}

export interface PqStatus {
  active: boolean;
  stage: string;
  currentPqIndex: number;
  totalPqs: number;
  currentPqName: string;
  error: string | null;
  summary: unknown;
}

export const GEOCACHING_NAME = "Geocaching.com";
export const GEOCACHING_START = "https://www.geocaching.com/";
export const GEOCACHING_HOST = "geocaching.com";
export const PROJECT_GC_START = "https://project-gc.com/";
export const PROJECT_GC_HOST = "project-gc.com";
export const DEFAULT_TOP_OFFSET = 116;
export const NOTICE_MS = 6500;
export const SUCCESS_MS = 4500;

// The tab whose id is the active id, else the first tab, else none.
export function activeTabOf(tabs: readonly BrowserTab[], activeId: number | null): BrowserTab | null {
  return tabs.find((tab) => tab.id === activeId) ?? tabs[0] ?? null;
}

// A URL's host in lower case; empty for a text that is no valid URL.
export function hostOf(url: string): string {
  try {
    return new URL(url).hostname.toLowerCase();
  } catch {
    return "";
  }
}

const hostIs = (host: string, site: string) => host !== "" && host.endsWith(site);

export function isProjectGcHost(host: string): boolean {
  return hostIs(host, PROJECT_GC_HOST);
}

export function isGeocachingHost(host: string): boolean {
  return hostIs(host, GEOCACHING_HOST);
}

export function tabLabel(tab: BrowserTab): string {
  return tab.title || hostOf(tab.url) || "Tab";
}

export function tabTooltip(tab: BrowserTab): string {
  return tab.title || tab.url;
}

export type TabIcon = "spinner" | "project-gc" | "geocaching";

export function tabIcon(tab: BrowserTab): TabIcon {
  if (tab.loading) return "spinner";
  return isProjectGcHost(hostOf(tab.url)) ? "project-gc" : "geocaching";
}

// The add-to-database button's tooltip for the active tab and database.
export function quickAddTooltip(t: Dictionary, tab: BrowserTab | null, dbName: string | null): string {
  if (!dbName) return t.browserQuickAddDisabledNoDb;
  if (!tab?.hasGpxDownload) return t.browserQuickAddDisabledNoListing;
  if (tab.quickAddKind === "list") return t.browserQuickAddListTooltip(dbName);
  return t.browserQuickAddTooltip(tab.gcCode ?? "", dbName);
}

export function progressText(t: Dictionary, progress: BrowserProgress): string {
  if (progress.stage === "downloading") return t.browserProgressDownloading(progress.fileName);
  if (progress.stage === "extracting") return t.browserProgressExtracting(progress.fileName);
  return t.browserProgressImporting;
}

export function pqBannerText(t: Dictionary, s: PqStatus): string {
  switch (s.stage) {
    case "waiting_login":
      return t.browserPqWaitingLogin;
    case "opening_tab":
      return t.browserPqOpeningTab;
    case "downloading":
      return t.browserPqDownloading(s.currentPqIndex, s.totalPqs, s.currentPqName);
    case "importing":
      return t.browserPqImporting(s.currentPqIndex, s.totalPqs);
    default:
      return t.browserPqOpening;
  }
}

export function labsBannerText(t: Dictionary, s: LabsStatus): string {
  switch (s.stage) {
    case "waiting_login":
      return t.browserLabsWaitingLogin;
    case "loading_labs":
      return t.browserLabsLoadingPage;
    case "configuring_page_size":
      return t.browserLabsConfiguringPageSize;
    case "scraping":
      return t.browserLabsScraping(s.pagesVisited, s.scrapedCount);
    case "saving":
      return t.browserLabsSaving(s.scrapedCount);
    default:
      return t.browserLabsOpening;
  }
}

export function pgcBannerText(t: Dictionary, s: PgcStatus): string {
  switch (s.stage) {
    case "waiting_login":
      return t.browserPgcWaitingLogin(s.listName);
    case "creating":
      return t.browserPgcCreating(s.listName, s.currentBatch, s.totalBatches, s.totalCodes);
    case "adding":
      return t.browserPgcAdding(s.listName, s.currentBatch, s.totalBatches, s.importedCodes, s.totalCodes);
    default:
      return t.browserPgcOpening(s.listName);
  }
}

// The code a single-cache quick add names: the page's code, else "GC" plus 2 to 8 letters or digits in
// the file name without ".gpx", upper-cased, else none.
export function successCode(pageCode: string | null | undefined, fileName: string): string {
  if (pageCode) return pageCode;
  const base = fileName.replace(/\.gpx$/i, "");
  const match = /GC[A-Z0-9]{2,8}/i.exec(base);
  return match ? match[0].toUpperCase() : "";
}

// The listing URL to open: trimmed, "https://" in front unless it has http:// or https://; null when empty.
export function listingUrl(url: string): string | null {
  const text = url.trim();
  if (text === "") return null;
  return /^https?:\/\//i.test(text) ? text : `https://${text}`;
}

// The codes a Project-GC list takes: "GC" plus letters and digits, ignoring case and surrounding blanks;
// the codes are passed on as given (the back end trims and upper-cases them).
export function projectGcCodes(codes: readonly string[]): string[] {
  return codes.filter((code) => /^GC[A-Z0-9]+$/i.test(code.trim()));
}

export function projectGcListName(dbName: string | null): string {
  return `TRVN_${dbName || "Export"}`;
}

// The file name at the end of a path.
export function baseName(path: string): string {
  const parts = path.split(/[\\/]/);
  return parts[parts.length - 1] ?? "";
}
