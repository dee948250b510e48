import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { fake, settle, withPages } from "./harness";
import type { FakeFixture } from "../fake-bridge/fakeBridge";
import { DB_DIR, withDatabase, withoutDatabase } from "./fixtures";

const pages = withPages();

async function start(fixture: FakeFixture) {
  const { page, problems } = await pages.open(fixture);
  await page.locator('[data-shell="main"]').waitFor();
  return { page, problems };
}

const cmds = (page: Page) => fake(page, (f) => f.calls.map((c) => c.cmd));
const toastText = (page: Page) => page.locator(".toast .toast-text").textContent();

async function openDatabasesTab(page: Page) {
  await page.locator('.tab-btn[data-tab="databases"]').click();
  await page.locator(".databases-view").waitFor();
}

describe("databases view", () => {
  it("shows the active database, its figures and every entry", async () => {
    const { page } = await start(withDatabase());
    await openDatabasesTab(page);
    await page.locator('.stat-tile[data-stat="caches"] .stat-value', { hasText: "5" }).waitFor();
    const stat = (id: string) => page.locator(`.stat-tile[data-stat="${id}"] .stat-value`).textContent();
    expect(await stat("waypoints")).toBe("12");
    expect(await stat("logs")).toBe("1.234");
    expect(await stat("found")).toBe("2");
    expect(await stat("open")).toBe("3");
    expect(await page.locator(".type-badges .badge").allTextContents()).toEqual([
      "Tradi: 2",
      "Mystery: 1",
      "Multi: 1",
      "Lab: 1",
    ]);
    const rows = page.locator(".db-table tbody tr");
    expect(await rows.count()).toBe(4);
    const home = page.locator(`tr[data-path="${DB_DIR}/Home.db"]`);
    expect(await home.getAttribute("class")).toBe("row-active-db");
    expect(await home.locator(".db-size-cell").textContent()).toBe("4.77 MB");
    expect(await home.locator(".db-actions-cell button").allTextContents()).toEqual([
      " Umbenennen",
      " Backup",
      " Löschen",
    ]);
    const alps = page.locator(`tr[data-path="${DB_DIR}/trips/Alps.db"]`);
    // a file in a sub-folder of the databases folder is not managed: full path, external
    expect(await alps.locator(".db-path-cell").textContent()).toBe(`${DB_DIR}/trips/Alps.db`);
    expect(await alps.locator(".db-size-cell").textContent()).toBe("1.5 KB");
    expect(await alps.locator(".origin-pill").textContent()).toBe("Extern");
    expect(await home.locator(".origin-pill").textContent()).toBe("AppData");
    expect(await home.locator(".db-path-cell").textContent()).toBe("Home.db");
    const usb = page.locator('tr[data-path="/mnt/usb/Verein.sqlite"]');
    expect(await usb.locator(".origin-pill").textContent()).toBe("Extern");
    expect(await usb.locator(".db-path-cell").textContent()).toBe("/mnt/usb/Verein.sqlite");
    const gone = page.locator('tr[data-path="/mnt/usb/Gone.db"]');
    expect(await gone.locator(".db-size-cell").textContent()).toBe("–");
    expect(await gone.locator(".db-status-cell").textContent()).toContain("Nicht gefunden");
    expect(await gone.locator(".db-actions-cell button").count()).toBe(1);
    expect(await page.locator(".count-pill").textContent()).toBe("4 Einträge");
    await gone.locator(".db-actions-cell button").click();
    await page.locator('tr[data-path="/mnt/usb/Gone.db"]').waitFor({ state: "detached" });
    await page.context().close();
  });

  it("without a database shows only the card and the list", async () => {
    const { page } = await start(withoutDatabase());
    await openDatabasesTab(page);
    expect(await page.locator(".db-active-none").textContent()).toBe("Keine Datenbank geöffnet");
    expect(await page.locator(".db-active-toolbar").count()).toBe(0);
    expect(await page.locator(".db-stats-card").count()).toBe(0);
    expect(await page.locator(".db-empty-list").textContent()).toBe(
      "Noch keine Datenbanken. Lege mit Neue Datenbank deine erste an.",
    );
    await page.context().close();
  });

  it.each([
    ["de", "Datenbank „Alps“ in „Berge“ umbenannt."],
    ["en", "Database “Alps” renamed to “Berge”."],
  ])("renames a database (%s)", async (language, success) => {
    const fixture = withDatabase({ settings: { language } });
    fixture.databases!.push({ path: `${DB_DIR}/trips/Dolomiten.db`, sizeBytes: 4096, caches: [] });
    const { page } = await start(fixture);
    await openDatabasesTab(page);
    await page.locator(`tr[data-path="${DB_DIR}/trips/Alps.db"] .db-actions-cell button`).nth(1).click();
    const input = page.locator("#rename-db-name-input");
    await input.waitFor();
    expect(await input.inputValue()).toBe("Alps");
    expect(await page.locator(".modal-path-preview").textContent()).toBe(`${DB_DIR}/trips/Alps.db`);
    await page.waitForFunction(() => {
      const el = document.activeElement as HTMLInputElement | null;
      return el?.id === "rename-db-name-input" && el.selectionStart === 0 && el.selectionEnd === 4;
    });
    await input.fill("Dolomiten");
    await input.press("Enter");
    await page
      .locator(".modal-error", { hasText: "Eine Datenbank mit dem Namen 'Dolomiten' existiert bereits." })
      .waitFor();
    await input.fill("Berge");
    await input.press("Enter");
    await page.locator(".toast-success", { hasText: success }).waitFor();
    await page.locator(`tr[data-path="${DB_DIR}/trips/Berge.db"]`).waitFor();
    await page.context().close();
  });

  it("backs up a database to the chosen file", async () => {
    const { page } = await start(withDatabase());
    await openDatabasesTab(page);
    await fake(page, (f) => f.saveResults.push("/home/geo/Sicherung.db"));
    await page.locator(`tr[data-path="${DB_DIR}/Home.db"] .db-actions-cell button`, { hasText: "Backup" }).click();
    await page.locator(".toast-success", { hasText: "Backup der Datenbank „Home“ gespeichert." }).waitFor();
    const dialog = await fake(page, (f) => f.dialogs.find((d) => d.kind === "save"));
    const today = new Date().toISOString().slice(0, 10);
    expect(dialog?.options).toEqual({
      title: "Datenbank-Backup speichern",
      defaultPath: `Home_backup_${today}.db`,
      filters: [{ name: "SQLite-Datenbank", extensions: ["db", "sqlite", "sqlite3"] }],
    });
    const backup = await fake(page, (f) => f.calls.find((c) => c.cmd === "backup_database")?.args);
    expect(backup).toEqual({ sourcePath: `${DB_DIR}/Home.db`, targetPath: "/home/geo/Sicherung.db" });
    await page.context().close();
  });

  it("a cancelled save dialog does nothing", async () => {
    const { page } = await start(withDatabase());
    await openDatabasesTab(page);
    await page.locator(".db-active-toolbar button", { hasText: "Backup" }).click();
    await page.waitForFunction(() => window.__FAKE__!.dialogs.length === 1);
    await settle(page);
    expect(await cmds(page)).not.toContain("backup_database");
    expect(await page.locator(".toast").count()).toBe(0);
    await page.context().close();
  });

  it.each([
    ["de", "Datenbank endgültig löschen", "Endgültig löschen", "Abbrechen", "Datenbank „Home“ gelöscht."],
    ["en", "Delete database permanently", "Delete permanently", "Cancel", "Database “Home” deleted."],
  ])("deletes the active database after asking (%s)", async (language, title, ok, cancel, success) => {
    const { page } = await start(withDatabase({ settings: { language } }));
    await openDatabasesTab(page);
    const del = page.locator(`tr[data-path="${DB_DIR}/Home.db"] .btn-danger`);
    await del.click();
    await page.waitForFunction(() => window.__FAKE__!.dialogs.length === 1);
    expect(await cmds(page)).not.toContain("delete_database");
    await fake(page, (f) => f.askResults.push(true));
    await del.click();
    await page.locator(".toast-success", { hasText: success }).waitFor();
    const ask = await fake(page, (f) => f.dialogs[1]);
    expect(ask.kind).toBe("ask");
    expect(ask.options).toEqual({ title, kind: "warning", okLabel: ok, cancelLabel: cancel });
    expect(ask.text).toContain("Home");
    expect(await page.locator(".db-active-none").count()).toBe(1);
    const calls = await cmds(page);
    expect(calls.filter((c) => c === "get_caches")).toHaveLength(1);
    await page.context().close();
  });

  it("a failing action shows the back end's text in the error toast and logs it", async () => {
    const { page } = await start(
      withDatabase({
        failures: {
          open_database:
            "SQLite-Datenbank '/mnt/usb/Verein.sqlite' konnte nicht geöffnet werden: file is not a database",
        },
      }),
    );
    await openDatabasesTab(page);
    await page.locator('tr[data-path="/mnt/usb/Verein.sqlite"] .btn-primary').click();
    await page.locator(".toast-error").waitFor();
    expect(await toastText(page)).toBe(
      "SQLite-Datenbank '/mnt/usb/Verein.sqlite' konnte nicht geöffnet werden: file is not a database",
    );
    expect(await fake(page, (f) => f.errorLog.map((e) => e.source))).toEqual(["ui.toast"]);
    await page.context().close();
  });
});
