// The geocaching tab: the browser's chrome over the fake back end, its placement requests, the paused
// placeholder under a dialog, the quick add and a listing opened from the table.
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { fake, settle, withPages } from "./harness";
import type { FakeControl, FakeFixture } from "../fake-bridge/fakeBridge";
import { withDatabase } from "./fixtures";

const pages = withPages();

const syncs = (page: Page) =>
  fake(page, (f) => f.calls.filter((c) => c.cmd === "gc_browser_sync").map((c) => c.args)) as Promise<
    { visible: boolean; topOffset: number }[]
  >;

async function start(extra: Partial<FakeFixture> = {}) {
  const { page, problems } = await pages.open(withDatabase(extra));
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
    await settle(page);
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
  // The native boxes are recorded among the commands, so that their order shows.
  const recordBoxes = (page: Page) =>
    fake(page, (f) => {
      const bridge = window.__TRVN__ as unknown as Record<string, (text: string, o: unknown) => Promise<boolean>>;
      for (const name of ["ask", "confirm"]) {
        const original = bridge[name]!.bind(bridge);
        bridge[name] = (text, o) => {
          f.calls.push({ cmd: "<box>", args: { text } });
          return original(text, o);
        };
      }
    });
  const sequence = (page: Page, cmds: string[]) =>
    fake(page, (f) => f.calls).then((list) =>
      list
        .filter((c) => cmds.includes(c.cmd))
        .map((c) => (c.cmd === "<box>" ? "box" : `${c.cmd} ${String(c.args.path ?? (c.args.paths as string[])?.[0])}`)),
    );
  const download = (name: string) => ({
    paths: [`/downloads/${name}`],
    gpxNames: [name],
    fileName: name,
    fromZip: false,
    cleanupPath: `/downloads/${name}`,
    autoImport: false,
    pageFavoritePoints: null,
    pageFavoriteGcCode: null,
    url: "",
  });

  it("takes two downloads one after the other; declined boxes still clean up", async () => {
    const { page, problems } = await start({ delays: { import_gpx_files: 300 } });
    await recordBoxes(page);
    await page.evaluate(
      ([a, b]) => {
        const f = window.__FAKE__!;
        f.askResults.push(true, true, false);
        f.emit("gc-browser-gpx-downloaded", a);
        f.emit("gc-browser-gpx-downloaded", b);
        f.emit("gc-browser-csv-downloaded", {
          path: "/downloads/x_export.php.csv",
          fileName: "export.php",
          cleanupPath: "/downloads/x_export.php.csv",
          url: "http://project-gc.com/Tools/Export.php?format=CSV",
        });
      },
      [download("a.gpx"), download("b.gpx")],
    );
    const cmds = ["<box>", "import_gpx_files", "cleanup_browser_download", "import_project_gc_csv"];
    await expect.poll(async () => (await sequence(page, cmds)).length).toBe(8);
    expect(await sequence(page, cmds)).toEqual([
      "box",
      "import_gpx_files /downloads/a.gpx",
      "cleanup_browser_download /downloads/a.gpx",
      "box",
      "import_gpx_files /downloads/b.gpx",
      "cleanup_browser_download /downloads/b.gpx",
      "box",
      "cleanup_browser_download /downloads/x_export.php.csv",
    ]);
    const texts = await fake(page, (f) =>
      f.dialogs.filter((d) => d.kind === "ask" || d.kind === "confirm").map((d) => d.text),
    );
    expect(texts[0]).toBe(
      "Die GPX-Datei „a.gpx“ wurde heruntergeladen.\n\nMöchtest du sie jetzt in die aktuelle Datenbank „Home“ importieren?",
    );
    expect(texts[2]).toMatch(/^Die CSV-Datei „export\.php“ wurde heruntergeladen\.\n\n/);
    expect(problems).toEqual([]);
  });
  it("asks before a list quick add: declined nothing is sent, accepted the list is imported", async () => {
    const { page } = await start({ importFiles: { "/downloads/list.gpx": [{ gcCode: "GCL1" }, { gcCode: "GCL2" }] } });
    await page.locator('[data-tab="geocaching"]').click();
    await page.locator(".browser-tab[data-tab-id]").first().waitFor();
    await fake(page, (f) => {
      f.askResults.push(false, true);
      void window.__TRVN__!.invoke("gc_browser_open_url", { url: "https://www.geocaching.com/plan/lists/BM1" });
    });
    const quickAdd = page.locator(".browser-quick-add");
    await expect.poll(() => quickAdd.isEnabled()).toBe(true);
    expect(await page.locator(".browser-quick-add-wrap").getAttribute("title")).toBe(
      "Geöffnete Liste als GPX in „Home“ importieren (nach Rückfrage)",
    );
    const listCalls = () => fake(page, (f) => f.calls.filter((c) => c.cmd === "gc_browser_quick_add_list").length);
    await quickAdd.click();
    await expect.poll(() => fake(page, (f) => f.askResults.length)).toBe(1);
    await settle(page);
    expect(await listCalls()).toBe(0);
    await quickAdd.click();
    await expect.poll(listCalls).toBe(1);
    await expect
      .poll(() => page.locator("[data-pill='success']").textContent())
      .toBe("Liste in „Home“ importiert (2 neu, 0 akt.)");
    const asked = await fake(page, (f) =>
      f.dialogs.filter((d) => d.kind === "ask" || d.kind === "confirm").map((d) => d.text),
    );
    expect(asked).toEqual([
      "Möchtest du die geöffnete Liste als GPX herunterladen und in die aktuelle Datenbank „Home“ importieren?",
      "Möchtest du die geöffnete Liste als GPX herunterladen und in die aktuelle Datenbank „Home“ importieren?",
    ]);
  });

  it("shows a job's banner while it runs and its end as a notice or success text", async () => {
    const { page } = await start();
    await page.locator('[data-tab="geocaching"]').click();
    await page.locator(".browser-tab[data-tab-id]").first().waitFor();
    const labs = { pagesVisited: 1, scrapedCount: 1200, importedCount: 1200, skippedCount: 0, error: null };
    const pgc = {
      listName: "TRVN_Home",
      currentBatch: 1,
      totalBatches: 2,
      importedCodes: 0,
      totalCodes: 1500,
      error: null,
    };
    const pq = { currentPqIndex: 1, totalPqs: 2, currentPqName: "Nord", error: null, summary: null };
    const cases: [string, object, string, string, string][] = [
      [
        "gc-browser-labs-status",
        { ...labs, stage: "error", error: "" },
        "labs",
        "error",
        "Fehler beim Laden der gefundenen Labs.",
      ],
      [
        "gc-browser-pgc-status",
        { ...pgc, stage: "error", error: null },
        "pgc",
        "error",
        "Project-GC-Import fehlgeschlagen.",
      ],
      [
        "gc-browser-pgc-status",
        { ...pgc, stage: "cancelled" },
        "pgc",
        "info",
        "Project-GC-Import „TRVN_Home“ wurde abgebrochen.",
      ],
      ["gc-browser-pq-status", { ...pq, stage: "error", error: "Keine PQs" }, "pq", "error", "Keine PQs"],
      [
        "gc-browser-pq-status",
        { ...pq, stage: "cancelled" },
        "pq",
        "info",
        "Pocket-Query-Download / Housekeeping wurde abgebrochen.",
      ],
      [
        "gc-browser-labs-status",
        { ...labs, stage: "done" },
        "labs",
        "success",
        "Gefundene Labs geladen: 1.200 Lab-Stationen importiert (1 Seite).",
      ],
      [
        "gc-browser-pgc-status",
        { ...pgc, stage: "done" },
        "pgc",
        "success",
        "Project-GC-Liste „TRVN_Home“ mit 1.500 Caches erfolgreich importiert.",
      ],
    ];
    for (const [event, end, banner, kind, text] of cases) {
      await fake(page, (f) => f.emit("gc-browser-tabs-changed", { tabs: [], activeTabId: null }));
      await page.evaluate(
        ([e, p]) => window.__FAKE__!.emit(e as string, { ...(p as object), active: true, stage: "opening" }),
        [event, end],
      );
      await page.locator(`[data-banner='${banner}']`).waitFor();
      await page.evaluate(
        ([e, p]) => window.__FAKE__!.emit(e as string, { ...(p as object), active: false }),
        [event, end],
      );
      await page.locator(`[data-banner='${banner}']`).waitFor({ state: "detached" });
      const shown =
        kind === "success"
          ? page.locator("[data-pill='success']")
          : page.locator(`[data-notice='${kind}'] .browser-notice-text`);
      await expect
        .poll(() => shown.textContent(), { message: `${event} ${String((end as { stage: string }).stage)}` })
        .toBe(text);
      if (kind !== "success") await page.locator(".browser-notice button").click();
    }
  });
});
