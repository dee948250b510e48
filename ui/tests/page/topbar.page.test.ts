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

describe("start-up", () => {
  it("without a database calls get_db_status only and shows no database", async () => {
    const { page, problems } = await start(withoutDatabase());
    await page.locator(".db-switcher-name", { hasText: "Keine DB gewählt" }).waitFor();
    await page.waitForFunction(() => window.__FAKE__!.calls.some((c) => c.cmd === "is_detached_map_open"));
    const calls = await cmds(page);
    expect(calls).toContain("get_db_status");
    expect(calls).not.toContain("get_caches");
    expect(calls).not.toContain("match_description_rules");
    expect(calls.indexOf("get_app_settings")).toBeLessThan(calls.indexOf("get_saved_filters"));
    expect(calls.indexOf("get_saved_filters")).toBeLessThan(calls.indexOf("get_db_status"));
    expect(await page.locator(".export-btn").isDisabled()).toBe(true);
    expect(await page.locator(".export-btn").getAttribute("title")).toBe(
      "Keine Caches zum Exportieren (Datenbank öffnen oder Filter ändern)",
    );
    await page.locator(".import-btn").click();
    const items = page.locator(".import-menu .menu-item");
    expect(await items.count()).toBe(5);
    for (let i = 0; i < 4; i++) expect(await items.nth(i).isDisabled()).toBe(true);
    expect(await items.nth(4).isDisabled()).toBe(false);
    expect(problems).toEqual([]);
    await page.context().close();
  });

  it("with a database loads the list and shows its name and count", async () => {
    const { page } = await start(withDatabase());
    await page.locator(".db-switcher-name", { hasText: "Home" }).waitFor();
    await page.locator('.tab-btn[data-tab="caches"] .tab-count', { hasText: "5" }).waitFor();
    expect(await cmds(page)).toContain("get_caches");
    expect(await page.locator(".db-switcher-btn").getAttribute("title")).toBe(`${DB_DIR}/Home.db`);
    await page.context().close();
  });

  it("uses the back end's language over the mirror", async () => {
    const { page } = await pages.open(withDatabase({ settings: { language: "en" } }), "/index.html", {
      localStorage: { "trevanto-settings": JSON.stringify({ language: "de" }) },
    });
    await page.locator('.tab-btn[data-tab="databases"]', { hasText: "Databases" }).waitFor();
    expect(await page.evaluate(() => document.documentElement.lang)).toBe("en");
    expect(JSON.parse((await page.evaluate(() => localStorage.getItem("trevanto-settings")))!).language).toBe("en");
    await page.context().close();
  });
});

describe("database menu", () => {
  it("lists recent databases, marks the active one and disables missing ones", async () => {
    const { page } = await start(withDatabase());
    await page.locator(".db-switcher-name", { hasText: "Home" }).waitFor();
    await page.locator(".db-switcher-btn").click();
    const entries = page.locator(".db-menu .recent-db");
    expect(await entries.count()).toBe(4);
    expect(await entries.allTextContents()).toEqual([
      `Home${DB_DIR}/Home.db`,
      "Verein/mnt/usb/Verein.sqlite",
      "Gone/mnt/usb/Gone.db",
      `Alps${DB_DIR}/trips/Alps.db`,
    ]);
    expect(await entries.nth(0).getAttribute("class")).toContain("active");
    const gone = page.locator(".db-menu .recent-db", { hasText: "Gone" });
    expect(await gone.isDisabled()).toBe(true);
    await page.locator(".db-menu .recent-db", { hasText: "Verein" }).click();
    await page.locator(".toast-success", { hasText: "Datenbank „Verein“ aktiviert (2 Caches)." }).waitFor();
    expect(await page.locator(".db-menu").count()).toBe(0);
    await page.context().close();
  });

  it("closes when the mouse is pressed outside", async () => {
    const { page } = await start(withDatabase());
    await page.locator(".db-switcher-btn").click();
    await page.locator(".db-menu").waitFor();
    await page.mouse.click(400, 400);
    expect(await page.locator(".db-menu").count()).toBe(0);
    await page.context().close();
  });
});

describe("create database", () => {
  it.each([
    [
      "de",
      "Neue Datenbank anlegen",
      "Bitte einen Namen für die Datenbank eingeben.",
      "Datenbank „Urlaub“ in AppData angelegt und aktiviert.",
    ],
    [
      "en",
      "Create new database",
      "Please enter a name for the database.",
      "Database “Urlaub” created in AppData and activated.",
    ],
  ])(
    "in %s: validates, shows back-end errors in the dialog and activates the new database",
    async (language, title, emptyError, success) => {
      const { page } = await start(withoutDatabase({ settings: { language } }));
      await page.locator(".db-switcher-btn").click();
      await page.locator(".db-menu .menu-item").first().click();
      const input = page.locator("#new-db-name-input");
      await input.waitFor();
      expect(await page.locator(".name-dialog h2").textContent()).toBe(title);
      await page.waitForFunction(() => document.activeElement?.id === "new-db-name-input");
      expect(await page.locator(".modal-path-preview").textContent()).toBe(`${DB_DIR}/name.db`);
      await input.fill("   ");
      await input.press("Enter");
      expect(await page.locator(".modal-error").textContent()).toBe(emptyError);
      expect(await cmds(page)).not.toContain("create_database");
      await input.fill("Ur/laub");
      expect(await page.locator(".modal-error").count()).toBe(0);
      await input.press("Enter");
      await page.locator(".modal-error", { hasText: "Der Datenbankname enthält ungültige Zeichen" }).waitFor();
      expect(await page.locator(".modal-error").textContent()).toBe(
        'Der Datenbankname enthält ungültige Zeichen (\\ / : * ? " < > |).',
      );
      await input.fill(" Urlaub ");
      expect(await page.locator(".modal-path-preview").textContent()).toBe(`${DB_DIR}/Urlaub.db`);
      await page.locator(".name-dialog button[type=submit]").click();
      await page.locator(".toast-success", { hasText: success }).waitFor();
      expect(await page.locator(".name-dialog").count()).toBe(0);
      expect(await page.locator(".db-switcher-name").textContent()).toBe("Urlaub");
      const calls = await fake(page, (f) => f.calls.filter((c) => c.cmd === "create_database").map((c) => c.args));
      expect(calls).toEqual([{ name: "Ur/laub" }, { name: "Urlaub" }]);
      expect(await cmds(page)).toContain("get_caches");
      await page.context().close();
    },
  );

  it("closes on Escape and on a press on the backdrop", async () => {
    const { page } = await start(withoutDatabase());
    await page.locator(".db-switcher-btn").click();
    await page.locator(".db-menu .menu-item").first().click();
    await page.locator("#new-db-name-input").press("Escape");
    expect(await page.locator(".name-dialog").count()).toBe(0);
    await page.locator(".db-switcher-btn").click();
    await page.locator(".db-menu .menu-item").first().click();
    await page.locator(".modal-backdrop").click({ position: { x: 5, y: 5 } });
    expect(await page.locator(".name-dialog").count()).toBe(0);
    await page.context().close();
  });
});

describe("overflow menu", () => {
  const inlineTrailing = (page: Page) =>
    page.evaluate(() =>
      ["Einstellungen", "Hilfe", "Über Trevanto"].filter((title) => {
        const b = document.querySelector(`.top-bar .top-trailing button[title="${title}"]`);
        return b !== null && b.getClientRects().length > 0;
      }),
    );

  it("takes settings, help and about at 800 px and gives them back in a wide window", async () => {
    const { page, problems } = await start(withDatabase());
    const more = page.locator('.top-bar button[aria-label="Weitere Aktionen"]');
    expect(await inlineTrailing(page)).toEqual(["Einstellungen", "Hilfe", "Über Trevanto"]);
    expect(await more.count()).toBe(0);

    await page.setViewportSize({ width: 800, height: 700 });
    await more.waitFor();
    expect(await inlineTrailing(page)).toEqual([]);
    expect(await more.getAttribute("aria-haspopup")).toBe("menu");
    expect(await more.getAttribute("aria-expanded")).toBe("false");
    // Every button of the bar stays inside the window.
    const outside = await page.evaluate(() =>
      [...document.querySelectorAll(".top-bar button")]
        .filter((b) => b.getClientRects().length > 0)
        .filter((b) => b.getBoundingClientRect().left < 0 || b.getBoundingClientRect().right > window.innerWidth)
        .map((b) => b.getAttribute("title") ?? b.textContent),
    );
    expect(outside).toEqual([]);

    await more.click();
    expect(await more.getAttribute("aria-expanded")).toBe("true");
    const items = page.locator('.more-menu[role="menu"] [role="menuitem"]');
    expect(await items.allTextContents()).toEqual(["Einstellungen", "Hilfe", "Über Trevanto"]);
    // Focus is on the first entry; arrows move it, Escape closes and gives it back to the button.
    expect(await page.evaluate(() => document.activeElement?.textContent)).toBe("Einstellungen");
    await page.keyboard.press("ArrowUp");
    expect(await page.evaluate(() => document.activeElement?.textContent)).toBe("Über Trevanto");
    await page.keyboard.press("Escape");
    expect(await items.count()).toBe(0);
    expect(await page.evaluate(() => document.activeElement?.getAttribute("aria-label"))).toBe("Weitere Aktionen");

    await more.click();
    await items.filter({ hasText: "Über Trevanto" }).click();
    await page.locator(".about-dialog").waitFor();
    expect(await items.count()).toBe(0);
    await page.keyboard.press("Escape");

    await page.setViewportSize({ width: 1400, height: 700 });
    await page.waitForFunction(() => document.querySelector(".top-bar .top-trailing") !== null);
    expect(await inlineTrailing(page)).toEqual(["Einstellungen", "Hilfe", "Über Trevanto"]);
    expect(await more.count()).toBe(0);
    expect(problems).toEqual([]);
    await page.context().close();
  });
});

describe("keyboard", () => {
  it("Ctrl+F switches to the caches tab, except on the macros tab", async () => {
    const { page } = await start(withDatabase());
    await page.locator('.tab-btn[data-tab="databases"]').click();
    await page.locator('.tab-btn.active[data-tab="databases"]').waitFor();
    await page.keyboard.press("Control+f");
    await page.locator('.tab-btn.active[data-tab="caches"]').waitFor();
    await page.locator('.tab-btn[data-tab="macros"]').click();
    await page.keyboard.press("Control+f");
    await settle(page);
    expect(await page.locator(".tab-btn.active").getAttribute("data-tab")).toBe("macros");
    const prevented = await page.evaluate(() => {
      const e = new KeyboardEvent("keydown", { key: "F5", cancelable: true });
      window.dispatchEvent(e);
      return e.defaultPrevented;
    });
    expect(prevented).toBe(true);
    await page.context().close();
  });
});
