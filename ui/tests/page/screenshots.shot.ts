// Screenshots of the main window in both themes, written when TREVANTO_SCREENSHOT_DIR is set.
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, it } from "vitest";
import type { Browser } from "playwright-core";
import { launchBrowser, openPage, startServer } from "./harness";
import { withDatabase } from "./fixtures";

const dir = process.env.TREVANTO_SCREENSHOT_DIR;

describe.runIf(dir)("screenshots", () => {
  let browser: Browser;
  let server: Awaited<ReturnType<typeof startServer>>;
  beforeAll(async () => {
    server = await startServer();
    browser = await launchBrowser();
    mkdirSync(dir!, { recursive: true });
  });
  afterAll(async () => {
    await browser?.close();
    await server?.close();
  });

  it.each(["dark", "light"])("%s theme", async (theme) => {
    const { page } = await openPage(browser, server.url, withDatabase({ settings: { theme, language: "de" } }));
    await page.locator(".db-switcher-name", { hasText: "Home" }).waitFor();
    await page.locator('.tab-btn[data-tab="databases"]').click();
    await page.locator(".stat-tile").first().waitFor();
    await page.screenshot({ path: join(dir!, `databases-${theme}.png`) });
    await page.locator(".db-switcher-btn").click();
    await page.screenshot({ path: join(dir!, `db-menu-${theme}.png`) });
    await page.locator(".db-menu .menu-item").first().click();
    await page.locator("#new-db-name-input").fill("Urlaub");
    await page.screenshot({ path: join(dir!, `create-${theme}.png`) });
    await page.context().close();
  });
});
