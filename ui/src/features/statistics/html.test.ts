import { describe, expect, it } from "vitest";
import { dictionaries } from "../../lib/i18n";

const { de, en } = dictionaries;
import { computeFoundStats } from "./compute";
import {
  buildProfileHtml,
  buildStatsHtmlDocument,
  defaultExportOptions,
  EXPORT_OPTION_KEYS,
  gcLink,
  optionAvailability,
  type HtmlInput,
} from "./html";
import { foundCache, isoDay } from "./testing/found";
import type { CacheRecord, OwnLogStats } from "../../lib/types";

const NOW = new Date(2024, 4, 11);
const home = { lat: 50, lon: 8 };

function sample(): CacheRecord[] {
  return [
    foundCache({
      gcCode: "gc1abc",
      name: "Brücke <script>",
      foundDate: "2024-05-01",
      placedDate: "2005-03-01",
      country: "Deutschland",
      state: "Hessen",
      lat: 50.5,
      lon: 8.5,
      elevation: 300,
      owner: "Anna",
      favoritePoints: 4,
      attributes: [{ attributeId: 1, inc: true }],
    }),
    foundCache({ gcCode: "GC2", foundDate: "2024-05-02", country: "France", lat: 48, lon: 2, elevation: 40 }),
    foundCache({ gcCode: "LAB9", cacheType: "Lab Cache", foundDate: "2024-05-03" }),
  ];
}

const own: OwnLogStats = {
  totalLogs: 2,
  totalWords: 30,
  totalChars: 150,
  avgWords: 15,
  medianWords: 15,
  longestLog: {
    gcCode: "GC1ABC",
    logDate: "2024-05-01",
    cacheName: "x",
    wordCount: 20,
    charCount: 100,
    snippet: 'Danke <i>für</i> den Cache & "TFTC"',
  },
  shortestLog: null,
  tftcCount: 1,
  tftcPct: 50,
  topWords: [],
  matchedFinder: null,
};

const input = (over: Partial<HtmlInput> = {}, caches = sample()): HtmlInput => ({
  stats: computeFoundStats(caches, 0, "Lab Cache", "Unbekannt", home, NOW),
  cacherName: "  Anna <b>&'\"  ",
  lang: "de",
  t: de,
  options: defaultExportOptions(),
  ownLogStats: own,
  todayIso: "2024-05-11",
  ...over,
});

describe("statistics HTML", () => {
  it("has no SVG in the profile and both maps and the rose in the document", () => {
    expect(buildProfileHtml(input())).not.toContain("<svg");
    const doc = buildStatsHtmlDocument(input());
    expect(doc.match(/<svg/g)).toHaveLength(3);
    expect(doc.startsWith('<!DOCTYPE html>\n<html lang="de">')).toBe(true);
    expect(doc.endsWith("</html>\n")).toBe(true);
  });

  it("escapes every value and trims the cacher name", () => {
    const doc = buildStatsHtmlDocument(input());
    expect(doc).toContain("<title>Fundstatistiken – Anna &lt;b&gt;&amp;&#39;&quot;</title>");
    expect(doc).toContain("Fundstatistiken – Anna &lt;b&gt;&amp;&#39;&quot;</div>");
    expect(doc).not.toContain("<b>&'");
    expect(doc).not.toContain("<script>");
    expect(doc).toContain("Brücke &lt;script&gt;");
    expect(doc).toContain("Danke &lt;i&gt;für&lt;/i&gt; den Cache &amp; &quot;TFTC&quot;");
  });

  it("links codes upper-cased and shows LAB for a Lab milestone", () => {
    expect(gcLink(" gc1abc ")).toContain('href="https://coord.info/GC1ABC"');
    expect(gcLink("LAB9")).not.toContain("<a ");
    const html = buildProfileHtml(input({ options: { ...defaultExportOptions(), includeOverview: false } }));
    expect(html).toContain(">GC1ABC</a>");
    expect(html).not.toContain(">gc1abc<");
    const many = Array.from({ length: 49 }, (_, i) => foundCache({ foundDate: isoDay(i) }));
    const lab = foundCache({ gcCode: "LABX", cacheType: "Lab Cache", foundDate: isoDay(100) });
    const m = buildProfileHtml(input({}, [...many, lab]));
    expect(m).toMatch(/#50<\/td><td[^>]*>[^<]*<\/td><td[^>]*><span style="color:#ea580c;[^"]*">LAB<\/span>/);
  });

  it("shows the calendar badge green from 365 days on", () => {
    const days = Array.from({ length: 365 }, (_, i) => foundCache({ foundDate: isoDay(i) }));
    const html = buildProfileHtml(input({}, days));
    expect(html).toMatch(
      /background:#ecfdf5;border:1px solid #6ee7b7;[^>]*><div[^>]*>366-Tage-Kalender<\/div><div[^>]*>365 \/ 366/,
    );
  });

  it("keeps only header and footer with every switch off", () => {
    const off = Object.fromEntries(EXPORT_OPTION_KEYS.map((k) => [k, false]));
    const html = buildProfileHtml(input({ options: off }));
    expect(html).not.toContain("trvn-sec");
    expect(html).toContain("Trevanto · 11.05.2024 · 01.05.2024 – 03.05.2024");
    expect(html).toContain("Erstellt mit");
  });

  it("writes English labels and ISO dates in English", () => {
    const html = buildProfileHtml(input({ lang: "en", t: en }));
    expect(html).toContain("Overview &amp; Highlights");
    expect(html).toContain("2024-05-01 – 2024-05-03");
  });

  it("knows which switches can be filled", () => {
    const s = computeFoundStats([foundCache({ lat: 0, lon: 0 })], 0, "Lab Cache", "Unbekannt", null, NOW);
    const a = optionAvailability(s, null);
    expect(a.includeElevation).toBe(false);
    expect(a.includeDistance).toBe(false);
    expect(a.includeCompass).toBe(false);
    expect(a.includeOwnLogs).toBe(false);
    expect(a.includeBadges).toBe(true);
    const extremes = computeFoundStats([foundCache({ lat: 50, lon: 8 })], 0, "Lab Cache", "Unbekannt", null, NOW);
    expect(optionAvailability(extremes, null).includeCompass).toBe(true);
  });
});
