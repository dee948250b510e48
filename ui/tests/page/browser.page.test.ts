// The geocaching tab: the browser's chrome over the fake back end, its placement requests, the paused
// placeholder under a dialog, the quick add and a listing opened from the table.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Browser, Page } from "playwright-core";
import { launchBrowser, openPage, startServer } from "./harness";
import type { FakeControl } from "../fake-bridge/fakeBridge";
import { withDatabase } from "./fixtures";

let browser: Browser;
let server: Awaited<ReturnType<typeof startServer>>;

beforeAll(async () => {
  server = await startServer();
  browser = await launchBrowser();
});

afterAll(async () => {
  await browser?.close();
  await server?.close();
});

function fake<T>(page: Page, fn: (f: FakeControl) => T): Promise<T> {
  return page.evaluate(`(${fn.toString()})(window.__FAKE__)`) as Promise<T>;
}

const syncs = (page: Page) =>
  fake(page, (f) => f.calls.filter((c) => c.cmd === "gc_browser_sync").map((c) => c.args)) as Promise<
    { visible: boolean; topOffset: number }[]
  >;

async function start() {
  const { page, problems } = await openPage(browser, server.url, withDatabase());
  page.setDefaultTimeout(8000);
  await page.locator('[data-shell="main"]').waitFor();
  await page.locator("tbody tr[data-gc-code]").first().waitFor();
  return { page, problems };
}

describe("browser panel", () => {
  it("places the view at the chrome's bottom, hides it under a dialog and on leaving the tab", async () => {
    const { page, problems } = await start();
    await page.locator('[data-tab="geocaching"]').click();
    await page.locator(".browser-tab[data-tab-id]").first().waitFor();
    await expect.poll(async () => (await syncs(page)).length).toBeGreaterThan(0);
    const bottom = await page.evaluate(() =>
      Math.ceil(document.querySelector(".browser-chrome")!.getBoundingClientRect().bottom),
    );
    expect((await syncs(page)).at(-1)).toEqual({ visible: true, topOffset: bottom });

    // a burst of chrome changes inside one frame gives one request
    const before = (await syncs(page)).length;
    await page.evaluate(() => {
      const chrome = document.querySelector<HTMLElement>(".browser-chrome")!;
      for (let i = 1; i <= 5; i++) chrome.style.paddingBottom = `${i}px`;
    });
    await expect.poll(async () => (await syncs(page)).length).toBe(before + 1);
    await page.waitForTimeout(100);
    expect((await syncs(page)).length).toBe(before + 1);

    await page
      .locator('[data-shell="main"] button[title="Einstellungen"], button[aria-label="Einstellungen"]')
      .first()
      .click();
    await page.locator("[data-placeholder='paused']").waitFor();
    await expect.poll(async () => (await syncs(page)).at(-1)?.visible).toBe(false);

    await page.keyboard.press("Escape");
    await expect.poll(async () => (await syncs(page)).at(-1)?.visible).toBe(true);

    await page.evaluate(() => {
      (window as unknown as { __resized: number }).__resized = 0;
      window.addEventListener("resize", () => (window as unknown as { __resized: number }).__resized++);
    });
    await page.locator('[data-tab="caches"]').click();
    await expect.poll(async () => (await syncs(page)).at(-1)).toEqual({ visible: false, topOffset: 116 });
    await expect.poll(() => page.evaluate(() => (window as unknown as { __resized: number }).__resized)).toBe(1);
    expect(problems).toEqual([]);
  });

  it("opens a listing from the table in the internal browser and adds the cache without a question", async () => {
    const { page } = await start();
    await page.evaluate(() => {
      const fake = (window as unknown as { __FAKE__: FakeControl }).__FAKE__;
      fake.emit("gc-browser-tabs-changed", { tabs: [], activeTabId: null });
    });
    await fake(page, (f) => {
      void window.__TRVN__!.invoke("gc_browser_open_url", { url: "https://www.geocaching.com/geocache/GC12ABC" });
      return f.calls.length;
    });
    await page.locator('[data-tab="geocaching"]').click();
    await page.locator(".browser-tab.active", { hasText: "GC12ABC" }).waitFor();
    await page.locator(".browser-quick-add").click();
    await page.locator("[data-pill='success']").waitFor();
    expect(await page.locator("[data-pill='success']").textContent()).toMatch(
      /^GC12ABC (zu|in) „Home“ (hinzugefügt|aktualisiert)$/,
    );
    const cleaned = await fake(page, (f) =>
      f.calls.filter((c) => c.cmd === "cleanup_browser_download").map((c) => c.args.path),
    );
    expect(cleaned).toEqual(["/downloads/gc12abc.gpx"]);
    const dialogs = await fake(page, (f) => f.dialogs.filter((d) => d.kind === "ask").length);
    expect(dialogs).toBe(0);
  });
});
