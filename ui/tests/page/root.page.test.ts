import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Browser, Page } from "playwright-core";
import { launchBrowser, openPage, startServer } from "./harness";
import type { FakeControl } from "../fake-bridge/fakeBridge";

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

const fake = <T>(page: Page, fn: (f: FakeControl) => T) =>
  page.evaluate(`(${fn.toString()})(window.__FAKE__)`) as Promise<T>;

describe("page root", () => {
  it.each([
    ["/index.html", "main"],
    ["/", "main"],
    ["/index.html?detached=map", "detached-map"],
    ["/index.html?detached=", "main"],
    ["/index.html?detached=other", "main"],
    ["/some/unknown/path", "main"],
  ])("%s renders the %s shell", async (path, shell) => {
    const { page, problems } = await openPage(browser, server.url, {}, path);
    await page.locator(`[data-shell="${shell}"]`).waitFor();
    expect(await page.title()).toBe("Trevanto");
    expect(await fake(page, (f) => f.ready)).toBe(true);
    expect(problems).toEqual([]);
    await page.context().close();
  });
});

describe("error reporting", () => {
  it("reports uncaught errors, rejections and console errors to log_frontend_error", async () => {
    const { page } = await openPage(browser, server.url, {});
    await page.locator('[data-shell="main"]').waitFor();
    await page.evaluate(() => {
      setTimeout(() => {
        throw new Error("thrown later");
      }, 0);
      void Promise.reject(new Error("rejected"));
      console.error("visible", new Error("inner"));
      console.error("");
    });
    await page.waitForFunction(() => (window.__FAKE__?.errorLog.length ?? 0) >= 3);
    const log = await fake(page, (f) => f.errorLog);
    const bySource = Object.fromEntries(log.map((e) => [e.source, e]));
    expect(bySource["window.error"]?.message).toBe("thrown later");
    // an evaluated script names no file, so no location line
    expect(bySource["window.error"]?.details).toMatch(/^Error: thrown later\n/);
    expect(bySource["window.unhandledrejection"]?.message).toBe("rejected");
    expect(bySource["console.error"]?.message).toBe("visible inner");
    expect(bySource["console.error"]?.details).toContain("inner");
    expect(log).toHaveLength(3);
    await page.context().close();
  });

  it("an error toast leaves one ui.toast entry", async () => {
    const { page } = await openPage(browser, server.url, { failures: { get_db_status: "Datenbank-Sperre fehlgeschlagen" } });
    await page.locator(".toast-error").waitFor();
    expect(await page.locator(".toast-error .toast-text").textContent()).toBe("Datenbank-Sperre fehlgeschlagen");
    const log = await fake(page, (f) => f.errorLog);
    expect(log).toEqual([{ source: "ui.toast", message: "Datenbank-Sperre fehlgeschlagen", details: null }]);
    await page.context().close();
  });
});
