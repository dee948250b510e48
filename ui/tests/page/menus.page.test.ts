// Every popup menu of the page takes the keys of a desktop menu: the first entry has the focus once it is
// open, Up and Down go round the entries, Home and End reach the ends, Escape closes it and gives the
// focus back to its button, Enter and Space press the focused entry.
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { withPages } from "./harness";
import { withDatabase } from "./fixtures";

const pages = withPages();

async function start() {
  const fx = withDatabase({ settings: { language: "en", theme: "dark", checkForUpdates: false } });
  const { page, problems } = await pages.open(fx);
  await page.locator("tbody tr[data-gc-code]").first().waitFor();
  return { page, problems };
}

// The focused element: the text of a menu entry, else its start.
const focused = (page: Page) =>
  page.evaluate(() => {
    const a = document.activeElement as HTMLElement | null;
    if (!a || a === document.body) return "body";
    return a.closest('[role="menu"]') ? `entry:${a.textContent?.trim()}` : a.outerHTML.slice(0, 80);
  });

// The enabled entries of the open menu, in order.
const enabledEntries = (page: Page, menu: string) =>
  page.evaluate(
    (css) =>
      [...document.querySelectorAll<HTMLButtonElement>(`${css} [role="menuitem"]`)]
        .filter((b) => !b.disabled)
        .map((b) => `entry:${b.textContent?.trim()}`),
    menu,
  );

// Each menu: how it opens, its element, and the control the focus goes back to.
const MENUS: { name: string; menu: string; open: (page: Page) => Promise<void>; opener: string | null }[] = [
  {
    name: "database",
    menu: ".db-menu",
    open: (p) => p.locator(".db-switcher-btn").click(),
    opener: ".db-switcher-btn",
  },
  { name: "import", menu: ".import-menu", open: (p) => p.locator(".import-btn").click(), opener: ".import-btn" },
  { name: "export", menu: ".export-menu", open: (p) => p.locator(".export-btn").click(), opener: ".export-btn" },
  {
    name: "actions",
    menu: '[data-menu="actions"]',
    open: (p) => p.locator('[data-action="actions-menu"]').click(),
    opener: '[data-action="actions-menu"]',
  },
  {
    name: "tools",
    menu: '[data-menu="tools"]',
    open: (p) => p.locator('[data-action="tools-menu"]').click(),
    opener: '[data-action="tools-menu"]',
  },
  {
    name: "row",
    menu: ".cache-context-menu",
    open: (p) => p.locator("tbody tr[data-gc-code] td[data-col]").first().click({ button: "right" }),
    opener: null,
  },
  {
    name: "map area",
    menu: '[data-map="area-menu"]',
    open: async (p) => {
      await p.locator('[data-tab="map"]').click();
      await p.locator('[data-action="map-area-menu"]').click();
    },
    opener: '[data-action="map-area-menu"]',
  },
];

describe("menu keys", () => {
  it.each(MENUS)("$name menu: arrows, Home, End and Escape", async ({ menu, open, opener }) => {
    const { page, problems } = await start();
    await open(page);
    await page.locator(menu).waitFor();
    const entries = await enabledEntries(page, menu);
    expect(entries.length).toBeGreaterThan(1);
    await expect.poll(() => focused(page)).toBe(entries[0]);
    await page.keyboard.press("ArrowDown");
    expect(await focused(page)).toBe(entries[1]);
    await page.keyboard.press("End");
    expect(await focused(page)).toBe(entries.at(-1));
    await page.keyboard.press("ArrowDown");
    expect(await focused(page)).toBe(entries[0]);
    await page.keyboard.press("ArrowUp");
    expect(await focused(page)).toBe(entries.at(-1));
    await page.keyboard.press("Home");
    expect(await focused(page)).toBe(entries[0]);
    await page.keyboard.press("Escape");
    await page.locator(menu).waitFor({ state: "detached" });
    if (opener)
      expect(await page.evaluate((css) => document.activeElement === document.querySelector(css), opener)).toBe(true);
    expect(problems).toEqual([]);
    await page.close();
  });

  it.each(["Enter", " "])("%j presses the focused entry", async (key) => {
    const { page, problems } = await start();
    await page.locator('[data-action="tools-menu"]').click();
    await page.locator('[data-menu="tools"]').waitFor();
    await page.keyboard.press("End");
    expect(await focused(page)).toBe("entry:Tour & route planner...");
    await page.keyboard.press(key);
    await page.locator(".tour-dialog").waitFor();
    await page.locator('[data-menu="tools"]').waitFor({ state: "detached" });
    expect(problems).toEqual([]);
    await page.close();
  });
});
