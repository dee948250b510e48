// The filter dialog and the database health check against the fake bridge: the preview with its delayed
// back-end matching under a controlled clock, the sections, presets, reset and apply; the health cards.
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { withPages } from "./harness";
import type { FakeFixture } from "../fake-bridge/fakeBridge";
import type { CacheRecord, SavedFilter } from "../../src/lib/types";
import { DB_DIR } from "./fixtures";

const pages = withPages();

const calls = (page: Page, cmd: string) =>
  page.evaluate((c) => window.__FAKE__!.calls.filter((x) => x.cmd === c).map((x) => x.args), cmd) as Promise<
    Record<string, unknown>[]
  >;

const caches: Partial<CacheRecord>[] = [
  { gcCode: "GC1", name: "Alte Brücke", cacheType: "Traditional Cache", container: "Small", lat: 50.01, lon: 8.0 },
  { gcCode: "GC2", name: "Mühlenrätsel", cacheType: "Unknown Cache", container: "Micro", lat: 50.2, lon: 8.0 },
  { gcCode: "GC3", name: "Drei Stationen", cacheType: "Multi-cache", container: "Regular", lat: 50.3, lon: 8.0 },
  { gcCode: "GC4", name: "Uferweg", cacheType: "Unknown Cache", container: "Small", consecutiveDnfCount: 3 },
  { gcCode: "GC5", name: "Brückenblick", cacheType: "Unknown Cache", container: "Small", lat: 51, lon: 9 },
  { gcCode: "GC6", name: "Waldrand", cacheType: "Multi-cache", container: "Small", lat: 50.6, lon: 8.1 },
];

const details = {
  GC1: { longDescription: "Ein kleiner Schatz unter der Brücke." },
  GC3: { shortDescription: "Drei Stationen", longDescription: "Am Ende wartet der Schatz im Wald." },
  GC5: { longDescription: "Blick auf den Fluss." },
};

function fixture(extra: Partial<FakeFixture> = {}, lang: "de" | "en" = "de"): FakeFixture {
  return {
    databases: [{ path: `${DB_DIR}/Harz.db`, sizeBytes: 4096, caches, details }],
    recent: [`${DB_DIR}/Harz.db`],
    activePath: `${DB_DIR}/Harz.db`,
    settings: { language: lang, homeLat: 50.0, homeLon: 8.0, checkForUpdates: false },
    ...extra,
  };
}

async function start(f: FakeFixture, clock = false) {
  const { page, problems } = await pages.open(f, "/index.html", { clock });
  await page.locator('[data-shell="main"]').waitFor();
  await page.locator("tbody tr[data-gc-code]").first().waitFor();
  return { page, problems: () => problems.filter((p) => !/Refused to load the image|ERR_BLOCKED/.test(p)) };
}

const dialog = (page: Page) => page.locator(".filter-dialog");
const preview = (page: Page) => dialog(page).locator(".filter-preview");
// The count follows the edits as a deferred value: wait for it.
const previewIs = (page: Page, text: string) =>
  page.waitForFunction((t) => document.querySelector(".filter-preview")?.textContent === t, text);
const rowCodes = (page: Page) =>
  page.locator("tbody tr[data-gc-code]").evaluateAll((rows) => rows.map((r) => r.getAttribute("data-gc-code")));

async function openFilter(page: Page) {
  await page.locator('[data-action="open-filter"]').click();
  await dialog(page).waitFor();
}

async function tab(page: Page, id: string) {
  await dialog(page).locator(`.filter-tab[data-tab="${id}"]`).click();
}

describe("preview of the description rules", () => {
  it("asks once, 200 ms after the last key, and shows the check meanwhile", async () => {
    const { page, problems } = await start(fixture(), true);
    await openFilter(page);
    await previewIs(page, "6 von 6 Caches entsprechen dem Filter");
    await tab(page, "advanced");
    await dialog(page).locator(".filter-desc-add").click();
    await page.clock.pauseAt(Date.now() + 1000);
    const term = dialog(page).locator(".rule-term");
    await term.click();
    for (const key of "Schatz") {
      await page.keyboard.type(key);
      await page.clock.runFor(150);
    }
    expect(await calls(page, "match_description_rules")).toHaveLength(0);
    await previewIs(page, "Prüfe Beschreibungen...");
    await page.clock.runFor(49);
    expect(await calls(page, "match_description_rules")).toHaveLength(0);
    await page.clock.runFor(1);
    await page.clock.runFor(5);
    expect(await calls(page, "match_description_rules")).toEqual([
      {
        groups: [
          { combinator: "and", rules: [{ field: "long", operator: "contains", term: "Schatz", combinator: "and" }] },
        ],
      },
    ]);
    await page.clock.resume();
    await preview(page).getByText("2 von 6 Caches entsprechen dem Filter").waitFor();
    expect(await dialog(page).locator('.filter-tab[data-tab="advanced"] .filter-tab-badge').textContent()).toBe("1");
    expect(problems()).toEqual([]);
    await page.context().close();
  });

  it("drops a late answer to an outdated request", async () => {
    const { page } = await start(
      fixture({
        matchScript: {
          match_description_rules: [
            { delayMs: 1000, answer: ["GC1", "GC2", "GC3", "GC4"] },
            { delayMs: 10, answer: ["GC5"] },
          ],
        },
      }),
      true,
    );
    await openFilter(page);
    await tab(page, "advanced");
    await dialog(page).locator(".filter-desc-add").click();
    await page.clock.pauseAt(Date.now() + 1000);
    await dialog(page).locator(".rule-term").fill("Sch");
    await page.clock.runFor(300); // the first request is under way
    expect(await calls(page, "match_description_rules")).toHaveLength(1);
    await dialog(page).locator(".rule-term").fill("Schatz");
    await page.clock.runFor(250); // the second request and its answer
    await preview(page).getByText("1 von 6 Caches entsprechen dem Filter").waitFor();
    await page.clock.runFor(1000); // the first answer arrives late
    expect(await calls(page, "match_description_rules")).toHaveLength(2);
    await previewIs(page, "1 von 6 Caches entsprechen dem Filter");
    await page.context().close();
  });

  it("a failed match lets no cache pass the description rules in the count, silently", async () => {
    const { page } = await start(
      fixture({ failures: { match_description_rules: "Filter-Task fehlgeschlagen: kaputt" } }),
    );
    await openFilter(page);
    await tab(page, "advanced");
    await dialog(page).locator(".filter-desc-add").click();
    await dialog(page).locator(".rule-term").fill("Schatz");
    await preview(page).getByText("0 von 6 Caches entsprechen dem Filter").waitFor();
    expect(await page.locator(".toast").count()).toBe(0);
    await page.context().close();
  });

  it("applying keeps only the caches the back end matched; log rules likewise", async () => {
    const logs = [
      { logId: "1", logDate: "2025-01-01", logType: "Found it", finder: "Gipfelstürmer", text: "TFTC", encoded: false },
    ];
    const f = fixture();
    f.databases![0]!.details = { ...details, GC6: { logs } };
    const { page } = await start(f);
    await openFilter(page);
    await tab(page, "advanced");
    await dialog(page).locator(".filter-desc-add").click();
    await dialog(page).locator(".rule-term").fill("schatz");
    await preview(page).getByText("2 von 6 Caches entsprechen dem Filter").waitFor();
    await dialog(page).locator(".rule-term").press("Enter");
    await dialog(page).waitFor({ state: "detached" });
    await page.waitForFunction(() => document.querySelectorAll("tbody tr[data-gc-code]").length === 2);
    expect(await rowCodes(page)).toEqual(["GC1", "GC3"]);

    await openFilter(page);
    await tab(page, "advanced");
    await dialog(page).locator(".rule-remove").click();
    await tab(page, "logs");
    const logRules = dialog(page).locator('[data-section="logText"]');
    await logRules.locator(".rule-log-type").selectOption("Found it");
    await logRules.locator(".rule-term").fill("gipfel");
    await preview(page).getByText("1 von 6 Caches entsprechen dem Filter").waitFor();
    await dialog(page).locator(".filter-apply").click();
    await page.waitForFunction(() => document.querySelectorAll("tbody tr[data-gc-code]").length === 1);
    expect(await rowCodes(page)).toEqual(["GC6"]);
    await page.context().close();
  });
});

describe("standard tab", () => {
  it("orders the pills by count, toggles them and shows the tab badges", async () => {
    const { page, problems } = await start(fixture());
    await openFilter(page);
    const pills = (name: string) =>
      dialog(page)
        .locator(`[data-pills="${name}"] .filter-pill`)
        .evaluateAll((els) => els.map((e) => e.textContent));
    expect(await pills("types")).toEqual(["Unknown Cache3", "Multi-cache2", "Traditional Cache1"]);
    expect(await pills("containers")).toEqual(["Small4", "Micro1", "Regular1"]);
    const types = dialog(page).locator('[data-section="types"]');
    expect(await types.locator(".filter-clear").count()).toBe(0);
    await types.locator('.filter-pill[data-value="Multi-cache"]').click();
    await types.locator('.filter-pill[data-value="Unknown Cache"]').click();
    await previewIs(page, "5 von 6 Caches entsprechen dem Filter");
    expect(await dialog(page).locator('.filter-tab[data-tab="standard"] .filter-tab-badge').textContent()).toBe("1");
    await types.locator(".filter-clear", { hasText: "Auswahl leeren" }).click();
    await previewIs(page, "6 von 6 Caches entsprechen dem Filter");
    expect(await dialog(page).locator(".filter-tab-badge").count()).toBe(0);

    await tab(page, "logs");
    await dialog(page).locator('[data-chips="dnf"] [data-value="2"]').click();
    expect(await dialog(page).locator('.filter-tab[data-tab="logs"] .filter-tab-badge').textContent()).toBe("1");
    await previewIs(page, "1 von 6 Caches entsprechen dem Filter");
    await tab(page, "userData");
    await dialog(page).locator(".filter-ud-add-empty").click();
    expect(await dialog(page).locator('.filter-tab[data-tab="userData"] .filter-tab-badge').count()).toBe(0);
    await dialog(page).locator(".filter-ud-operator").selectOption("isEmpty");
    expect(await dialog(page).locator(".filter-ud-rule .rule-term").count()).toBe(0);
    expect(await dialog(page).locator('.filter-tab[data-tab="userData"] .filter-tab-badge').textContent()).toBe("1");
    expect(problems()).toEqual([]);
    await page.context().close();
  });

  it("the radius chips, the custom centre and its error, the month-day error", async () => {
    const { page } = await start(fixture());
    await openFilter(page);
    const distance = dialog(page).locator('[data-section="distance"]');
    expect(await distance.locator(".filter-centre-home").textContent()).toBe("N 50° 00.000  E 008° 00.000");
    const chip10 = distance.locator('[data-chips="radius"] [data-value="10"]');
    await chip10.click();
    expect(await chip10.getAttribute("aria-pressed")).toBe("true");
    expect(await distance.locator('[data-field="maxDistanceKm"] input').inputValue()).toBe("10");
    await previewIs(page, "1 von 6 Caches entsprechen dem Filter"); // GC1, 1.1 km from home
    await chip10.click();
    expect(await chip10.getAttribute("aria-pressed")).toBe("false");
    expect(await distance.locator('[data-field="maxDistanceKm"] input').inputValue()).toBe("");
    expect(await distance.locator(".filter-clear").count()).toBe(0);

    await distance.locator('[data-chips="radius"] [data-value="25"]').click();
    await distance.locator('[data-mode="custom"]').click();
    const centre = distance.locator(".filter-centre-input");
    await centre.fill("N 50° 06");
    expect(await distance.locator(".filter-centre-error").textContent()).toBe(
      "Koordinaten nicht erkannt (DDM oder Dezimalgrad verwenden).",
    );
    await previewIs(page, "6 von 6 Caches entsprechen dem Filter"); // bounds ignored
    await centre.fill("51.0, 9.0");
    expect(await distance.locator(".filter-centre-error").count()).toBe(0);
    await previewIs(page, "1 von 6 Caches entsprechen dem Filter");
    await distance.locator(".filter-clear", { hasText: "Umkreis löschen" }).click();
    expect(await distance.locator('[data-mode="home"]').getAttribute("aria-pressed")).toBe("true");
    await previewIs(page, "6 von 6 Caches entsprechen dem Filter");

    const monthDay = dialog(page).locator('[data-field="foundMonthDay"] input');
    expect(await monthDay.getAttribute("placeholder")).toBe("z. B. 04.05. (alle Jahre)");
    await monthDay.fill("31.02.");
    expect(await dialog(page).locator(".filter-month-day-error").textContent()).toBe(
      "Format: TT.MM. (z. B. 04.05.) oder MM-TT",
    );
    await monthDay.fill("04.05.");
    expect(await dialog(page).locator(".filter-month-day-error").count()).toBe(0);
    await page.context().close();
  });

  it("the name editor's placeholder row sends no rule; typing creates one group", async () => {
    const { page } = await start(fixture());
    await openFilter(page);
    const names = dialog(page).locator(".filter-name-rules");
    expect(await names.locator(".rule-row").count()).toBe(1);
    expect(await names.locator(".rule-remove").count()).toBe(0);
    expect(await dialog(page).locator(".filter-reset").isDisabled()).toBe(true);
    await dialog(page).locator(".filter-preset-save").click();
    await dialog(page).locator(".filter-save-name").fill("Leer");
    await dialog(page).locator(".filter-save-name").press("Enter");
    await dialog(page).locator(".filter-preset-save").waitFor();
    const first = (await calls(page, "save_filter_preset"))[0]!.preset as SavedFilter;
    expect((first.filter as { nameRuleGroups: unknown[] }).nameRuleGroups).toEqual([]);

    await names.locator(".rule-term").pressSequentially("brü");
    expect(await names.locator(".rule-term").inputValue()).toBe("brü"); // focus kept while the group appears
    expect(await names.locator(".rule-remove").count()).toBe(1);
    await previewIs(page, "2 von 6 Caches entsprechen dem Filter");
    expect(await dialog(page).locator(".filter-reset").isDisabled()).toBe(false);
    await names.locator('[data-action="add-group"]').click();
    expect(await names.locator(".rule-group-card").count()).toBe(2);
    expect(await names.locator(".rule-group-label").allTextContents()).toEqual(["(Gruppe 1)", "(Gruppe 2)"]);
    await names.locator('.rule-group-card[data-group-index="1"] .rule-term').fill("mühle");
    await previewIs(page, "3 von 6 Caches entsprechen dem Filter");
    await names.locator('.rule-group-card[data-group-index="1"] [data-action="remove-group"]').click();
    await previewIs(page, "2 von 6 Caches entsprechen dem Filter");
    await dialog(page).locator(".filter-reset").click();
    await previewIs(page, "6 von 6 Caches entsprechen dem Filter");
    expect(await dialog(page).locator(".filter-reset").isDisabled()).toBe(true);
    await page.context().close();
  });

  it("the attribute picker counts caches per attribute and cycles yes, no, off", async () => {
    const f = fixture();
    f.databases![0]!.caches = caches.map((c, i) => ({
      ...c,
      attributes: i === 0 ? [{ attributeId: 1, inc: true }] : i === 1 ? [{ attributeId: 1, inc: false }] : [],
    }));
    const { page } = await start(f);
    await openFilter(page);
    const attr = dialog(page).locator('[data-section="attributes"] .attr-picker-btn[data-attribute-id="1"]');
    expect(await attr.locator(".attr-picker-count").textContent()).toBe("2");
    await attr.click();
    await previewIs(page, "1 von 6 Caches entsprechen dem Filter");
    await attr.click();
    await previewIs(page, "1 von 6 Caches entsprechen dem Filter");
    expect(await attr.getAttribute("aria-label")).toMatch(/\(Nein\)$/);
    await attr.click();
    await previewIs(page, "6 von 6 Caches entsprechen dem Filter");
    await page.context().close();
  });

  it("the area and code banners remove their criteria; Escape discards the edits", async () => {
    const { page } = await start(
      fixture({
        savedFilters: [
          {
            id: "p1",
            name: "Makro",
            filter: { gcCodes: ["gc1", "GC2"], mapArea: { kind: "circle", lat: 50, lon: 8, radiusKm: 2.5 } },
          },
        ],
      }),
    );
    await openFilter(page);
    await dialog(page).locator(".filter-preset-select").selectOption("p1");
    expect(await dialog(page).locator(".filter-banner-area").textContent()).toBe(
      "Aktiver Kartenbereich-Filter: Bereich: Kreis (2,5 km)Bereich entfernen",
    );
    expect(await dialog(page).locator(".filter-banner-codes span").textContent()).toBe(
      "Aktiver GC-Code-/Makro-Filter: 2 Caches",
    );
    await previewIs(page, "1 von 6 Caches entsprechen dem Filter");
    await dialog(page).locator(".filter-area-remove").click();
    await previewIs(page, "2 von 6 Caches entsprechen dem Filter");
    await dialog(page).locator(".filter-codes-remove").click();
    expect(await dialog(page).locator(".filter-banner").count()).toBe(0);
    await page.keyboard.press("Escape");
    await dialog(page).waitFor({ state: "detached" });
    expect(await rowCodes(page)).toHaveLength(6);
    await page.context().close();
  });

  it("without home coordinates the settings link closes the dialog and opens the settings", async () => {
    const { page } = await start(fixture({ settings: { language: "de", checkForUpdates: false } }));
    await openFilter(page);
    const distance = dialog(page).locator('[data-section="distance"]');
    expect(await distance.locator(".filter-centre-home").textContent()).toBe(
      "Noch keine Home-Koordinaten hinterlegt.In Einstellungen festlegen",
    );
    await distance.locator(".filter-open-settings").click();
    await dialog(page).waitFor({ state: "detached" });
    await page.locator(".settings-dialog").waitFor();
    await page.context().close();
  });
});

describe("presets", () => {
  const stored: SavedFilter[] = [
    { id: "p1", name: "Rätsel", filter: { types: ["Unknown Cache"] } },
    { id: "p2", name: "Alle Multis", filter: { types: ["Multi-cache"] } },
  ];

  it("loads without applying, applies keeping the preset only when unchanged", async () => {
    const { page } = await start(fixture({ savedFilters: stored }));
    await openFilter(page);
    const select = dialog(page).locator(".filter-preset-select");
    expect(await select.locator("option").allTextContents()).toEqual([
      "Gespeicherten Filter laden...",
      "Alle Multis",
      "Rätsel",
    ]);
    await select.selectOption("p1");
    await previewIs(page, "3 von 6 Caches entsprechen dem Filter");
    expect(await rowCodes(page)).toHaveLength(6); // not applied yet
    await dialog(page).locator(".filter-apply").click();
    await page.waitForFunction(() => document.querySelectorAll("tbody tr[data-gc-code]").length === 3);
    await openFilter(page);
    expect(await select.inputValue()).toBe("p1"); // still the active preset
    await dialog(page).locator('[data-section="containers"] .filter-pill[data-value="Small"]').click();
    await dialog(page).locator(".filter-apply").click();
    await page.waitForFunction(() => document.querySelectorAll("tbody tr[data-gc-code]").length === 2);
    await openFilter(page);
    expect(await select.inputValue()).toBe(""); // changed: no preset
    await select.selectOption("p2");
    await select.selectOption("");
    await previewIs(page, "2 von 6 Caches entsprechen dem Filter"); // the first entry only unselects
    await page.context().close();
  });

  it("overwrites the selected preset under its name in other letter case, creates and selects a new one, deletes", async () => {
    const { page } = await start(fixture({ savedFilters: stored }));
    await openFilter(page);
    const select = dialog(page).locator(".filter-preset-select");
    await select.selectOption("p1");
    await dialog(page).locator('[data-section="containers"] .filter-pill[data-value="Small"]').click();
    await dialog(page).locator(".filter-preset-save").click();
    const name = dialog(page).locator(".filter-save-name");
    await page.waitForFunction(() => {
      const el = document.querySelector<HTMLInputElement>(".filter-save-name");
      return el === document.activeElement && el?.selectionStart === 0 && el.selectionEnd === el.value.length;
    });
    expect(await name.inputValue()).toBe("Rätsel");
    await name.fill("RÄTSEL");
    await dialog(page).locator(".filter-save-confirm").click();
    await page.locator(".toast", { hasText: "Filter „RÄTSEL“ gespeichert." }).waitFor();
    const saves = await calls(page, "save_filter_preset");
    expect((saves[0]!.preset as SavedFilter).id).toBe("p1");
    expect((saves[0]!.preset as SavedFilter).filter).toMatchObject({ types: ["Unknown Cache"], containers: ["Small"] });
    expect(await select.locator("option").allTextContents()).toEqual([
      "Gespeicherten Filter laden...",
      "Alle Multis",
      "RÄTSEL",
    ]);
    expect(await select.inputValue()).toBe("p1");

    await dialog(page).locator(".filter-preset-save").click();
    await name.fill("  Kleine Rätsel ");
    expect(await dialog(page).locator(".filter-save-confirm").isDisabled()).toBe(false);
    await name.press("Enter");
    await page.locator(".toast", { hasText: "Filter „Kleine Rätsel“ gespeichert." }).waitFor();
    const created = (await calls(page, "save_filter_preset"))[1]!.preset as SavedFilter;
    expect(created.id).toMatch(/^flt_\d+$/);
    expect(created.name).toBe("Kleine Rätsel");
    expect(await select.inputValue()).toBe(created.id);

    await dialog(page).locator(".filter-preset-delete").click();
    await page.locator(".toast", { hasText: "Filter „Kleine Rätsel“ gelöscht." }).waitFor();
    expect(await calls(page, "delete_filter_preset")).toEqual([{ id: created.id }]);
    expect(await select.inputValue()).toBe("");
    expect(await dialog(page).locator(".filter-preset-delete").count()).toBe(0);
    await previewIs(page, "2 von 6 Caches entsprechen dem Filter"); // the edits stay
    await page.context().close();
  });

  it("the save row: Escape closes only the row, an empty name cannot be saved, a failure is shown", async () => {
    const { page } = await start(
      fixture({ failures: { save_filter_preset: "Einstellungen konnten nicht gespeichert werden: voll" } }),
    );
    await openFilter(page);
    await dialog(page).locator(".filter-preset-save").click();
    expect(await dialog(page).locator(".filter-save-confirm").isDisabled()).toBe(true);
    await dialog(page).locator(".filter-save-name").fill("   ");
    expect(await dialog(page).locator(".filter-save-confirm").isDisabled()).toBe(true);
    await page.keyboard.press("Escape");
    await dialog(page).locator(".filter-preset-select").waitFor();
    expect(await dialog(page).count()).toBe(1);
    await dialog(page).locator(".filter-preset-save").click();
    await dialog(page).locator(".filter-save-name").fill("Neu");
    await dialog(page).locator(".filter-save-name").press("Enter");
    await page.locator(".toast", { hasText: "Einstellungen konnten nicht gespeichert werden: voll" }).waitFor();
    await dialog(page).locator(".filter-preset-select").waitFor(); // the row closes all the same
    expect(await dialog(page).locator(".filter-preset-select").inputValue()).toBe("");
    await page.context().close();
  });
});

// Health fixtures: 60 caches without logs, an archived DNF streak, two at the same place.
function healthCaches(): Partial<CacheRecord>[] {
  const list: Partial<CacheRecord>[] = [];
  for (let i = 0; i < 60; i++) {
    list.push({
      gcCode: `GCN${String(i).padStart(2, "0")}`,
      name: `Stumm ${i}`,
      lat: 50 + i * 0.01,
      lon: 8,
      logCount: 0,
    });
  }
  list.push(
    {
      gcCode: "GCARC",
      name: "Verschollen",
      archived: true,
      found: false,
      consecutiveDnfCount: 3,
      logCount: 4,
      lat: 49,
      lon: 7,
    },
    { gcCode: "GCDA", name: "Stapel A", lat: 48.5, lon: 7.5, logCount: 2, found: true, lastFoundDate: "2026-01-01" },
    { gcCode: "GCDB", name: "Stapel B", lat: 48.5, lon: 7.5, logCount: 2, found: true, lastFoundDate: "2026-01-01" },
  );
  return list;
}

describe("database health check", () => {
  async function openHealth(page: Page) {
    await page.locator('[data-action="tools-menu"]').click();
    await page.locator('[data-menu="tools"] [data-action="db-health"]').click();
    await page.locator(".health-dialog").waitFor();
  }

  it("shows the summary and cards, lists 50 of 60 with the note, filters and jumps to the table", async () => {
    const f = fixture();
    f.databases![0]!.caches = healthCaches();
    const { page, problems } = await start(f, true);
    await page.clock.setFixedTime(new Date("2026-01-20T12:00:00Z"));
    await openHealth(page);
    const health = page.locator(".health-dialog");
    expect(await health.locator("h2").textContent()).toBe(" DNF-Analyse & Datenbank-Hygiene · Harz");
    expect(await health.locator(".health-scope").count()).toBe(0);
    expect(await health.locator(".health-summary-title").textContent()).toBe("1 auffällige Caches von 63 geprüft");
    expect(await health.locator(".health-clean-percent").textContent()).toBe("98 % ohne Warnungen");
    const cards = await health
      .locator(".health-card")
      .evaluateAll((els) => els.map((e) => [e.getAttribute("data-card"), e.getAttribute("data-count"), e.className]));
    expect(cards).toEqual([
      ["dnf", "1", "health-card tone-danger"],
      ["maintenance", "0", "health-card tone-clean"],
      ["unfound", "0", "health-card tone-clean"],
      ["stale", "0", "health-card tone-clean"],
      ["archived", "1", "health-card tone-danger"],
      ["disabled", "0", "health-card tone-clean"],
      ["missingCoords", "0", "health-card tone-clean"],
      ["noLogs", "60", "health-card tone-muted"],
      ["duplicates", "1", "health-card tone-info"],
    ]);
    expect(await health.locator('[data-card="maintenance"] .health-filter').count()).toBe(0);
    expect(await health.locator('[data-card="maintenance"] .health-card-toggle').isDisabled()).toBe(true);

    // Thresholds: three DNFs pass "≥ 3" but not "≥ 4"; the choice stays for the next opening.
    const dnfSelect = health.locator('[data-threshold="dnfMinCount"] select');
    expect(await dnfSelect.locator("option").allTextContents()).toEqual(["≥ 1", "≥ 2", "≥ 3", "≥ 4", "≥ 5"]);
    expect(await health.locator('[data-threshold="unfoundDays"] option').allTextContents()).toEqual([
      "> 90 Tage",
      "> 180 Tage",
      "> 365 Tage",
      "> 730 Tage",
    ]);
    await dnfSelect.selectOption("4");
    expect(await health.locator('[data-card="dnf"]').getAttribute("data-count")).toBe("0");
    expect(await health.locator('[data-card="dnf"] .health-card-title').textContent()).toBe(
      "DNF-Warnung (≥ 4× DNF in Folge)",
    );
    await dnfSelect.selectOption("3");

    await health.locator('[data-card="noLogs"] .health-card-toggle').click();
    expect(await health.locator('[data-card="noLogs"] .health-row').count()).toBe(50);
    expect(await health.locator('[data-card="noLogs"] .health-more').textContent()).toBe(
      "… und 10 weitere (über „Filtern“ alle in der Tabelle anzeigen)",
    );
    expect(await health.locator('[data-card="noLogs"] .health-row').first().textContent()).toBe(
      "GCN00Stumm 0–2020-01-01In Tabelle anzeigen",
    );
    await health.locator('[data-card="duplicates"] .health-card-toggle').click();
    expect(await health.locator('[data-card="noLogs"] .health-row').count()).toBe(0); // one card at a time
    expect(await health.locator(".health-group-head").textContent()).toBe("N 48° 30.000  E 007° 30.000 (2)");

    await health.locator('[data-card="dnf"] .health-card-toggle').click();
    expect(await health.locator('[data-card="dnf"] .health-row-detail').textContent()).toBe("3× DNF");
    await health.locator('[data-card="dnf"] .health-filter').click();
    await health.waitFor({ state: "detached" });
    await page.waitForFunction(() => document.querySelectorAll("tbody tr[data-gc-code]").length === 1);
    expect(await rowCodes(page)).toEqual(["GCARC"]);
    await openFilter(page);
    await tab(page, "logs");
    expect(await dialog(page).locator('[data-chips="dnf"] [data-value="3"]').getAttribute("aria-pressed")).toBe("true");
    expect(await dialog(page).locator('.filter-tab[data-tab="logs"] .filter-tab-badge').textContent()).toBe("1");
    await page.keyboard.press("Escape");

    // Filtered: the scope switch shows and starts on the filter; the jump selects the row.
    await openHealth(page);
    expect(await health.locator('[data-scope="filtered"]').textContent()).toBe("Aktueller Filter (1)");
    expect(await health.locator('[data-scope="all"]').textContent()).toBe("Gesamte DB (63)");
    expect(await dnfSelect.inputValue()).toBe("3");
    await health.locator('[data-scope="all"]').click();
    await health.locator('[data-card="noLogs"] .health-filter').click();
    await health.waitFor({ state: "detached" });
    await openHealth(page);
    expect(await health.locator('[data-scope="filtered"]').textContent()).toBe("Aktueller Filter (60)");
    expect(await health.locator('[data-card="noLogs"]').getAttribute("data-count")).toBe("60");
    await health.locator('[data-card="noLogs"] .health-card-toggle').click();
    await health.locator('[data-card="noLogs"] [data-gc-code="GCN05"] .health-jump').click();
    await health.waitFor({ state: "detached" });
    await page.locator('tbody tr[data-gc-code="GCN05"].selected').waitFor();
    expect(problems()).toEqual([]);
    await page.context().close();
  });

  it("an empty database shows no issues at 100 % (English)", async () => {
    const f = fixture({}, "en");
    f.databases![0]!.caches = [{ gcCode: "GCOK", name: "Fine", logCount: 3, found: true, lastFoundDate: "2026-01-01" }];
    const { page } = await start(f, true);
    await page.clock.setFixedTime(new Date("2026-01-20T12:00:00Z"));
    await openHealth(page);
    const health = page.locator(".health-dialog");
    expect(await health.locator(".health-summary-title").textContent()).toBe("No issues found!");
    expect(await health.locator(".health-clean-percent").textContent()).toBe("100% without warnings");
    expect(await health.locator('[data-card="duplicates"] .health-card-title').textContent()).toBe(
      "Identical coordinates (stacks / duplicates)",
    );
    await page.keyboard.press("Escape");
    await health.waitFor({ state: "detached" });
    await openHealth(page);
    await health.locator(".health-close-footer").click();
    await health.waitFor({ state: "detached" });
    await page.context().close();
  });
});
