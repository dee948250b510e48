// The settings, about and update dialogs against the fake bridge, in both languages.
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { fake, withPages } from "./harness";
import type { FakeFixture } from "../fake-bridge/fakeBridge";
import { DATA_DIR, withDatabase } from "./fixtures";

const pages = withPages();

const savedSettings = (page: Page) => fake(page, (f) => f.state().settings) as Promise<Record<string, unknown>>;

async function start(fixture: FakeFixture) {
  const { page, problems } = await pages.open(fixture);
  await page.locator('[data-shell="main"]').waitFor();
  return { page, problems };
}

const UPDATE = {
  currentVersion: "0.4.20-alpha",
  latestVersion: "0.4.21",
  updateAvailable: true,
  downloadUrl: "https://updates.example/TRVN/",
  canAutoInstall: false,
};

describe("settings dialog", () => {
  it("changes every row at once and stores it", async () => {
    const { page, problems } = await start(
      withDatabase({ settings: { language: "de", theme: "dark", checkForUpdates: false } }),
    );
    await page.locator('button[title="Einstellungen"]').click();
    const dialog = page.locator(".settings-dialog");
    await dialog.locator("h2", { hasText: "Einstellungen" }).waitFor();
    expect(await dialog.locator(".settings-footer .mono").textContent()).toBe("Trevanto 0.4.20-alpha");

    const pick = async (setting: string, label: string) => {
      await dialog.locator(`[data-setting="${setting}"] button`, { hasText: label }).click();
    };
    await pick("theme", "Hell");
    await page.waitForFunction(() => document.documentElement.getAttribute("data-theme") === "light");
    await pick("listingBrowser", "System");
    await pick("scrapeFavoritePoints", "Aus");
    await pick("scrapePersonalNote", "Ein");
    await pick("checkForUpdates", "Ein");
    await page.waitForFunction(
      () => (window.__FAKE__!.state().settings as { checkForUpdates?: boolean }).checkForUpdates === true,
    );
    let s = await savedSettings(page);
    expect(s).toMatchObject({
      theme: "light",
      listingBrowser: "system",
      scrapeFavoritePoints: false,
      scrapePersonalNote: true,
      checkForUpdates: true,
    });
    expect(await dialog.locator('[data-setting="theme"] .active').textContent()).toBe("Hell");

    await dialog.locator("#settings-cacher-name").fill("  ");
    s = await savedSettings(page);
    expect(s).toMatchObject({ cacherName: null, gcProfileSyncDismissedName: false });
    await dialog.locator("#settings-cacher-name").fill("GeoFox ");
    await page.waitForFunction(
      () => (window.__FAKE__!.state().settings as { cacherName?: string }).cacherName === "GeoFox",
    );
    await dialog.locator('[data-action="clear-cacher-name"]').click();
    expect(await dialog.locator("#settings-cacher-name").inputValue()).toBe("");

    await dialog.locator("#settings-lab-finds").fill("1234567");
    await page.waitForFunction(
      () => (window.__FAKE__!.state().settings as { labCacheFinds?: number }).labCacheFinds === 999999,
    );

    // The language switches the whole page.
    await pick("language", "English");
    await dialog.locator("h2", { hasText: "Settings" }).waitFor();
    expect(await dialog.locator('[data-setting="theme"] .active').textContent()).toBe("Light");
    expect((await savedSettings(page)).language).toBe("en");
    expect(problems).toEqual([]);
    await page.context().close();
  });

  it("applies home coordinates, refuses bad ones and clears them", async () => {
    const { page } = await start(withDatabase({ settings: { language: "en" } }));
    await page.locator('button[title="Settings"]').click();
    const dialog = page.locator(".settings-dialog");
    const field = dialog.locator("#settings-home");
    await dialog.locator('[data-home="unset"]', { hasText: "Not set" }).waitFor();

    await field.fill("N 50° 61.000 E 008° 40.926");
    expect(await dialog.locator('[data-action="apply-home"]').isDisabled()).toBe(true);
    await field.press("Enter");
    await dialog
      .locator('[data-home="error"]', {
        hasText: "Invalid coordinate format. Example: N 50° 06.654 E 008° 40.926 or 50.1109, 8.6821",
      })
      .waitFor();
    expect((await savedSettings(page)).homeLat ?? null).toBeNull();
    await field.fill("n 50 06,654 e 8 40,926");
    await dialog
      .locator('[data-home="preview"]', { hasText: "N 50° 06.654  E 008° 40.926 · 50.11090, 8.68210" })
      .waitFor();
    await dialog.locator('[data-action="apply-home"]').click();
    expect(await field.inputValue()).toBe("N 50° 06.654  E 008° 40.926");
    const s = await savedSettings(page);
    expect(s.homeLat as number).toBeCloseTo(50.1109, 6);
    expect(s.homeLon as number).toBeCloseTo(8.6821, 6);
    await dialog.locator('[data-action="clear-home"]').click();
    await page.waitForFunction(
      () => (window.__FAKE__!.state().settings as { homeLat?: number | null }).homeLat === null,
    );
    expect(await field.inputValue()).toBe("");
    await page.context().close();
  });

  it("shows the error log and opens or clears it", async () => {
    const info = { path: `${DATA_DIR}/error.log`, exists: true, sizeBytes: 2048 };
    const { page } = await start(withDatabase({ errorLogInfo: info }));
    await page.locator('button[title="Einstellungen"]').click();
    const dialog = page.locator(".settings-dialog");
    await dialog.locator("[data-error-log-line]", { hasText: `${DATA_DIR}/error.log (2.0 KB)` }).waitFor();
    await dialog.locator('[data-action="open-error-log"]', { hasText: "Log öffnen" }).click();
    await page.waitForFunction(() => window.__FAKE__!.opened.length > 0);
    expect(await fake(page, (f) => f.opened)).toEqual([`${DATA_DIR}/error.log`]);
    await dialog.locator('[data-action="clear-error-log"]').click();
    await dialog
      .locator("[data-error-log-line]", { hasText: `Noch keine Fehler protokolliert · ${DATA_DIR}/error.log` })
      .waitFor();
    expect(await dialog.locator('[data-action="clear-error-log"]').isDisabled()).toBe(true);
    await dialog.locator('[data-action="open-error-log"]', { hasText: "Ordner öffnen" }).click();
    await page.waitForFunction(() => window.__FAKE__!.opened.length > 1);
    expect((await fake(page, (f) => f.opened))[1]).toBe(DATA_DIR);
    const calls = await fake(page, (f) => f.calls.map((c) => c.cmd));
    expect(calls.filter((c) => c === "get_error_log_info")).toHaveLength(2);
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
    await page.context().close();
  });
});

describe("about dialog", () => {
  it("checks for updates: available, up to date and failed", async () => {
    const { page, problems } = await start(
      withDatabase({
        updateCheck: UPDATE,
        settings: { language: "de", checkForUpdates: false },
        appVersion: "0.4.20-alpha",
      }),
    );
    await page.locator('button[title="Über Trevanto"]').click();
    const dialog = page.locator(".about-dialog");
    await dialog.locator("[data-about-version]", { hasText: "Version 0.4.20-alpha" }).waitFor();
    await dialog.locator('[data-action="check-updates"]').click();
    await dialog.locator('[data-about-status="available"]', { hasText: "Neue Version verfügbar: 0.4.21" }).waitFor();
    await dialog.locator('[data-action="open-download"]').click();
    await page.waitForFunction(() => window.__FAKE__!.opened.length > 0);
    expect(await fake(page, (f) => f.opened)).toEqual(["https://updates.example/TRVN/"]);
    expect(await dialog.locator('[data-action="install-update"]').count()).toBe(0);

    await fake(page, (f) => f.setFailure("check_for_updates", "Versionsprüfung fehlgeschlagen: Zeitüberschreitung"));
    await dialog.locator('[data-action="check-updates"]').click();
    await dialog
      .locator('[data-about-status="error"]', { hasText: "Versionsprüfung fehlgeschlagen: Zeitüberschreitung" })
      .waitFor();
    // Escape closes; reopening starts idle.
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
    await page.locator('button[title="Über Trevanto"]').click();
    expect(await page.locator(".about-dialog [data-about-status]").count()).toBe(0);
    await page.context().close();
    expect(problems).toEqual([]);
  });

  it("reports an up-to-date version in English", async () => {
    const { page } = await start(
      withDatabase({
        updateCheck: { ...UPDATE, latestVersion: "0.4.20-alpha", updateAvailable: false },
        settings: { language: "en", checkForUpdates: false },
      }),
    );
    await page.locator('button[title="About Trevanto"]').click();
    const dialog = page.locator(".about-dialog");
    await dialog.locator('[data-action="check-updates"]', { hasText: "Check for updates" }).click();
    await dialog
      .locator('[data-about-status="upToDate"]', {
        hasText: "You are already using the latest version (0.4.20-alpha).",
      })
      .waitFor();
    await page.context().close();
  });

  it("shows the changelog and the licences; Escape goes back, then closes", async () => {
    const { page } = await start(withDatabase({ settings: { language: "en", checkForUpdates: false } }));
    await page.locator('button[title="About Trevanto"]').click();
    const dialog = page.locator(".about-dialog");
    await dialog.locator('[data-action="changelog"]').click();
    await dialog.locator('[data-view="changelog"] .badge', { hasText: "v0.4.20-alpha" }).first().waitFor();
    expect(await dialog.locator('[data-view="changelog"] .changelog-title').first().textContent()).toBe("Added");
    expect(await dialog.locator('[data-view="changelog"] li strong').first().textContent()).toBe(
      "Tour & route planner",
    );
    await page.keyboard.press("Escape");
    await dialog.locator('[data-action="licenses"]').click();
    await dialog.locator("h2", { hasText: "Licenses & Notices" }).waitFor();
    const rows = await dialog.locator(".license-row .link-btn").allTextContents();
    for (const name of ["OpenStreetMap", "React", "Leaflet", "Lucide", "SQLite", "libcurl"])
      expect(rows).toContain(name);
    expect(await dialog.locator("details summary").allTextContents()).toEqual([
      "MIT License",
      "BSD 2-Clause License",
      "ISC License",
      "Apache License, Version 2.0",
    ]);
    await page.keyboard.press("Escape");
    await dialog.locator('[data-action="check-updates"]').waitFor();
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
    await page.context().close();
  });
});

describe("update dialog", () => {
  it("shows once at start when an update is found and opens the download page", async () => {
    const { page, problems } = await start(
      withDatabase({ updateCheck: UPDATE, settings: { language: "de", checkForUpdates: true } }),
    );
    const dialog = page.locator(".update-dialog");
    await dialog.locator("h2", { hasText: "Neue Version verfügbar" }).waitFor();
    expect(await dialog.locator('[data-update="current"]').textContent()).toBe("0.4.20-alpha");
    expect(await dialog.locator('[data-update="latest"]').textContent()).toBe("0.4.21");
    await dialog.locator('[data-action="open-homepage"]', { hasText: "Zur Homepage" }).click();
    await page.waitForFunction(() => window.__FAKE__!.opened.length > 0);
    expect(await fake(page, (f) => f.opened)).toEqual(["https://updates.example/TRVN/"]);
    expect(await fake(page, (f) => f.calls.some((c) => c.cmd === "download_and_install_update"))).toBe(false);
    await page.mouse.click(5, 5); // the backdrop
    await dialog.waitFor({ state: "detached" });
    expect(problems).toEqual([]);
    await page.context().close();
  });

  it("installs with progress and cannot be closed while installing (English)", async () => {
    const installProgress = [
      { stage: "downloading", downloaded: 5767168, total: 52428800, percent: 11 },
      { stage: "launching", downloaded: 52428800, total: 52428800, percent: 100 },
    ];
    const { page } = await start(
      withDatabase({
        updateCheck: { ...UPDATE, canAutoInstall: true },
        installProgress,
        settings: { language: "en", checkForUpdates: true },
        delays: { download_and_install_update: 60000 },
      }),
    );
    const dialog = page.locator(".update-dialog");
    await dialog.locator('[data-action="install-update"]', { hasText: "Install Update Now" }).click();
    await dialog.locator("[data-update-progress]", { hasText: "Downloading update..." }).waitFor();
    expect(await dialog.locator('[data-action="update-close"]').isDisabled()).toBe(true);
    await page.keyboard.press("Escape");
    await page.mouse.click(5, 5);
    expect(await dialog.count()).toBe(1);
    await page.waitForFunction(() => window.__FAKE__!.listenerCount("update-download-progress") > 0);
    await fake(page, (f) =>
      f.emit("update-download-progress", { stage: "downloading", downloaded: 5767168, total: 52428800, percent: 11 }),
    );
    await dialog
      .locator("[data-update-progress]", { hasText: "Downloading update... 11% (5.5 MB / 50.0 MB)" })
      .waitFor();
    await fake(page, (f) =>
      f.emit("update-download-progress", { stage: "launching", downloaded: 1, total: 1, percent: 100 }),
    );
    await dialog.locator("[data-update-progress]", { hasText: "Launching setup and closing app..." }).waitFor();
    expect(await dialog.count()).toBe(1);
    await page.context().close();
  });
});
