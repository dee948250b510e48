import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { fake, settle, withPages } from "./harness";
import type { FakeFixture } from "../fake-bridge/fakeBridge";
import { DB_DIR, withDatabase, withoutDatabase } from "./fixtures";

const pages = withPages();

const HOME = `${DB_DIR}/Home.db`;

function fixture(extra: Partial<FakeFixture> = {}): FakeFixture {
  const base = withDatabase(extra);
  const home = base.databases!.find((d) => d.path === HOME)!;
  home.details = {
    GC2B3C4: {
      shortDescription: "Ein <b>kurzes</b> Rätsel",
      longDescription: `<p>Die Brücke zählt.</p><img src=x onerror="window.__xss=1"><script>window.__xss=2</script>`,
      waypoints: [
        {
          code: "PK2B3C4",
          prefix: "PK",
          name: "Parkplatz",
          waypointType: "Parking Area",
          lat: 50.11,
          lon: 8.61,
          comment: "Kostenlos",
        },
      ] as never,
      attributes: [{ attributeId: 1, inc: true, name: "Dogs" }] as never,
      logs: [
        {
          logId: "1",
          logDate: "2024-05-04T10:00:00Z",
          logType: "Found it",
          finder: "Anna",
          text: 'TFTC <img src=x onerror="window.__xss=3">',
          encoded: false,
        },
        {
          logId: "2",
          logDate: "2024-05-01",
          logType: "Didn't find it",
          finder: "Ben",
          text: "Nicht gefunden",
          encoded: false,
        },
      ] as never,
    },
  };
  return base;
}

async function start(fx: FakeFixture) {
  const { page, problems } = await pages.open(fx);
  await page.locator('[data-shell="main"]').waitFor();
  return { page, problems };
}

// Rendered rows in list order (row elements keep their places in the document while the window moves).
const codes = (page: Page) =>
  page.$$eval("tbody tr[data-gc-code]", (rows) =>
    rows
      .sort((a, b) => Number(a.getAttribute("aria-rowindex")) - Number(b.getAttribute("aria-rowindex")))
      .map((r) => r.getAttribute("data-gc-code")!),
  );

describe("caches tab against the fake bridge", () => {
  it("shows the database's caches and opens the drawer with its logs and waypoints", async () => {
    const { page, problems } = await start(fixture());
    await page.locator('tr[data-gc-code="GC1A2B3"]').waitFor();
    expect(await codes(page)).toEqual(["GC1A2B3", "GC2B3C4", "GC3C4D5", "GC4D5E6", "GC5E6F7"]);
    expect(await page.locator('th[data-col="gcCode"] .th-label').textContent()).toBe("GC-Code");
    await page.locator('tr[data-gc-code="GC2B3C4"] td[data-col="name"]').click();
    const drawer = page.locator('.detail-drawer[data-gc-code="GC2B3C4"]');
    await drawer.getByText("Logs (2)").waitFor();
    await drawer.getByText("Unterwegpunkte (1)").waitFor();
    expect(await drawer.locator(".wp-name").textContent()).toBe("Parkplatz");
    expect(await drawer.locator(".log-finder").allTextContents()).toEqual(["Anna", "Ben"]);
    await drawer.getByText("Die Brücke zählt.").waitFor();
    expect(await drawer.locator('[data-attribute-id="1"]').getAttribute("title")).toBe("✓ Hunde erlaubt");
    // No image of the cache's HTML is in the page (one that failed to load would run its handler later).
    expect(await page.locator(".detail-drawer img").count()).toBe(0);
    expect(await page.evaluate(() => (window as unknown as { __xss?: number }).__xss)).toBeUndefined();
    const cmds = await fake(page, (f) => f.calls.map((c) => c.cmd));
    for (const c of [
      "get_table_columns",
      "get_cache_detail",
      "get_waypoints",
      "get_cache_attributes",
      "get_cache_logs",
    ])
      expect(cmds).toContain(c);
    await drawer.getByTitle("Details schließen").click();
    expect(await page.locator(".detail-drawer").count()).toBe(0);
    expect(problems).toEqual([]);
  });

  it.each([
    [
      "de",
      "Cache löschen",
      "Möchtest du den Cache GC2B3C4 („Brückenrätsel“) wirklich aus der Datenbank entfernen?",
      "Löschen",
      "Abbrechen",
    ],
    [
      "en",
      "Delete cache",
      "Are you sure you want to remove the cache GC2B3C4 (“Brückenrätsel”) from the database?",
      "Delete",
      "Cancel",
    ],
  ])(
    "asks before deleting one cache and deletes nothing when declined (%s)",
    async (language, title, text, ok, cancel) => {
      const { page } = await start(fixture({ settings: { language } }));
      await page.locator('tr[data-gc-code="GC2B3C4"] td[data-col="name"]').click();
      await page.locator(".detail-drawer footer button.btn-danger").click();
      await page.waitForFunction(() => window.__FAKE__!.dialogs.length === 1);
      const ask = await fake(page, (f) => f.dialogs[0]);
      expect(ask).toEqual({ kind: "ask", text, options: { title, kind: "warning", okLabel: ok, cancelLabel: cancel } });
      await settle(page);
      expect(await fake(page, (f) => f.calls.map((c) => c.cmd))).not.toContain("delete_cache");
      expect(await page.locator('tr[data-gc-code="GC2B3C4"]').count()).toBe(1);
      await page.context().close();
    },
  );

  it("saves the sort for the database and reads it back on the next start", async () => {
    const { page } = await start(fixture());
    await page.locator('tr[data-gc-code="GC1A2B3"]').waitFor();
    await page.locator('th[data-col="name"]').click();
    await page.locator('th[data-col="name"]').click();
    expect(await codes(page)).toEqual(["GC4D5E6", "GC5E6F7", "GC3C4D5", "GC2B3C4", "GC1A2B3"]);
    const saved = await fake(page, (f) =>
      f.calls.filter((c) => c.cmd === "save_table_columns").map((c) => c.args.configJson as string),
    );
    expect(JSON.parse(saved.at(-1)!)).toMatchObject({ sortField: "name", sortDir: "desc" });
    const again = fixture();
    again.databases!.find((d) => d.path === HOME)!.tableColumns = saved.at(-1)!;
    const second = await start(again);
    await second.page.locator('tr[data-gc-code="GC4D5E6"]').waitFor();
    expect(await codes(second.page)).toEqual(["GC4D5E6", "GC5E6F7", "GC3C4D5", "GC2B3C4", "GC1A2B3"]);
  });

  it("sets a user flag and a personal note through the back end", async () => {
    const { page } = await start(fixture());
    await page.locator('tr[data-gc-code="GC3C4D5"]').waitFor();
    await page.locator('tr[data-gc-code="GC3C4D5"] .flag-toggle').click();
    await page.locator('tr[data-gc-code="GC3C4D5"] .flag-toggle.on').waitFor();
    await page.locator('tr[data-gc-code="GC3C4D5"] td[data-col="name"]').click();
    const drawer = page.locator(".detail-drawer");
    await drawer.getByText("Persönliche Notiz hinzufügen…").click();
    await drawer.locator("textarea").fill("  Final unter dem Stein  ");
    await drawer.locator("textarea").press("Control+Enter");
    await drawer.locator(".note-text", { hasText: "Final unter dem Stein" }).waitFor();
    const calls = await fake(page, (f) =>
      f.calls.filter((c) => c.cmd.startsWith("set_cache")).map((c) => [c.cmd, c.args]),
    );
    expect(calls).toEqual([
      ["set_cache_user_flag", { gcCode: "GC3C4D5", userFlag: true }],
      ["set_cache_personal_note", { gcCode: "GC3C4D5", personalNote: "Final unter dem Stein" }],
    ]);
    expect(await page.locator('tr[data-gc-code="GC3C4D5"] .note-icon').count()).toBe(1);
  });

  it("keeps the table inside the window, so only the rows around the viewport are rendered", async () => {
    const many = Array.from({ length: 3000 }, (_, i) => ({
      gcCode: `GC${(100000 + i).toString(36).toUpperCase()}`,
      name: `Cache ${i}`,
    }));
    const fx = fixture();
    fx.databases!.find((d) => d.path === HOME)!.caches = many;
    const { page } = await start(fx);
    await page.locator("tbody tr[data-gc-code]").first().waitFor();
    const rendered = await page.locator("tbody tr[data-gc-code]").count();
    expect(rendered).toBeGreaterThan(10);
    expect(rendered).toBeLessThan(80);
    const scroller = (await page.locator(".cache-table-scroll").boundingBox())!;
    expect(scroller.y + scroller.height).toBeLessThanOrEqual(750);
  });

  it.each([
    ["de", "Datenbank „Alps“ ist leer", "Webbrowser", "Unterwegpunkte (1)"],
    ["en", 'Database "Alps" is empty', "Web Browser", "Child Waypoints (1)"],
  ])(
    "names the empty database, the browser tab and the child waypoints as written (%s)",
    async (language, empty, tab, wps) => {
      const { page } = await start(fixture({ settings: { language } }));
      expect(await page.locator('.tab-btn[data-tab="geocaching"]').textContent()).toContain(tab);
      await page.locator('tr[data-gc-code="GC2B3C4"] td[data-col="name"]').click();
      await page.locator(".detail-drawer").getByText(wps).waitFor();
      await page.context().close();
      const other = await start(fixture({ settings: { language }, activePath: `${DB_DIR}/trips/Alps.db` }));
      await other.page.locator('[data-empty="empty-db"]').waitFor();
      expect(await other.page.locator('[data-empty="empty-db"] h2').textContent()).toBe(empty);
      await other.page.context().close();
    },
  );

  it("clips long cells with an ellipsis, keeps the sort arrow in its header and both blanks of the coordinates", async () => {
    const fx = fixture({ settings: { language: "de", homeLat: -45.5, homeLon: 170.2 } });
    const home = fx.databases!.find((d) => d.path === HOME)!;
    home.caches = [...home.caches!, { gcCode: "GC9LOC1", name: "Weit weg", cacheType: "Locationless (Reverse) Cache" }];
    const { page } = await start(fx);
    await page.locator('.cache-table th[data-col="recentLogs"]').click();
    const cell = page.locator('tr[data-gc-code="GC9LOC1"] td[data-col="cacheType"]');
    await cell.waitFor();
    const layout = await page.evaluate(() => {
      const box = (e: Element | null) => e!.getBoundingClientRect();
      const style = (e: Element | null) => getComputedStyle(e!);
      const badge = document.querySelector('tr[data-gc-code="GC9LOC1"] td[data-col="cacheType"] .badge')!;
      const td = badge.parentElement!;
      const th = document.querySelector('.cache-table th[data-col="recentLogs"]')!;
      const distance = document.querySelector('tr[data-gc-code="GC9LOC1"] td[data-col="distance"]')!;
      const coords = document.querySelector('tr[data-gc-code="GC1A2B3"] td[data-col="coords"] .coords-btn')!;
      return {
        badge: [style(badge).overflow, style(badge).textOverflow, badge.scrollWidth > badge.clientWidth],
        badgeInside: box(badge).right <= box(td).right,
        arrowInside: box(th.querySelector("svg")).right <= box(th).right,
        distance: [style(distance).overflow, style(distance).textOverflow],
        coords: [style(coords).whiteSpace, coords.textContent!.trimEnd()],
      };
    });
    expect(layout).toEqual({
      badge: ["hidden", "ellipsis", true],
      badgeInside: true,
      arrowInside: true,
      distance: ["hidden", "ellipsis"],
      coords: ["pre", expect.stringMatching(/^[NS] \d\d° \d\d\.\d{3} {2}[EW] \d{3}° \d\d\.\d{3}$/)],
    });
  });

  it("shows a loading state, never the no-database card or an empty table, until status and list are in", async () => {
    const first = await start(withoutDatabase({ holds: ["get_db_status"] }));
    const waiting = first.page.locator('[data-loading="status"][role="status"]');
    await waiting.waitFor();
    expect(await waiting.textContent()).toContain("Laden");
    expect(await first.page.locator('[data-empty="no-db"]').count()).toBe(0);
    await first.page.evaluate(() => window.__FAKE__!.release("get_db_status"));
    await first.page.locator('[data-empty="no-db"]').waitFor();
    expect(await waiting.count()).toBe(0);
    await first.page.context().close();

    const second = await start(fixture({ holds: ["get_caches"] }));
    const loading = second.page.locator('.cache-table [data-loading="caches"] [role="status"]');
    await loading.waitFor();
    expect(await loading.textContent()).toContain("Laden");
    expect(await second.page.locator('[data-empty="empty-db"]').count()).toBe(0);
    await second.page.evaluate(() => window.__FAKE__!.release("get_caches"));
    await second.page.locator('tr[data-gc-code="GC1A2B3"]').waitFor();
    expect(await loading.count()).toBe(0);
    await second.page.context().close();
  });

  it.each([800, 640])("keeps every top-bar button and the drawer's close button in a %i px window", async (width) => {
    const { page } = await start(fixture());
    await page.setViewportSize({ width, height: 700 });
    await page.locator('tr[data-gc-code="GC2B3C4"] td[data-col="name"]').click();
    await page.locator(".detail-drawer").waitFor();
    const layout = await page.evaluate(() => {
      const outside = [...document.querySelectorAll(".top-bar button")]
        .filter((b) => b.getClientRects().length > 0)
        .filter((b) => {
          const r = b.getBoundingClientRect();
          return r.left < 0 || r.right > window.innerWidth;
        })
        .map((b) => b.getAttribute("title") ?? b.textContent);
      const line = document.querySelector(".detail-header-line")!;
      const buttons = [...line.querySelectorAll("button")].map((b) => b.getBoundingClientRect().top);
      return { outside, oneLine: new Set(buttons).size === 1 && line.getBoundingClientRect().height < 40 };
    });
    expect(layout).toEqual({ outside: [], oneLine: true });
  });

  it("shows the empty state without a database", async () => {
    const { page } = await start(withoutDatabase());
    await page.locator('[data-empty="no-db"]').waitFor();
    expect(await page.locator('[data-empty="no-db"] h2').textContent()).toBe("Keine SQLite-Datenbank aktiv");
  });
});
