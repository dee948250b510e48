import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { fake, withPages } from "./harness";
import type { FakeFixture } from "../fake-bridge/fakeBridge";
import { withDatabase, withoutDatabase } from "./fixtures";

const pages = withPages();

async function start(fixture: FakeFixture) {
  const { page, problems } = await pages.open(fixture);
  await page.locator('[data-shell="main"]').waitFor();
  return { page, problems };
}

describe("progress dialog", () => {
  it("follows transfer-progress events while a transfer runs, and ignores them after it", async () => {
    const { page } = await start(withDatabase({ holds: ["import_gpx_files"] }));
    await page.locator(".db-switcher-name", { hasText: "Home" }).waitFor();
    await page.waitForFunction(() => window.__FAKE__!.listenerCount("trvn://drag-drop") > 0);
    await fake(page, (f) =>
      f.emit("transfer-progress", { kind: "import", stage: "parsing", current: 0, total: 0, label: "x" }),
    );
    await fake(page, (f) => f.emit("trvn://drag-drop", { paths: ["/home/geo/caches.gpx"] }));
    await page.locator(".transfer-progress .transfer-label", { hasText: "caches.gpx" }).waitFor();
    await fake(page, (f) =>
      f.emit("transfer-progress", {
        kind: "import",
        stage: "parsing",
        current: 0,
        total: 0,
        label: "caches.gpx",
        fileIndex: 1,
        fileTotal: 3,
      }),
    );
    await page.locator(".transfer-progress").waitFor();
    expect(await page.locator(".transfer-progress h2").textContent()).toBe("Import läuft…");
    expect(await page.locator(".progress-bar").getAttribute("class")).toContain("indeterminate");
    expect(await page.locator(".transfer-counter").count()).toBe(0);
    expect(await page.locator(".transfer-file-counter").textContent()).toBe("Datei 1 / 3");
    expect(await page.locator(".transfer-stage").textContent()).toBe("Auswerten");
    await fake(page, (f) =>
      f.emit("transfer-progress", {
        kind: "export",
        stage: "custom stage",
        current: 1234,
        total: 2000,
        label: "out.gpx",
        fileIndex: null,
        fileTotal: null,
      }),
    );
    await page.locator(".transfer-progress h2", { hasText: "Export läuft…" }).waitFor();
    expect(await page.locator(".transfer-counter").textContent()).toBe("1.234 / 2.000 (62%)");
    expect(await page.locator(".transfer-stage span").first().textContent()).toBe("custom stage");
    expect(await page.locator(".progress-bar").getAttribute("aria-valuenow")).toBe("1234");
    expect(await page.locator(".transfer-file-counter").count()).toBe(0);
    await fake(page, (f) => f.release("import_gpx_files"));
    await page.locator(".transfer-progress").waitFor({ state: "detached" });
    await fake(page, (f) =>
      f.emit("transfer-progress", { kind: "export", stage: "late", current: 1, total: 2, label: "y" }),
    );
    await page.locator(".import-summary-dialog").waitFor();
    expect(await page.locator(".transfer-progress").count()).toBe(0);
    await page.context().close();
  });
});

describe("drop overlay", () => {
  it("shows the target database while files are dragged over the window", async () => {
    const { page } = await start(withDatabase());
    await page.locator(".db-switcher-name", { hasText: "Home" }).waitFor();
    await page.waitForFunction(() => window.__FAKE__!.listenerCount("trvn://drag-enter") > 0);
    await fake(page, (f) => f.emit("trvn://drag-enter", { paths: [], position: { x: 10, y: 10 } }));
    await page.locator(".drag-drop-overlay").waitFor();
    expect(await page.locator(".drag-drop-card").getAttribute("class")).toBe("drag-drop-card");
    expect(await page.locator(".drag-drop-target").textContent()).toBe("Ziel: Home");
    await fake(page, (f) => f.emit("trvn://drag-leave", { paths: [], position: { x: 0, y: 0 } }));
    await page.locator(".drag-drop-overlay").waitFor({ state: "detached" });
    await fake(page, (f) => f.emit("trvn://drag-over", { paths: [], position: { x: 5, y: 5 } }));
    await page.locator(".drag-drop-overlay").waitFor();
    await fake(page, (f) => f.emit("trvn://drag-drop", { paths: ["/tmp/a.gpx"], position: { x: 5, y: 5 } }));
    await page.locator(".drag-drop-overlay").waitFor({ state: "detached" });
    await page.context().close();
  });

  it("marks the card disabled without an active database", async () => {
    const { page } = await start(withoutDatabase());
    await page.waitForFunction(() => window.__FAKE__!.listenerCount("trvn://drag-enter") > 0);
    await fake(page, (f) => f.emit("trvn://drag-enter", { paths: [], position: { x: 10, y: 10 } }));
    await page.locator(".drag-drop-card.disabled").waitFor();
    expect(await page.locator(".drag-drop-target").textContent()).toBe(
      "Keine Datenbank aktiv – bitte zuerst eine Datenbank anlegen oder öffnen.",
    );
    await page.context().close();
  });
});

describe("theme", () => {
  const bg = (page: Page) => page.evaluate(() => getComputedStyle(document.body).backgroundColor);

  it("applies the light and dark colour sets", async () => {
    const { page } = await pages.open(withDatabase({ settings: { theme: "light" } }));
    await page.waitForFunction(() => document.documentElement.getAttribute("data-theme") === "light");
    expect(await bg(page)).toBe("rgb(243, 246, 249)");
    expect(await page.evaluate(() => document.documentElement.style.colorScheme)).toBe("light");
    await page.context().close();
    const dark = await pages.open(withDatabase({ settings: { theme: "dark" } }), "/index.html", {
      colorScheme: "light",
    });
    await dark.page.waitForFunction(() => document.documentElement.getAttribute("data-theme") === "dark");
    expect(await bg(dark.page)).toBe("rgb(15, 20, 25)");
    await dark.page.context().close();
  });

  it("follows the desktop preference while the theme is system", async () => {
    const { page } = await pages.open(withDatabase({ settings: { theme: "system" } }), "/index.html", {
      colorScheme: "dark",
    });
    await page.locator(".db-switcher-name", { hasText: "Home" }).waitFor();
    expect(await page.evaluate(() => document.documentElement.getAttribute("data-theme"))).toBe("dark");
    await page.emulateMedia({ colorScheme: "light" });
    await page.waitForFunction(() => document.documentElement.getAttribute("data-theme") === "light");
    expect(await bg(page)).toBe("rgb(243, 246, 249)");
    await page.emulateMedia({ colorScheme: "dark" });
    await page.waitForFunction(() => document.documentElement.getAttribute("data-theme") === "dark");
    await page.context().close();
  });
});
