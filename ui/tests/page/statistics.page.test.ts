import { describe, expect, it } from "vitest";
import { fake, settle, withPages } from "./harness";
import type { FakeFixture } from "../fake-bridge/fakeBridge";
import type { CacheRecord } from "../../src/lib/types";
import { DB_DIR, DATA_DIR } from "./fixtures";

const pages = withPages();

const HOME = `${DB_DIR}/Finds.db`;
const OTHER = `${DB_DIR}/Other.db`;

// 1000 caches, 600 found: 45 of them D 2 / T 3, the rest spread; Germany with states, Austria, Liechtenstein.
function generated(): Partial<CacheRecord>[] {
  const out: Partial<CacheRecord>[] = [];
  for (let i = 0; i < 1000; i++) {
    const found = i < 600;
    const day = new Date(Date.UTC(2021, 0, 1 + (i % 400))).toISOString().slice(0, 10);
    const cell = i < 45;
    out.push({
      gcCode: `GC${(10000 + i).toString(36).toUpperCase()}`,
      name: `Fund ${i}`,
      cacheType: i % 7 === 0 ? "Multi-cache" : "Traditional Cache",
      container: i % 3 === 0 ? "Micro" : "Small",
      difficulty: cell ? 2 : 1 + (i % 9) / 2,
      terrain: cell ? 3 : 1 + ((i * 5) % 9) / 2,
      found,
      foundDate: found ? day : null,
      country: i % 10 === 0 ? "Österreich" : i % 25 === 1 ? "Liechtenstein" : "Deutschland",
      state: i % 10 === 0 ? "Tirol" : i % 2 === 0 ? "Hessen" : "Bayern",
      lat: 47 + (i % 50) / 10,
      lon: 8 + (i % 30) / 10,
      elevation: 100 + i,
      owner: `Owner ${i % 12}`,
      placedDate: `20${String(5 + (i % 15)).padStart(2, "0")}-0${1 + (i % 9)}-15`,
    });
  }
  return out;
}

function fixture(settings: Record<string, unknown> = {}, extra: Partial<FakeFixture> = {}): FakeFixture {
  return {
    dataDir: DATA_DIR,
    databases: [
      { path: HOME, sizeBytes: 1000, caches: generated() },
      {
        path: OTHER,
        sizeBytes: 1000,
        caches: [{ gcCode: "GCOTHER", name: "Einer", found: true, foundDate: "2024-01-01" }],
      },
    ],
    recent: [HOME, OTHER],
    activePath: HOME,
    settings: { language: "de", theme: "dark", ...settings },
    ...extra,
  };
}

async function openStats(fx: FakeFixture) {
  const { page, problems } = await pages.open(fx);
  await page.locator('[data-shell="main"]').waitFor();
  await page.locator('[data-action="tools-menu"]').click();
  await page.locator('[data-action="found-stats"]').click();
  await page.locator('[data-view="stats"]').waitFor();
  return { page, problems };
}

const ownLogs = (totalLogs: number, matchedFinder: string | null = null) => ({
  totalLogs,
  totalWords: totalLogs * 10,
  totalChars: totalLogs * 50,
  avgWords: 10,
  medianWords: 9,
  longestLog: {
    gcCode: "GCA",
    logDate: "2024-01-01",
    cacheName: "Lang <b>",
    wordCount: 40,
    charCount: 200,
    snippet: "Danke <script>",
  },
  shortestLog: null,
  tftcCount: 1,
  tftcPct: 12.5,
  topWords: [{ word: "wald", count: 3 }],
  matchedFinder,
});

describe("statistics tab against the fake bridge", () => {
  it("shows the key figures, the warning and the applied Lab finds in German", async () => {
    const { page, problems } = await openStats(fixture({ labCacheFinds: 25 }));
    const kpi = page.locator('[data-kpi="found"]');
    expect(await kpi.locator(".stats-kpi-value").textContent()).toBe("625");
    expect(await kpi.locator(".stats-kpi-sub").textContent()).toBe("600 DB + 25 Labcaches");
    const warning = page.locator('[data-warning="low-found"]');
    expect(await warning.textContent()).toBe(
      "Vermutlich wurde nicht die Datenbank mit deinen Funden gewählt.600 / 1.000 gefunden (60,0 %)",
    );
    expect(await page.locator('[data-section="types"] .label').allTextContents()).toContain("Lab Cache");
    expect(await page.locator('[data-badge="tier"] .stats-badge-value').textContent()).toBe("Silber");
    expect(await page.locator(".tab-with-close").count()).toBe(1);
    expect(problems).toEqual([]);
  });

  it("ignores the Lab setting once the database has a found Lab, and writes English", async () => {
    const fx = fixture({ labCacheFinds: 25, language: "en" });
    fx.databases![0]!.caches[0]!.cacheType = "Lab Cache";
    const { page, problems } = await openStats(fx);
    const kpi = page.locator('[data-kpi="found"]');
    expect(await kpi.locator(".stats-kpi-value").textContent()).toBe("600");
    expect(await kpi.locator(".stats-kpi-sub").textContent()).toBe("of 1,000 caches (60.0 %)");
    expect(await page.locator('[data-warning="low-found"] span').textContent()).toBe("600 / 1,000 found (60.0%)");
    expect(await page.locator('[data-section="matrix"] h3 span').first().textContent()).toBe("D/T Matrix (81 Grid)");
    expect(problems).toEqual([]);
  });

  it("lists 30 chips and the rest of a D/T cell with 45 finds, and opens a cache in the table", async () => {
    const { page, problems } = await openStats(fixture());
    const cell = page.locator('[data-cell="2-4"]');
    expect(await cell.getAttribute("title")).toBe("D 2,0 / T 3,0: 45 Funde");
    await cell.click();
    const sel = page.locator('[data-selection="matrix"]');
    expect(await sel.locator(".stats-selection-head span").textContent()).toBe("D 2,0 / T 3,0 – 45 gefundene Caches");
    expect(await sel.locator(".stats-chip").count()).toBe(30);
    await sel.getByText("+ 15 weitere").waitFor();
    const code = await sel.locator(".stats-chip").first().getAttribute("data-chip");
    await sel.locator(".stats-chip").first().click();
    await page
      .locator(`tr[data-gc-code="${code}"].selected, tr[data-gc-code="${code}"][aria-selected="true"]`)
      .first()
      .waitFor();
    expect(problems).toEqual([]);
  });

  it("shows a country's tooltip on the map and selects it in the country list", async () => {
    const { page, problems } = await openStats(fixture());
    const stage = page.locator(".stats-map-stage");
    expect(await stage.getAttribute("data-scope")).toBe("europe");
    const austria = stage.locator('path[data-key="040"]');
    await austria.hover();
    const tip = page.locator("[data-tooltip]");
    expect(await tip.textContent()).toBe("Österreich60 Funde (10,0 %) · 1 Region");
    expect(await austria.getAttribute("class")).toContain("is-found");
    await austria.click();
    expect(await austria.getAttribute("class")).toContain("is-selected");
    await page.locator('[data-country="Österreich"].is-selected .stats-states').waitFor();
    await page.locator(".stats-map-stage circle[data-key='LIE']").waitFor();
    await page.getByRole("tab", { name: "Welt" }).click();
    expect(await stage.getAttribute("data-scope")).toBe("world");
    expect(await page.locator("[data-tooltip]").count()).toBe(0);
    expect(await stage.locator("circle").count()).toBe(1);
    expect(problems).toEqual([]);
  });

  it("exports through the dialog: switches, copy, export arguments and toast, cancel", async () => {
    const fx = fixture({ cacherName: "Anna <b>" }, { ownLogStats: [{ answer: ownLogs(4) }] });
    const { page, problems } = await openStats(fx);
    await page.evaluate(() => {
      const w = window as unknown as { __copied?: string };
      Object.defineProperty(navigator, "clipboard", {
        configurable: true,
        value: { writeText: async (t: string) => void (w.__copied = t) },
      });
    });
    await page.locator('[data-own-logs="stats"]').waitFor();
    await page.locator('[data-action="open-export-html"]').click();
    const dialog = page.locator('[data-dialog="stats-export"]');
    expect(await dialog.locator('input[name="includeDistance"]').isDisabled()).toBe(true);
    expect(await dialog.locator('label[title="Keine Home-Koordinaten gesetzt"]').count()).toBe(1);
    expect(await dialog.locator('input[name="includeOwnLogs"]').isChecked()).toBe(true);
    await dialog.getByRole("button", { name: "Keine" }).click();
    expect(await dialog.locator('[data-action="copy-profile"]').isDisabled()).toBe(true);
    expect(await dialog.locator('[data-action="export-html"]').isDisabled()).toBe(true);
    const small = await dialog.locator("[data-size]").textContent();
    await dialog.getByRole("button", { name: "Alle auswählen" }).click();
    expect(await dialog.locator("[data-size]").textContent()).not.toBe(small);
    await dialog.locator('[data-action="copy-profile"]').click();
    await page.getByText("Profil-HTML in die Zwischenablage kopiert.").waitFor();
    const copied = await page.evaluate(() => (window as unknown as { __copied?: string }).__copied ?? "");
    expect(copied).toContain("Fundstatistiken – Anna &lt;b&gt;");
    expect(copied).not.toContain("<svg");
    await dialog.getByText("Kopiert!").waitFor();

    await fake(page, (f) => f.saveResults.push(null));
    await dialog.locator('[data-action="export-html"]').click();
    await page.waitForFunction(() => window.__FAKE__!.dialogs.some((d) => d.kind === "save"));
    await settle(page);
    expect(await fake(page, (f) => f.written.length)).toBe(0);
    expect(await dialog.count()).toBe(1);

    await fake(page, (f) => f.saveResults.push("/tmp/out/stats.html"));
    await dialog.locator('[data-action="export-html"]').click();
    await page.getByText("HTML-Statistik erfolgreich gespeichert.").waitFor();
    const written = await fake(page, (f) => f.written);
    expect(written).toHaveLength(1);
    expect(written[0]!.path).toBe("/tmp/out/stats.html");
    expect(written[0]!.content.startsWith("<!DOCTYPE html>")).toBe(true);
    // Both maps; without home coordinates there is no compass rose.
    expect(written[0]!.content.match(/<svg/g)).toHaveLength(2);
    expect(written[0]!.content).toContain("Danke &lt;script&gt;");
    const save = await fake(page, (f) => f.dialogs.filter((d) => d.kind === "save").map((d) => d.options));
    expect(save[1]).toEqual({
      title: "HTML-Statistik speichern",
      defaultPath: "Finds_statistics.html",
      filters: [{ name: "HTML-Dokument", extensions: ["html", "htm"] }],
    });
    expect(await dialog.count()).toBe(0);
    expect(problems).toEqual([]);
  });

  it("keeps the dialog open with an error toast when the write fails", async () => {
    const { page, problems } = await openStats(
      fixture(
        {},
        { failures: { export_stats_html_file: "Datei konnte nicht geschrieben werden: Zugriff verweigert" } },
      ),
    );
    await page.locator('[data-action="open-export-html"]').click();
    await fake(page, (f) => f.saveResults.push("/tmp/x.html"));
    await page.locator('[data-action="export-html"]').click();
    await page.getByText("Datei konnte nicht geschrieben werden: Zugriff verweigert").waitFor();
    expect(await page.locator('[data-dialog="stats-export"]').count()).toBe(1);
    expect(await page.locator('[data-action="export-html"]').isDisabled()).toBe(false);
    expect(problems).toEqual([]);
  });

  it("drops a stale own-log answer and asks only while the tab is shown", async () => {
    const fx = fixture(
      {},
      {
        // The first answer is held until the switch is made; then it comes after the second.
        holds: ["get_own_log_stats"],
        ownLogStats: [
          { delayMs: 700, answer: ownLogs(5, "Alt") },
          { delayMs: 10, answer: ownLogs(7, "Neu") },
          { answer: ownLogs(9) },
        ],
      },
    );
    const { page, problems } = await openStats(fx);
    const calls = () => fake(page, (f) => f.calls.filter((c) => c.cmd === "get_own_log_stats").length);
    await page.getByText("Lade…").waitFor();
    // Switch the database while the first answer is on its way.
    await page.locator(".db-switcher-btn").click();
    await page.locator(".db-menu .recent-db", { hasText: "Other" }).click();
    await page.locator(".db-switcher-name", { hasText: "Other" }).waitFor();
    await fake(page, (f) => f.release("get_own_log_stats"));
    await page.getByText("7 Fund-Logs (Neu)").waitFor();
    // Both answers are in and drawn.
    await settle(page);
    expect(await page.getByText("5 Fund-Logs").count()).toBe(0);
    expect(await calls()).toBe(2);

    // Hidden: a switch back waits until the tab is shown again.
    await page.locator('[data-tab="caches"]').click();
    await page.locator(".db-switcher-btn").click();
    await page.locator(".db-menu .recent-db", { hasText: "Finds" }).click();
    await page.locator(".db-switcher-name", { hasText: "Finds" }).waitFor();
    await settle(page);
    expect(await calls()).toBe(2);
    await page.locator('[data-tab="stats"]').click();
    await page.getByText("9 Fund-Logs").waitFor();
    expect(await calls()).toBe(3);
    expect(problems).toEqual([]);
  });

  it("shows the no-logs text when the own-log call fails", async () => {
    const { page, problems } = await openStats(
      fixture({}, { failures: { get_own_log_stats: "Log-Statistik konnte nicht abgefragt werden: kaputt" } }),
    );
    await page.locator('[data-own-logs="none"]').waitFor();
    expect(await page.locator('[data-section="own-logs"] .stats-meta').textContent()).toBe("–");
    expect(problems).toEqual([]);
  });
});
