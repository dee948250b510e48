// Screenshots of the main window in both themes, written when TREVANTO_SCREENSHOT_DIR is set.
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { beforeAll, describe, it } from "vitest";
import { withPages } from "./harness";
import { tileStorage } from "./mapSupport";
import { withDatabase } from "./fixtures";

const dir = process.env.TREVANTO_SCREENSHOT_DIR;

describe.runIf(dir)("screenshots", () => {
  const pages = withPages({ tiles: true });
  beforeAll(() => {
    mkdirSync(dir!, { recursive: true });
  });

  it.each(["dark", "light"])("%s theme", async (theme) => {
    const { page } = await pages.open(withDatabase({ settings: { theme, language: "de" } }));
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

  it.each(["dark", "light"])("dialogs and menus, %s theme", async (theme) => {
    const { page } = await pages.open(withDatabase({ settings: { theme, language: "de" } }));
    await page.locator("tr[data-gc-code]").first().waitFor();
    const shot = (name: string) => page.screenshot({ path: join(dir!, `${name}-${theme}.png`) });
    await page.locator(".export-btn").click();
    await page.locator(".export-menu .menu-item").first().click();
    await page.locator(".gpx-export-dialog").waitFor();
    await shot("gpx-export");
    await page.keyboard.press("Escape");
    await page.locator('[data-action="open-filter"]').click();
    await page.locator(".filter-dialog").waitFor();
    await shot("filter");
    await page.keyboard.press("Escape");
    await page.locator('[data-action="tools-menu"]').click();
    await shot("tools-menu");
    await page.locator('[data-action="mystery"]').click();
    await page.locator(".mystery-dialog").waitFor();
    await shot("mystery");
    await page.keyboard.press("Escape");
    await page.locator("tr[data-gc-code] input[type=checkbox]").first().check();
    const row = (await page.locator("tr[data-gc-code]").nth(1).boundingBox())!;
    await page.mouse.click(1000, row.y + row.height / 2, { button: "right" });
    await page.locator(".cache-context-menu").waitFor();
    await shot("row-menu");
    await page.keyboard.press("Escape");
    await page.locator('[data-action="create-cache"]').click();
    await page.locator(".cache-edit-dialog").waitFor();
    await shot("cache-edit");
    await page.keyboard.press("Escape");
    await page.locator('button[title="Einstellungen"]').click();
    await page.locator(".settings-dialog").waitFor();
    await shot("settings");
    await page.context().close();
  });

  it.each(["dark", "light"])("the map without tiles and with an area filter, %s theme", async (theme) => {
    pages.tiles.failing = true;
    try {
      const { page } = await pages.open(withDatabase({ settings: { theme, language: "de" } }), "/index.html", {
        localStorage: tileStorage(pages.tiles),
      });
      await page.locator("tr[data-gc-code]").first().waitFor();
      await page.locator("#cache-search-input").fill("a");
      await page.locator('[data-tab="map"]').click();
      await page.locator('[data-map="tiles-failing"]').waitFor();
      await page.locator('[data-action="map-proximity"]').click();
      await page.screenshot({ path: join(dir!, `map-offline-${theme}.png`) });
      await page.context().close();
    } finally {
      pages.tiles.failing = false;
    }
  });
});
