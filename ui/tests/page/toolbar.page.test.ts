// The cache toolbar, its menus, the selection bar and both row menus against the fake back end.
import { describe, expect, it } from "vitest";
import type { Locator, Page } from "playwright-core";
import { fake, withPages } from "./harness";
import type { FakeControl, FakeFixture } from "../fake-bridge/fakeBridge";
import { DB_DIR, withDatabase } from "./fixtures";

const pages = withPages();

const HOME = `${DB_DIR}/Home.db`;

function fixture(lang: "de" | "en", extra: Partial<FakeFixture> = {}): FakeFixture {
  const base = withDatabase({ settings: { language: lang, theme: "dark", checkForUpdates: false }, ...extra });
  const home = base.databases!.find((d) => d.path === HOME)!;
  home.caches = home.caches.map((c, i) => ({
    ...c,
    lat: 50.5 + i,
    lon: 8.25 + i,
    userFlag: i === 1 || i === 3,
    url: i === 0 ? `https://coord.info/${c.gcCode}` : null,
  }));
  return base;
}

async function start(fx: FakeFixture) {
  const { page, problems } = await pages.open(fx);
  await page.locator('[data-shell="main"]').waitFor();
  await page.locator("tbody tr[data-gc-code]").first().waitFor();
  await page.context().grantPermissions(["clipboard-read", "clipboard-write"], { origin: pages.url });
  return { page, problems };
}

const rows = (page: Page) => page.locator("tbody tr[data-gc-code]").count();
const calls = (page: Page, cmd: string) =>
  fake(page, (f) => f.calls).then((list) => list.filter((c) => c.cmd === cmd).map((c) => c.args));
const menuEntry = (page: Page, menu: string, action: string) =>
  page.locator(`[data-menu="${menu}"] [data-action="${action}"]`);
const check = (page: Page, code: string) => page.locator(`tr[data-gc-code="${code}"] td.check-col`).click();
const clipboard = (page: Page) => page.evaluate(() => navigator.clipboard.readText());

describe("cache toolbar", () => {
  it("searches, counts, toggles the flag filter and picks saved filters (German)", async () => {
    const { page, problems } = await start(
      fixture("de", {
        savedFilters: [
          { id: "flt_1", name: "Nur Tradis", filter: { types: ["Traditional Cache"] } },
          { id: "flt_2", name: "Alles", filter: {} },
        ],
      }),
    );
    const count = page.locator('[data-count="result"]');
    expect(await count.textContent()).toBe("5 Caches");
    const search = page.locator("#cache-search-input");
    expect(await search.getAttribute("placeholder")).toBe("Suche nach GC-Code, Name, Owner, Region... (Strg+F)");
    expect(await page.locator('[data-action="clear-search"]').count()).toBe(0);
    await search.fill("Uferweg");
    await page.waitForFunction(() => document.querySelectorAll("tbody tr[data-gc-code]").length === 1);
    expect(await count.textContent()).toBe("1 / 5 Caches");
    // A search alone is no criterion: no reset button, only the box's own clear button.
    expect(await page.locator('[data-action="reset-filters"]').count()).toBe(0);
    expect(await page.locator('[data-action="clear-search"]').getAttribute("title")).toBe("Suche zurücksetzen");
    await page.locator('[data-action="clear-search"]').click();
    expect(await search.inputValue()).toBe("");
    await page.waitForFunction(() => document.querySelectorAll("tbody tr[data-gc-code]").length === 5);

    const flag = page.locator('[data-action="flag-filter"]');
    expect(await flag.getAttribute("title")).toBe("Schnellfilter: Nur Caches mit gesetztem User-Flag anzeigen");
    expect(await flag.textContent()).toBe(" Flag2");
    expect(await flag.getAttribute("aria-pressed")).toBe("false");
    await flag.click();
    expect(await flag.getAttribute("aria-pressed")).toBe("true");
    await page.waitForFunction(() => document.querySelectorAll("tbody tr[data-gc-code]").length === 2);
    expect(await page.locator('[data-badge="criteria"]').textContent()).toBe("1");
    const reset = page.locator('[data-action="reset-filters"]');
    expect(await reset.textContent()).toBe("Zurücksetzen");
    expect(await reset.getAttribute("title")).toBe("Filter zurücksetzen");
    await reset.click();
    expect(await flag.getAttribute("aria-pressed")).toBe("false");
    expect(await reset.count()).toBe(0);

    const picker = page.locator('[data-action="saved-filters"]');
    expect(await picker.locator("option").allTextContents()).toEqual(["Gespeicherte Filter...", "Nur Tradis", "Alles"]);
    await picker.selectOption("flt_1");
    await page.waitForFunction(() => document.querySelectorAll("tbody tr[data-gc-code]").length === 2);
    expect(await picker.locator("option").first().textContent()).toBe("— Filter aufheben —");
    await picker.selectOption("");
    await page.waitForFunction(() => document.querySelectorAll("tbody tr[data-gc-code]").length === 5);
    expect(await picker.inputValue()).toBe("");

    // Ctrl+F from another tab comes back to the caches tab and focuses the search box.
    await page.locator('[data-tab="databases"]').click();
    await page.keyboard.press("Control+f");
    await page.waitForFunction(() => document.activeElement?.id === "cache-search-input");
    expect(problems).toEqual([]);
  });

  it("shows the menus in order, one at a time, with the entries of later dialogs disabled (English)", async () => {
    const { page, problems } = await start(fixture("en"));
    expect(await page.locator('[data-action="saved-filters"]').isDisabled()).toBe(true);
    expect(await page.locator('[data-action="saved-filters"] option').allTextContents()).toEqual(["No saved filters"]);
    expect(await page.locator('[data-action="create-cache"]').getAttribute("title")).toBe("Create a new cache by hand");
    expect(await page.locator('[data-action="create-cache"]').isDisabled()).toBe(false);
    expect(await page.locator('[data-action="open-filter"]').isDisabled()).toBe(false);

    await page.locator('[data-action="actions-menu"]').click();
    const actions = page.locator('[data-menu="actions"] .menu-item');
    expect(
      await actions.evaluateAll((items) =>
        items.map((i) => [i.getAttribute("data-action"), i.textContent, (i as HTMLButtonElement).disabled]),
      ),
    ).toEqual([
      ["bulk-edit", "Bulk edit...", false],
      ["transfer-caches", "Copy / move...", false],
      ["fetch-elevation", "Fetch elevations...", false],
      ["pq-housekeeping", "Load pocket queries / housekeeping", false],
      ["load-labs", "Load found Labs", false],
      ["project-gc-list", "Import as a list on Project-GC4", false],
      ["clear-user-flags", "Reset all user flags2", false],
      ["delete-filtered", "Delete all waypoints of the current filter5", false],
    ]);
    // The other menu's button closes this one and opens its own.
    await page.locator('[data-action="tools-menu"]').click();
    expect(await page.locator('[data-menu="actions"]').count()).toBe(0);
    const tools = page.locator('[data-menu="tools"] .menu-item');
    expect(
      await tools.evaluateAll((items) =>
        items.map((i) => [i.getAttribute("data-action"), (i as HTMLButtonElement).disabled]),
      ),
    ).toEqual([
      ["found-stats", false],
      ["db-health", false],
      ["mystery", false],
      ["tour-planner", false],
    ]);
    await page.keyboard.press("Escape");
    expect(await page.locator('[data-menu="tools"]').count()).toBe(0);
    await page.locator('[data-action="tools-menu"]').click();
    await page.locator('[data-count="result"]').click();
    expect(await page.locator('[data-menu="tools"]').count()).toBe(0);

    // With rows checked, the Project-GC badge counts only eligible checked caches.
    await check(page, "GC5E6F7");
    await check(page, "GC1A2B3");
    await page.locator('[data-action="actions-menu"]').click();
    const pgc = menuEntry(page, "actions", "project-gc-list");
    expect(await pgc.textContent()).toBe("Import as a list on Project-GC1");
    expect(await pgc.getAttribute("title")).toBe("Send only the current selection (1 valid GC codes) to Project-GC");
    expect(problems).toEqual([]);
  });

  it("clears all user flags and deletes the filtered caches after asking", async () => {
    const { page, problems } = await start(fixture("de", { settings: { language: "de", checkForUpdates: false } }));
    await page.locator('[data-action="flag-filter"]').click();
    await page.waitForFunction(() => document.querySelectorAll("tbody tr[data-gc-code]").length === 2);
    await page.locator('[data-action="actions-menu"]').click();
    await menuEntry(page, "actions", "clear-user-flags").click();
    await page.locator(".toast", { hasText: "User-Flag bei 2 Caches entfernt." }).waitFor();
    // The quick filter went back to all caches, and no row is flagged any more.
    expect(await page.locator('[data-action="flag-filter"]').getAttribute("aria-pressed")).toBe("false");
    expect(await rows(page)).toBe(5);
    expect(await page.locator('[data-badge="flagged"]').count()).toBe(0);

    await page.locator("#cache-search-input").fill("GC1A2B3");
    await page.waitForFunction(() => document.querySelectorAll("tbody tr[data-gc-code]").length === 1);
    await page.locator('tr[data-gc-code="GC1A2B3"]').click();
    await check(page, "GC1A2B3");
    // Declined: nothing is deleted.
    await fake(page, (f) => f.askResults.push(false));
    await page.locator('[data-action="actions-menu"]').click();
    await menuEntry(page, "actions", "delete-filtered").click();
    await page.waitForFunction(() => (window as never as { __FAKE__: FakeControl }).__FAKE__.dialogs.length === 1);
    const ask = (await fake(page, (f) => f.dialogs))[0] as { text: string; options: Record<string, string> };
    expect(ask.options).toMatchObject({
      title: "Gefilterte Wegpunkte löschen",
      kind: "warning",
      okLabel: "Löschen",
      cancelLabel: "Abbrechen",
    });
    expect(ask.text).toBe(
      "Möchtest du wirklich alle 1 Wegpunkt (Cache) des aktuellen Filters aus der Datenbank löschen?",
    );
    expect(await calls(page, "delete_caches")).toEqual([]);

    await fake(page, (f) => f.askResults.push(true));
    await page.locator('[data-action="actions-menu"]').click();
    await menuEntry(page, "actions", "delete-filtered").click();
    await page.locator(".toast", { hasText: "1 Cache gelöscht." }).waitFor();
    expect(await calls(page, "delete_caches")).toEqual([{ gcCodes: ["GC1A2B3"] }]);
    // The deleted cache left the selection and the drawer.
    expect(await page.locator('[data-bar="selection"]').count()).toBe(0);
    expect(await page.locator(".detail-drawer").count()).toBe(0);
    await page.locator("#cache-search-input").fill("");
    await page.waitForFunction(() => document.querySelectorAll("tbody tr[data-gc-code]").length === 4);
    expect(problems).toEqual([]);
  });

  it("a failed delete reloads nothing and keeps the rows", async () => {
    const { page } = await start(fixture("de", { failures: { delete_caches: "Cache-Löschung fehlgeschlagen: x" } }));
    const before = (await calls(page, "get_caches")).length;
    await fake(page, (f) => f.askResults.push(true));
    await page.locator('[data-action="actions-menu"]').click();
    await menuEntry(page, "actions", "delete-filtered").click();
    await page.locator(".toast", { hasText: "Cache-Löschung fehlgeschlagen: x" }).waitFor();
    expect((await calls(page, "get_caches")).length).toBe(before);
    expect(await rows(page)).toBe(5);
  });

  it("a failed single delete from the row menu reloads nothing either", async () => {
    const { page } = await start(
      fixture("de", { failures: { delete_cache: "Cache 'GC1A2B3' wurde nicht gefunden." } }),
    );
    const before = (await calls(page, "get_caches")).length;
    await fake(page, (f) => f.askResults.push(true));
    await page.locator('tr[data-gc-code="GC1A2B3"] td[data-col]').first().click({ button: "right" });
    await page.locator('[data-menu="row-single"] [data-action="delete-cache"]').click();
    await page.locator(".toast", { hasText: "Cache 'GC1A2B3' wurde nicht gefunden." }).waitFor();
    expect((await calls(page, "get_caches")).length).toBe(before);
    expect((await calls(page, "get_db_status")).length).toBe(1);
  });

  it("while a description rule is checked, delete-filtered sees no cache and is disabled", async () => {
    const rules = [
      {
        id: "g1",
        combinator: "and",
        rules: [{ id: "r1", field: "both", operator: "contains", term: "Brücke", combinator: "and" }],
      },
    ];
    const { page } = await start(
      fixture("de", {
        savedFilters: [{ id: "flt_d", name: "Beschreibung", filter: { descriptionRuleGroups: rules } }],
        delays: { match_description_rules: 60000 },
      }),
    );
    await page.locator('[data-action="saved-filters"]').selectOption("flt_d");
    await page.locator('[data-action="actions-menu"]').click();
    const entry = menuEntry(page, "actions", "delete-filtered");
    expect(await entry.isDisabled()).toBe(true);
    expect(await entry.locator(".menu-count").count()).toBe(0);
    expect(await menuEntry(page, "actions", "project-gc-list").locator(".menu-count").count()).toBe(0);
  });

  it("offers the selection bar's actions on the checked caches", async () => {
    const { page, problems } = await start(fixture("de"));
    await check(page, "GC3C4D5");
    const bar = page.locator('[data-bar="selection"]');
    expect(await bar.locator(".selection-count").textContent()).toBe("1 Cache ausgewählt");
    expect(await bar.locator('[data-action="delete-selected"]').textContent()).toBe("1 Cache löschen");
    await check(page, "GC1A2B3");
    expect(await bar.locator(".selection-count").textContent()).toBe("2 Caches ausgewählt");
    expect(await bar.locator('[data-action="delete-selected"]').textContent()).toBe("2 Caches löschen");
    expect(await bar.locator('[data-action="selection-transfer"]').isDisabled()).toBe(false);
    const all = bar.locator('[data-action="select-all-visible"]');
    expect(await all.textContent()).toBe("Alle 5 sichtbaren auswählen");
    await all.click();
    expect(await bar.locator(".selection-count").textContent()).toBe("5 Caches ausgewählt");
    expect(await all.count()).toBe(0);
    await bar.locator('[data-action="clear-selection"]').click();
    expect(await bar.count()).toBe(0);

    await check(page, "GC4D5E6");
    await check(page, "GC2B3C4");
    await fake(page, (f) => f.askResults.push(true));
    await bar.locator('[data-action="delete-selected"]').click();
    await page.locator(".toast", { hasText: "2 Caches gelöscht." }).waitFor();
    // In the order they were checked.
    expect(await calls(page, "delete_caches")).toEqual([{ gcCodes: ["GC4D5E6", "GC2B3C4"] }]);
    const ask = (await fake(page, (f) => f.dialogs))[0] as { options: Record<string, string> };
    expect(ask.options.title).toBe("Mehrere Caches löschen");
    await page.waitForFunction(() => document.querySelectorAll("tbody tr[data-gc-code]").length === 3);
    expect(problems).toEqual([]);
  });
});

// The menu's box in the window, in whole pixels.
const menuBox = (menu: Locator) =>
  menu.evaluate((m) => {
    const r = m.getBoundingClientRect();
    return {
      left: Math.round(r.left),
      top: Math.round(r.top),
      right: Math.round(r.right),
      bottom: Math.round(r.bottom),
    };
  });

describe("row menus", () => {
  it("opens the single menu at the window's corner, copies and sets home and flag (German)", async () => {
    const { page, problems } = await start(fixture("de"));
    // Near the bottom-right corner the menu moves left and up until it keeps 8 px from both edges.
    const row = page.locator('tr[data-gc-code="GC1A2B3"]');
    const box = (await row.boundingBox())!;
    await page.mouse.move(box.x + 100, box.y + 10);
    await page.evaluate(() => {
      const tr = document.querySelector('tr[data-gc-code="GC1A2B3"] td[data-col]')!;
      tr.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true, clientX: 1090, clientY: 740 }));
    });
    const menu = page.locator('[data-menu="row-single"]');
    await menu.waitFor();
    expect(await menuBox(menu)).toMatchObject({ left: 1100 - 244 - 8, right: 1100 - 8, bottom: 750 - 8 });
    expect(await menu.locator(".context-menu-header").textContent()).toBe("GC1A2B3Am Waldrand");
    expect(await menu.locator(".menu-item").allTextContents()).toEqual([
      "Details anzeigen",
      "Bearbeiten...",
      "Auf Karte zeigen",
      "Umkreisfilter ab hier...",
      "Als Home-Koordinaten setzen",
      "Zur Tour hinzufügen...",
      "In andere DB kopieren / verschieben...",
      "User-Flag setzen",
      "Zur Auswahl hinzufügen",
      "GC-Code kopieren",
      "Koordinaten (DDM) kopieren",
      "Koordinaten (Dezimal) kopieren",
      "Listing im Browser öffnen",
      "Aus Datenbank entfernen",
    ]);
    expect(await menu.locator('[data-action="edit-cache"]').isDisabled()).toBe(false);
    await menu.locator('[data-action="copy-ddm"]').click();
    expect(await menu.count()).toBe(0);
    await page.waitForFunction(async () => (await navigator.clipboard.readText()) === "N 50° 30.000  E 008° 15.000");

    // A cache without a listing: no listing entry, and a shorter menu still ending 8 px above the bottom.
    await page.evaluate(() => {
      const tr = document.querySelector('tr[data-gc-code="GC2B3C4"] td[data-col]')!;
      tr.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true, clientX: 500, clientY: 740 }));
    });
    await menu.waitFor();
    expect(await menuBox(menu)).toMatchObject({ left: 500, bottom: 750 - 8 });
    expect(await menu.locator('[data-action="open-listing"]').count()).toBe(0);
    expect(await menu.locator('[data-action="toggle-user-flag"]').textContent()).toBe("User-Flag entfernen");
    await menu.locator('[data-action="toggle-user-flag"]').click();
    await page.waitForFunction(async () => {
      const calls = (window as never as { __FAKE__: FakeControl }).__FAKE__.calls;
      return calls.some((c) => c.cmd === "set_cache_user_flag");
    });
    expect(await calls(page, "set_cache_user_flag")).toEqual([{ gcCode: "GC2B3C4", userFlag: false }]);

    await page.locator('tr[data-gc-code="GC2B3C4"] td[data-col]').first().click({ button: "right" });
    await menu.locator('[data-action="set-home"]').click();
    await page.locator(".toast", { hasText: "Home-Koordinaten auf GC2B3C4 (Brückenrätsel) gesetzt." }).waitFor();
    const saved = await calls(page, "save_app_settings");
    expect(saved.at(-1)?.settings).toMatchObject({ homeLat: 51.5, homeLon: 9.25 });

    // Escape closes the menu but keeps the checked rows.
    await check(page, "GC4D5E6");
    await page.locator('tr[data-gc-code="GC2B3C4"] td[data-col]').first().click({ button: "right" });
    await menu.waitFor();
    await page.keyboard.press("Escape");
    expect(await menu.count()).toBe(0);
    expect(await page.locator('[data-bar="selection"]').count()).toBe(1);
    // A scroll closes it too.
    await page.locator('tr[data-gc-code="GC2B3C4"] td[data-col]').first().click({ button: "right" });
    await menu.waitFor();
    await page.locator(".cache-table-scroll").evaluate((el) => el.dispatchEvent(new Event("scroll")));
    expect(await menu.count()).toBe(0);

    // The radius filter from a cache: centred on it, 10 km, a criterion the reset button clears.
    await page.locator('tr[data-gc-code="GC1A2B3"] td[data-col]').first().click({ button: "right" });
    await menu.locator('[data-action="radius-filter"]').click();
    // It opens the filter dialog on the radius; Escape keeps the filter as set.
    const centre = page.locator(".filter-dialog .filter-centre-label");
    expect(await centre.textContent()).toMatch(/^GC1A2B3 – .+ \(N \d\d° \d\d\.\d{3} {2}E \d{3}° \d\d\.\d{3}\)$/);
    expect(await page.locator('.filter-dialog [data-field="maxDistanceKm"] input').inputValue()).toBe("10");
    await page.keyboard.press("Escape");
    await page.locator('[data-action="reset-filters"]').waitFor();
    expect(await page.locator('[data-badge="criteria"]').textContent()).toBe("1");
    await page.waitForFunction(() => document.querySelectorAll("tbody tr[data-gc-code]").length === 1);
    expect(problems).toEqual([]);
  });

  it("opens the multi menu only on a checked row of several, copies and flags them (English)", async () => {
    const { page, problems } = await start(fixture("en"));
    await check(page, "GC4D5E6");
    await check(page, "GC1A2B3");
    await check(page, "GC3C4D5");
    // A right-click on an unchecked row opens that row's single menu.
    await page.locator('tr[data-gc-code="GC2B3C4"] td[data-col]').first().click({ button: "right" });
    await page.locator('[data-menu="row-single"]').waitFor();
    expect(await page.locator('[data-menu="row-single"] .context-menu-code').textContent()).toBe("GC2B3C4");
    await page.keyboard.press("Escape");

    await page.locator('tr[data-gc-code="GC3C4D5"] td[data-col]').first().click({ button: "right" });
    const menu = page.locator('[data-menu="row-multi"]');
    await menu.waitFor();
    expect(await menu.locator(".context-menu-header").textContent()).toBe("3 caches selectedMultiple selection");
    expect(await menu.locator(".menu-item").allTextContents()).toEqual([
      "Copy all 3 GC codes",
      "Copy all coordinates (DDM)",
      "Plan tour (3 caches)...",
      "Copy / move to another DB...",
      "Set user flag for 3",
      "Remove user flag for 3",
      "Clear selection",
      "Delete 3 selected",
    ]);
    await menu.locator('[data-action="copy-all-codes"]').click();
    // In cache-list order, not in the order they were checked.
    await page.waitForFunction(async () => (await navigator.clipboard.readText()) === "GC1A2B3\nGC3C4D5\nGC4D5E6");
    await page.locator('tr[data-gc-code="GC3C4D5"] td[data-col]').first().click({ button: "right" });
    await menu.locator('[data-action="copy-all-coords"]').click();
    await page.waitForFunction(
      async () =>
        (await navigator.clipboard.readText()) ===
        "GC1A2B3  N 50° 30.000  E 008° 15.000\nGC3C4D5  N 52° 30.000  E 010° 15.000\nGC4D5E6  N 53° 30.000  E 011° 15.000",
    );
    expect(await clipboard(page)).toContain("GC1A2B3  N 50° 30.000");

    await page.locator('tr[data-gc-code="GC3C4D5"] td[data-col]').first().click({ button: "right" });
    await menu.locator('[data-action="set-user-flag-multi"]').click();
    await page.locator(".toast", { hasText: "3 caches updated." }).waitFor();
    expect(await calls(page, "bulk_update_caches")).toEqual([
      {
        request: {
          gcCodes: ["GC4D5E6", "GC1A2B3", "GC3C4D5"],
          setFound: false,
          found: false,
          setFoundDate: false,
          foundDate: null,
          setStatus: false,
          available: true,
          archived: false,
          setUserFlag: true,
          userFlag: true,
          setUserData1: false,
          userData1: null,
          setUserData2: false,
          userData2: null,
          setUserData3: false,
          userData3: null,
          setUserData4: false,
          userData4: null,
        },
      },
    ]);
    await page.waitForFunction(() => document.querySelector('[data-badge="flagged"]')?.textContent === "4");

    await page.locator('tr[data-gc-code="GC3C4D5"] td[data-col]').first().click({ button: "right" });
    await menu.locator('[data-action="clear-selection"]').click();
    expect(await page.locator('[data-bar="selection"]').count()).toBe(0);
    expect(problems).toEqual([]);
  });
});
