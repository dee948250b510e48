import { describe, expect, it } from "vitest";
import { fake, withPages } from "./harness";
import type { DbStatus } from "../../src/lib/types";

const pages = withPages();

describe("page root", () => {
  it.each([
    ["/index.html", "main"],
    ["/", "main"],
    ["/index.html?detached=map", "detached-map"],
    ["/index.html?detached=", "main"],
    ["/index.html?detached=other", "main"],
    ["/some/unknown/path", "main"],
  ])("%s renders the %s shell", async (path, shell) => {
    const { page, problems } = await pages.open({}, path);
    await page.locator(`[data-shell="${shell}"]`).waitFor();
    expect(await page.title()).toBe("Trevanto");
    expect(await fake(page, (f) => f.ready)).toBe(true);
    expect(problems).toEqual([]);
    await page.context().close();
  });
});

describe("error reporting", () => {
  it("reports uncaught errors, rejections and console errors to log_frontend_error", async () => {
    const { page } = await pages.open({});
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
    const { page } = await pages.open({
      failures: { get_db_status: "Datenbank-Sperre fehlgeschlagen" },
    });
    await page.locator(".toast-error").waitFor();
    expect(await page.locator(".toast-error .toast-text").textContent()).toBe("Datenbank-Sperre fehlgeschlagen");
    const log = await fake(page, (f) => f.errorLog);
    expect(log).toEqual([{ source: "ui.toast", message: "Datenbank-Sperre fehlgeschlagen", details: null }]);
    await page.context().close();
  });
});

describe("render errors", () => {
  it("show the recovery card, are reported once and reload restarts the page", async () => {
    // an object where a text belongs cannot be rendered
    const broken = {
      databasesDir: "/x",
      activePath: "/x/a.db",
      activeName: { bad: 1 },
      cacheCount: 0,
      recentDatabases: [],
    } as unknown as DbStatus;
    const { page } = await pages.open({ answers: { get_db_status: broken } });
    await page.locator(".error-recovery").waitFor();
    expect(await page.locator(".error-recovery h1").textContent()).toBe("Unerwarteter Fehler / Unexpected Error");
    expect(await page.locator(".error-recovery button").textContent()).toBe("Neu laden / Reload");
    expect(await page.locator(".error-recovery-hint").textContent()).toBe(
      "Der Fehler wurde automatisch im Fehlerprotokoll (error.log im AppData-Ordner) gespeichert.",
    );
    await page.waitForFunction(() => window.__FAKE__!.errorLog.some((e) => e.source === "react.error_boundary"));
    const entry = await fake(page, (f) => f.errorLog.find((e) => e.source === "react.error_boundary"));
    expect(entry?.details).toContain("Component Stack:");
    await page.locator(".error-recovery button").click();
    await page.waitForFunction(
      () => window.__FAKE__!.calls.length > 0 && document.querySelector(".error-recovery") !== null,
    );
    expect(await fake(page, (f) => f.calls.filter((c) => c.cmd === "get_db_status").length)).toBe(1);
    await page.context().close();
  });
});

describe("update check", () => {
  it.each([
    [{ checkForUpdates: false }, { checkForUpdates: true }, false],
    [{ checkForUpdates: true }, { checkForUpdates: false }, true],
  ])("back end %j, mirror %j: checks %s", async (backend, mirror, checks) => {
    const { page } = await pages.open({ settings: backend }, "/index.html", {
      localStorage: { "trevanto-settings": JSON.stringify(mirror) },
    });
    const checked = async () => (await fake(page, (f) => f.calls.map((c) => c.cmd))).includes("check_for_updates");
    if (checks) await expect.poll(checked).toBe(true);
    else {
      // A check would follow the settings' answer at once, before a later script of the test runs.
      await page.waitForFunction(() => window.__FAKE__!.answered.includes("get_app_settings"));
      expect(await checked()).toBe(false);
    }
    await page.context().close();
  });

  it("with the back end unreachable the mirror decides", async () => {
    const { page } = await pages.open({ failures: { get_app_settings: "offline" } }, "/index.html", {
      localStorage: { "trevanto-settings": JSON.stringify({ checkForUpdates: false, language: "en" }) },
    });
    await page.locator('.tab-btn[data-tab="databases"]', { hasText: "Databases" }).waitFor();
    await page.waitForFunction(() => window.__FAKE__!.answered.includes("get_app_settings"));
    expect((await fake(page, (f) => f.calls.map((c) => c.cmd))).includes("check_for_updates")).toBe(false);
    await page.context().close();
  });
});
