import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { withPages } from "./harness";
import type { FakeFixture } from "../fake-bridge/fakeBridge";
import { DB_DIR, withDatabase, withoutDatabase } from "./fixtures";

const pages = withPages();

// The visible buttons that look like a bare button of this document: the browser's grey box.
function unstyledButtons(page: Page): Promise<string[]> {
  return page.evaluate(() => {
    const probe = document.createElement("button");
    probe.textContent = "probe";
    document.body.appendChild(probe);
    const look = (b: Element) => {
      const s = getComputedStyle(b);
      return `${s.backgroundColor}|${s.borderTopStyle}|${s.borderTopColor}`;
    };
    const bare = look(probe);
    probe.remove();
    return [...document.querySelectorAll("button")]
      .filter((b) => b.getClientRects().length > 0 && look(b) === bare)
      .map((b) => `${b.className || "(no class)"}: ${(b.textContent ?? "").trim() || b.getAttribute("title")}`);
  });
}

type View = [string, (theme: string) => FakeFixture, (page: Page) => Promise<void>];

const views: View[] = [
  [
    "no database",
    (theme) => withoutDatabase({ settings: { language: "de", theme } }),
    async (page) => page.locator('[data-empty="no-db"]').waitFor(),
  ],
  [
    "empty database",
    (theme) => withDatabase({ settings: { language: "de", theme }, activePath: `${DB_DIR}/trips/Alps.db` }),
    async (page) => page.locator('[data-empty="empty-db"]').waitFor(),
  ],
  [
    "caches with the drawer",
    (theme) => withDatabase({ settings: { language: "de", theme } }),
    async (page) => {
      await page.locator('tr[data-gc-code="GC1A2B3"] td[data-col="name"]').click();
      await page.locator(".detail-drawer").getByText("Persönliche Notiz hinzufügen…").click();
      await page.locator(".detail-drawer textarea").waitFor();
    },
  ],
  [
    "databases",
    (theme) => withDatabase({ settings: { language: "de", theme } }),
    async (page) => {
      await page.locator('.tab-btn[data-tab="databases"]').click();
      await page.locator(".databases-view").waitFor();
    },
  ],
];

describe("buttons use the theme's classes", () => {
  for (const theme of ["dark", "light"])
    it.each(views)(`%s (${theme})`, async (_name, fixture, show) => {
      const { page, problems } = await pages.open(fixture(theme));
      await page.locator('[data-shell="main"]').waitFor();
      await show(page);
      expect(await page.evaluate(() => document.documentElement.dataset.theme)).toBe(theme);
      await page.screenshot({ fullPage: true });
      expect(await unstyledButtons(page)).toEqual([]);
      expect(problems).toEqual([]);
      await page.context().close();
    });
});
