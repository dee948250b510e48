import { describe, expect, it } from "vitest";
import { de } from "../../lib/i18n/de";
import { en } from "../../lib/i18n/en";
import {
  activeTabOf,
  labsBannerText,
  listingUrl,
  pgcBannerText,
  pqBannerText,
  projectGcCodes,
  projectGcListName,
  quickAddTooltip,
  successCode,
  tabIcon,
  tabLabel,
  tabTooltip,
  type BrowserTab,
  type LabsStatus,
  type PgcStatus,
  type PqStatus,
} from "./browserRules";

const tab = (over: Partial<BrowserTab> = {}): BrowserTab => ({
  id: 1,
  url: "https://www.geocaching.com/geocache/GC12ABC",
  title: "",
  loading: false,
  hasGpxDownload: false,
  quickAddKind: null,
  gcCode: null,
  ...over,
});

describe("tab strip", () => {
  it.each([
    [tab({ title: "Mein Cache" }), "Mein Cache", "Mein Cache", "geocaching"],
    [tab(), "www.geocaching.com", "https://www.geocaching.com/geocache/GC12ABC", "geocaching"],
    [tab({ url: "not a url" }), "Tab", "not a url", "geocaching"],
    [tab({ url: "https://project-gc.com/Tools/x" }), "project-gc.com", "https://project-gc.com/Tools/x", "project-gc"],
    [tab({ url: "https://project-gc.com/", loading: true, title: "PGC" }), "PGC", "PGC", "spinner"],
  ])("%#: label, tooltip and icon", (t, label, tooltip, icon) => {
    expect(tabLabel(t)).toBe(label);
    expect(tabTooltip(t)).toBe(tooltip);
    expect(tabIcon(t)).toBe(icon);
  });

  it("takes the active id, else the first tab, else none", () => {
    const tabs = [tab({ id: 4 }), tab({ id: 7 })];
    expect(activeTabOf(tabs, 7)?.id).toBe(7);
    expect(activeTabOf(tabs, 99)?.id).toBe(4);
    expect(activeTabOf([], 1)).toBeNull();
  });
});

describe("quick-add tooltip", () => {
  it.each([
    [de, tab({ hasGpxDownload: true }), null, "Bitte zuerst eine Datenbank öffnen oder anlegen."],
    [en, tab(), "Home", "Only active on a cache listing or list page with GPX download."],
    [
      de,
      tab({ hasGpxDownload: true, quickAddKind: "list" }),
      "Home",
      "Geöffnete Liste als GPX in „Home“ importieren (nach Rückfrage)",
    ],
    [
      en,
      tab({ hasGpxDownload: true, quickAddKind: "list" }),
      "Home",
      'Import open list as GPX into "Home" (after confirmation)',
    ],
    [
      de,
      tab({ hasGpxDownload: true, quickAddKind: "cache", gcCode: "GC12ABC" }),
      "Home",
      "GC12ABC direkt als GPX in „Home“ importieren",
    ],
    [de, tab({ hasGpxDownload: true, quickAddKind: "cache" }), "Home", "Cache direkt als GPX in „Home“ importieren"],
    [en, tab({ hasGpxDownload: true, gcCode: "GC1" }), "Home", 'Import GC1 directly as GPX into "Home"'],
  ])("%#", (t, active, db, text) => {
    expect(quickAddTooltip(t, active, db)).toBe(text);
  });
});

const pq = (stage: string): PqStatus => ({
  active: true,
  stage,
  currentPqIndex: 2,
  totalPqs: 5,
  currentPqName: "Umgebung",
  error: null,
  summary: null,
});
const labs = (stage: string, pagesVisited = 0): LabsStatus => ({
  active: true,
  stage,
  pagesVisited,
  scrapedCount: 1234,
  importedCount: 0,
  skippedCount: 0,
  error: null,
});
const pgc = (stage: string): PgcStatus => ({
  active: true,
  listName: "TRVN_Home",
  stage,
  currentBatch: 1,
  totalBatches: 3,
  importedCodes: 1000,
  totalCodes: 2500,
  error: null,
});

describe("job banners", () => {
  it.each([
    [pqBannerText(de, pq("opening_tab")), "Pocket Queries: Öffne „Zum Herunterladen bereit“-Tab…"],
    [pqBannerText(de, pq("downloading")), "Pocket Queries: Lade PQ 2 / 5 („Umgebung“)…"],
    [pqBannerText(en, pq("downloading")), 'Pocket Queries: Downloading PQ 2 / 5 ("Umgebung")…'],
    [pqBannerText(de, pq("importing")), "Pocket Queries: Importiere 2 / 5 PQs und führe Housekeeping aus…"],
    [pqBannerText(de, pq("opening")), de.browserPqOpening],
    [pqBannerText(de, pq("waiting_login")), de.browserPqWaitingLogin],
    [labsBannerText(de, labs("loading_labs")), "Gefundene Labs laden: Öffne Adventure-Lab-Logs…"],
    [labsBannerText(en, labs("configuring_page_size")), "Load Found Labs: Selecting maximum entries per page…"],
    [
      labsBannerText(de, labs("scraping", 3)),
      "Gefundene Labs laden: Seite 3 verarbeitet (1.234 Lab-Stationen gefunden)…",
    ],
    [labsBannerText(en, labs("scraping", 3)), "Load Found Labs: Page 3 processed (1,234 Lab stages found)…"],
    [labsBannerText(de, labs("scraping", 0)), "Gefundene Labs laden: Lese Adventure-Lab-Einträge aus…"],
    [labsBannerText(de, labs("saving")), "Gefundene Labs laden: Speichere 1.234 Lab-Stationen in der Datenbank…"],
    [labsBannerText(de, labs("opening")), de.browserLabsOpening],
    [
      pgcBannerText(de, pgc("waiting_login")),
      "Project-GC-Import „TRVN_Home“: Bitte bei Project-GC einloggen – der Import startet danach automatisch.",
    ],
    [pgcBannerText(de, pgc("creating")), "Erstelle Project-GC-Liste „TRVN_Home“ (Paket 1 / 3, gesamt 2.500 Caches)…"],
    [pgcBannerText(en, pgc("creating")), 'Creating Project-GC list "TRVN_Home" (batch 1 / 3, 2,500 caches total)…'],
    [pgcBannerText(de, pgc("adding")), "Füge Caches zu „TRVN_Home“ hinzu (Paket 1 / 3 – 1.000 / 2.500)…"],
    [pgcBannerText(en, pgc("opening")), 'Project-GC import "TRVN_Home": Opening Project-GC…'],
  ])("%#: %s", (text, expected) => {
    expect(text).toBe(expected);
  });
});

describe("success code", () => {
  it.each([
    [null, "gc12abc.gpx", "GC12ABC"],
    ["GC777", "gc12abc.gpx", "GC777"],
    [null, "liste.gpx", ""],
    [null, "GC1.gpx", ""],
    [null, "download_GCABCDEFGH9.gpx", "GCABCDEFGH"],
  ])("page %s, file %s → %s", (page, file, code) => {
    expect(successCode(page, file)).toBe(code);
  });

  it("names the code or Cache in the success texts", () => {
    expect(de.browserQuickAddSuccessNew(successCode(null, "gc12abc.gpx"), "Home")).toBe(
      "GC12ABC zu „Home“ hinzugefügt",
    );
    expect(de.browserQuickAddSuccessUpdated("", "Home")).toBe("Cache in „Home“ aktualisiert");
    expect(en.browserQuickAddSuccessNew("", "Home")).toBe('Cache added to "Home"');
    expect(en.browserQuickAddListSuccess(1200, 3, "Home")).toBe('List imported into "Home" (1,200 new, 3 upd.)');
  });
});

describe("ZIP name list", () => {
  const six = ["a.gpx", "b.gpx", "c.gpx", "d.gpx", "e.gpx", "f.gpx"];
  it.each([
    [
      de,
      six,
      "Das ZIP-Archiv „pq.zip“ enthält 6 GPX-Dateien:\na.gpx, b.gpx, c.gpx, d.gpx (+2 weitere)\n\nMöchtest du diese jetzt in die aktuelle Datenbank „Home“ importieren?",
    ],
    [
      en,
      six,
      'The ZIP archive "pq.zip" contains 6 GPX files:\na.gpx, b.gpx, c.gpx, d.gpx (+2 more)\n\nDo you want to import them into the current database "Home" now?',
    ],
    [
      de,
      ["a.gpx"],
      "Das ZIP-Archiv „pq.zip“ enthält 1 GPX-Datei:\na.gpx\n\nMöchtest du diese jetzt in die aktuelle Datenbank „Home“ importieren?",
    ],
    [
      en,
      ["a.gpx", "b.gpx", "c.gpx", "d.gpx"],
      'The ZIP archive "pq.zip" contains 4 GPX files:\na.gpx, b.gpx, c.gpx, d.gpx\n\nDo you want to import them into the current database "Home" now?',
    ],
    [
      en,
      ["a.gpx"],
      'The ZIP archive "pq.zip" contains 1 GPX file:\na.gpx\n\nDo you want to import it into the current database "Home" now?',
    ],
  ])("%#", (t, names, text) => {
    expect(t.browserZipConfirmMsg("pq.zip", names, "Home")).toBe(text);
  });
});

describe("Project-GC list", () => {
  it("keeps GC codes as given and drops other codes", () => {
    expect(projectGcCodes(["GC1", "OC123", "  gc2 ", "GC", "GC-1", "GCZZ9"])).toEqual(["GC1", "  gc2 ", "GCZZ9"]);
  });
  it.each([
    ["Home", "TRVN_Home"],
    [null, "TRVN_Export"],
    ["", "TRVN_Export"],
  ])("list name for %s", (name, list) => {
    expect(projectGcListName(name)).toBe(list);
  });
});

describe("listing URL", () => {
  it.each([
    ["", null],
    ["   ", null],
    ["  coord.info/GC12ABC ", "https://coord.info/GC12ABC"],
    ["HTTP://example.org/x", "HTTP://example.org/x"],
    ["https://www.geocaching.com/geocache/GC1", "https://www.geocaching.com/geocache/GC1"],
    ["Https://a.b", "Https://a.b"],
    ["ftp://a.b", "https://ftp://a.b"],
  ])("%s → %s", (text, url) => {
    expect(listingUrl(text)).toBe(url);
  });
});

describe("job end texts", () => {
  it.each([
    [de.browserLabsDone(5, 2, 1), "Gefundene Labs geladen: 5 neu importiert, 2 bereits vorhanden (1 Seite)."],
    [de.browserLabsDone(1500, 0, 3), "Gefundene Labs geladen: 1.500 Lab-Stationen importiert (3 Seiten)."],
    [en.browserLabsDone(5, 2, 1), "Found Labs loaded: 5 newly imported, 2 already present (1 page)."],
    [en.browserLabsDone(7, 0, 2), "Found Labs loaded: 7 Lab stages imported (2 pages)."],
    [de.browserPgcDone("TRVN_Home", 1200), "Project-GC-Liste „TRVN_Home“ mit 1.200 Caches erfolgreich importiert."],
    [en.browserPgcCancelled("TRVN_Home"), 'Project-GC import "TRVN_Home" was cancelled.'],
  ])("%s", (text, expected) => {
    expect(text).toBe(expected);
  });
});
