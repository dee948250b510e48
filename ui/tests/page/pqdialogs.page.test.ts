// The pocket-query dialog from the actions menu and the profile-sync offer against the fake bridge.
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { fake, settle, withPages } from "./harness";
import type { FakeFixture } from "../fake-bridge/fakeBridge";
import { DB_DIR } from "./fixtures";

const pages = withPages();

const calls = (page: Page, cmd: string) =>
  page.evaluate((c) => window.__FAKE__!.calls.filter((x) => x.cmd === c).map((x) => x.args), cmd) as Promise<
    Record<string, unknown>[]
  >;
const HOME = `${DB_DIR}/Home.db`;
const db = (path: string) => ({ path, sizeBytes: 4096, caches: [{ gcCode: "GC1", name: "Eins", lat: 50, lon: 8 }] });

function fixture(lang: "de" | "en", extra: Partial<FakeFixture> = {}): FakeFixture {
  return {
    databases: [db(HOME), db(`${DB_DIR}/Funde.db`), db(`${DB_DIR}/Archiv.db`)],
    recent: [HOME, `${DB_DIR}/Funde.db`, `${DB_DIR}/Archiv.db`],
    activePath: HOME,
    settings: { language: lang, checkForUpdates: false, cacherName: "Fuchs" },
    ...extra,
  };
}

async function start(f: FakeFixture) {
  const { page, problems } = await pages.open(f);
  await page.locator('[data-shell="main"]').waitFor();
  return {
    page,
    problems: () => problems.filter((p) => !/Refused to load the image|ERR_BLOCKED|tile\.openstreetmap/.test(p)),
  };
}

async function openPqDialog(page: Page) {
  await page.locator('[data-action="actions-menu"]').click();
  await page.locator('[data-menu="actions"] [data-action="pq-housekeeping"]').click();
}

describe("pocket-query dialog", () => {
  it("loads, steers move and delete, checks the start and hands the settings on (German)", async () => {
    const { page, problems } = await start(
      fixture("de", {
        pqSettings: { [HOME]: { deleteFound: true, moveFoundToDb: true, markUserField: 0, nameInclude: "Bayern" } },
      }),
    );
    await page.locator("tbody tr[data-gc-code]").first().waitFor();
    await openPqDialog(page);
    const dialog = page.locator(".pq-dialog");
    await dialog.locator("h2", { hasText: "Pocket Queries laden / Housekeeping" }).waitFor();
    await dialog.locator(".pq-db-badge", { hasText: "Home" }).waitFor();
    expect(await dialog.locator('input[name="pq-include"]').inputValue()).toBe("Bayern");
    expect(await dialog.locator('input[name="pq-delete-found"]').isChecked()).toBe(true);
    expect(await dialog.locator('input[name="pq-move-found"]').isChecked()).toBe(false);
    await dialog.getByText("Entfernt alle gefundenen Caches (inkl. Wegpunkte, Attribute & Logs) dauerhaft").waitFor();
    await dialog.locator("h3", { hasText: "Aktion für nicht aktualisierte Caches" }).waitFor();

    // Move takes the first other database; delete then unticks move and keeps the target.
    await dialog.getByText("Gefundene Caches in andere Datenbank verschieben").click();
    expect(await dialog.locator('input[name="pq-delete-found"]').isChecked()).toBe(false);
    expect(await dialog.locator('select[name="pq-move-target"]').inputValue()).toBe(`${DB_DIR}/Funde.db`);
    await dialog.locator('input[name="pq-delete-found"]').check();
    expect(await dialog.locator('input[name="pq-move-found"]').isChecked()).toBe(false);
    await dialog.locator('input[name="pq-move-found"]').check();
    expect(await dialog.locator('select[name="pq-move-target"]').inputValue()).toBe(`${DB_DIR}/Funde.db`);

    // A marker of blanks is refused; the own-cache hint names the cacher.
    await dialog.locator('input[name="pq-mark-missing"]').check();
    await dialog.locator('input[name="pq-mark-value"]').fill("   ");
    await dialog.locator('button[name="pq-start"]').click();
    await dialog
      .locator('[role="alert"]', {
        hasText: "Bitte einen Markierungstext eingeben oder die Markierungs-Option deaktivieren.",
      })
      .waitFor();
    await dialog.getByText("Eigene Caches von „Fuchs“ werden beim Import der Pocket Queries übersprungen.").waitFor();
    await dialog.locator('input[name="pq-mark-value"]').fill(" weg ");
    await dialog.locator('select[name="pq-mark-field"]').selectOption("3");
    await dialog.locator('input[name="pq-include"]').fill(" Bayern, Hessen ");
    await dialog.locator('button[name="pq-start"]').click();
    await dialog.waitFor({ state: "detached" });
    expect(await calls(page, "gc_browser_start_pq_import")).toEqual([
      {
        settings: {
          nameInclude: "Bayern, Hessen",
          nameExclude: "",
          archiveMissing: false,
          markMissing: true,
          markUserField: 3,
          markValue: "weg",
          moveFoundToDb: true,
          moveFoundTargetDb: `${DB_DIR}/Funde.db`,
          deleteFound: false,
          excludeOwnCaches: false,
          skipOwnCachesOnImport: false,
        },
      },
    ]);
    expect(problems()).toEqual([]);
    await page.context().close();
  });

  it("refuses the active database as target and falls back to defaults when loading fails (English)", async () => {
    const { page, problems } = await start(
      fixture("en", {
        settings: { language: "en", checkForUpdates: false, cacherName: null },
        failures: { get_pq_housekeeping_settings: "PQ-Einstellungen konnten nicht geladen werden: kaputt" },
      }),
    );
    await page.locator("tbody tr[data-gc-code]").first().waitFor();
    await openPqDialog(page);
    const dialog = page.locator(".pq-dialog");
    await dialog.locator("h2", { hasText: "Load Pocket Queries / Housekeeping" }).waitFor();
    expect(await dialog.locator('input[name="pq-include"]').inputValue()).toBe("");
    await dialog.locator('input[name="pq-exclude-own"]').check();
    await dialog
      .getByText("No cacher name is set in the settings yet – please enter it there so that own caches are recognised.")
      .waitFor();
    await dialog.locator('input[name="pq-move-found"]').check();
    await dialog.locator('select[name="pq-move-target"]').selectOption("");
    await dialog.locator('button[name="pq-start"]').click();
    await dialog
      .locator('[role="alert"]', { hasText: "Please select a target database or uncheck the move option." })
      .waitFor();
    await fake(page, (f) => f.openResults.push(f.state().activePath));
    await dialog.getByText("Browse…").click();
    await dialog.locator('input[name="pq-mark-missing"]').check();
    await dialog.locator('button[name="pq-start"]').click();
    await dialog
      .locator('[role="alert"]', { hasText: "Target database cannot be the same as the active database." })
      .waitFor();
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
    expect(await calls(page, "gc_browser_start_pq_import")).toEqual([]);
    expect(problems()).toEqual([]);
    await page.context().close();
  });
});

describe("profile-sync offer", () => {
  it("declines with do-not-ask-again, then no longer offers the name (German)", async () => {
    const { page, problems } = await start(fixture("de"));
    await page.locator("tbody tr[data-gc-code]").first().waitFor();
    await fake(page, (f) => f.emit("gc-browser-user-profile", { username: "GeoFuchs", homeLat: null, homeLon: null }));
    const dialog = page.locator(".profile-sync-dialog");
    await dialog.locator("h2", { hasText: "Profildaten von Geocaching.com übernehmen?" }).waitFor();
    await dialog.getByText("Cachername anpassen (abweichend)").waitFor();
    expect(await dialog.locator('[data-row="home"]').count()).toBe(0);
    await dialog.locator('input[name="profile-sync-name"]').uncheck();
    expect(await dialog.locator('button[name="profile-sync-apply"]').isDisabled()).toBe(true);
    await dialog.locator('input[name="profile-sync-dont-ask"]').check();
    await dialog.locator('button[name="profile-sync-decline"]').click();
    await dialog.waitFor({ state: "detached" });
    const saved = await calls(page, "save_app_settings");
    expect(saved.at(-1)!.settings).toMatchObject({ cacherName: "Fuchs", gcProfileSyncDismissedName: true });
    await fake(page, (f) => f.emit("gc-browser-user-profile", { username: "GeoFuchs", homeLat: null, homeLon: null }));
    await settle(page);
    expect(await dialog.count()).toBe(0);
    expect(problems()).toEqual([]);
    await page.context().close();
  });

  it("applies name and home and says so (English)", async () => {
    const { page, problems } = await start(
      fixture("en", { settings: { language: "en", checkForUpdates: false, cacherName: null } }),
    );
    await page.locator("tbody tr[data-gc-code]").first().waitFor();
    await fake(page, (f) => f.emit("gc-browser-user-profile", { username: "GeoFox", homeLat: 48.1, homeLon: 11.5 }));
    const dialog = page.locator(".profile-sync-dialog");
    await dialog.getByText("Save Geocaching username").waitFor();
    await dialog.locator('[data-row="home"]').waitFor();
    await dialog.locator('button[name="profile-sync-apply"]').click();
    await page.locator(".toast-success", { hasText: "Profile data saved to Settings." }).waitFor();
    const saved = await calls(page, "save_app_settings");
    expect(saved.at(-1)!.settings).toMatchObject({ cacherName: "GeoFox", homeLat: 48.1, homeLon: 11.5 });
    expect(problems()).toEqual([]);
    await page.context().close();
  });
});
