// The modal frame and the menu placement in Chromium: dialogs lie above the map and keep the focus, popup
// menus stay inside the window, and the top bar keeps one row.
import { afterEach, describe, expect, it } from "vitest";
import type { Locator, Page } from "playwright-core";
import type { CacheRecord } from "../../src/lib/types";
import type { FakeFixture } from "../fake-bridge/fakeBridge";
import { withPages } from "./harness";
import { DB_DIR, withDatabase } from "./fixtures";
import {
  markerPixels,
  markersDrawn,
  openMapPage,
  openMapTab,
  pointOf,
  settled,
  tileMarkerImages,
  type MapPage,
} from "./mapSupport";

const pages = withPages({ tiles: true });
let maps: MapPage[] = [];

afterEach(async () => {
  for (const m of maps) await m.context.close();
  maps = [];
});

const HOME = `${DB_DIR}/Home.db`;

function withCaches(caches: Partial<CacheRecord>[], extra: Partial<FakeFixture> = {}): FakeFixture {
  const base = withDatabase(extra);
  base.databases!.find((d) => d.path === HOME)!.caches = caches;
  return base;
}

// A 3 × 3 grid of caches around 50.1 / 8.7.
const GRID: Partial<CacheRecord>[] = [];
for (let i = 0; i < 3; i++)
  for (let j = 0; j < 3; j++)
    GRID.push({ gcCode: `GCG${i}${j}`, name: `Gitter ${i}${j}`, lat: 50.05 + i * 0.05, lon: 8.6 + j * 0.1 });

// Many rows, so that rows lie near the bottom of the window too.
const ROWS: Partial<CacheRecord>[] = Array.from({ length: 60 }, (_, i) => ({
  gcCode: `GCR${String(i).padStart(3, "0")}`,
  name: `Reihe ${i}`,
  url: `https://coord.info/GCR${i}`,
  lat: 50 + i / 100,
  lon: 8,
}));

const activeInside = (page: Page, selector: string) =>
  page.evaluate(
    (s) => document.activeElement?.closest(s) !== null && document.activeElement !== document.body,
    selector,
  );

const box = (l: Locator) =>
  l.evaluate((el) => {
    const r = el.getBoundingClientRect();
    return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height };
  });

describe("a dialog over the map", () => {
  it("lies above every pane and control of the map and takes clicks and typing", async () => {
    const m = await openMapPage(pages.browser, pages.url, pages.tiles, withCaches(GRID));
    maps.push(m);
    const { page } = m;
    await openMapTab(page);
    const view = await settled(page);
    const centre = pointOf(view, 50.1, 8.7);
    await page.mouse.click(Math.round(centre.x), Math.round(centre.y));
    const info = page.locator('[data-map="info-card"]');
    await info.waitFor();
    expect(await info.getAttribute("data-code")).toBe("GCG11");
    await info.locator('[data-action="edit-cache"]').click();
    const card = page.locator(".modal-card.cache-edit-dialog");
    await card.waitFor();

    // Every marker under the card, the info card, the zoom buttons and the attribution are covered.
    const cardBox = await box(card);
    const points = GRID.map((c) => pointOf(view, c.lat!, c.lon!)).filter(
      (p) => p.x > cardBox.left && p.x < cardBox.right && p.y > cardBox.top && p.y < cardBox.bottom,
    );
    expect(points.length).toBeGreaterThan(0);
    for (const sel of [".leaflet-control-zoom-in", ".leaflet-control-attribution", '[data-map="info-card"]']) {
      const b = await box(page.locator(sel).first());
      points.push({ x: b.left + b.width / 2, y: b.top + b.height / 2 });
    }
    const hits = await page.evaluate(
      (ps) =>
        ps.map(({ x, y }) => {
          const el = document.elementFromPoint(x, y);
          return el?.closest(".modal-card") ? "card" : el?.closest(".modal-backdrop") ? "backdrop" : el?.className;
        }),
      points,
    );
    for (const [i, hit] of hits.entries())
      expect(hit, `point ${JSON.stringify(points[i])}`).toMatch(/^(card|backdrop)$/);
    expect(hits.filter((h) => h === "card").length).toBeGreaterThan(0);

    const name = card.locator('input[name="name"]');
    await name.click();
    await page.keyboard.press("End");
    await page.keyboard.type(" neu");
    expect(await name.inputValue()).toBe("Gitter 11 neu");
  });
});

describe("focus in dialogs", () => {
  async function start(fixture: FakeFixture = withCaches(ROWS)) {
    const { page } = await pages.open(fixture);
    await page.locator('[data-shell="main"]').waitFor();
    await page.locator("tr[data-gc-code]").first().waitFor();
    return page;
  }

  // Tab and Shift+Tab many times: the focus never leaves the card.
  async function walk(page: Page, card: string) {
    for (const key of ["Tab", "Shift+Tab"]) {
      for (let i = 0; i < 45; i++) {
        await page.keyboard.press(key);
        expect(await activeInside(page, card), `${key} #${i + 1} in ${card}`).toBe(true);
      }
    }
  }

  it.each([
    // opener, the menu entry (if any), the card, what has the focus on open
    ['[data-action="open-filter"]', null, ".filter-dialog", "button, input, select"],
    ['button[title="Einstellungen"]', null, ".settings-dialog", "input"],
    ['button[title="Hilfe"]', null, ".help-dialog", '[data-help="search"]'],
    ['button[title="Über Trevanto"]', null, ".about-dialog", "button"],
    ['[data-action="create-cache"]', null, ".cache-edit-dialog", 'input[name="gcCode"], input'],
    ['[data-action="tools-menu"]', '[data-action="mystery"]', ".mystery-dialog", "input, textarea"],
    ['[data-action="tools-menu"]', '[data-action="db-health"]', ".health-dialog", "button, input, select"],
    ['[data-action="actions-menu"]', '[data-action="bulk-edit"]', ".bulk-edit-dialog", "input, button"],
    ['[data-action="actions-menu"]', '[data-action="transfer-caches"]', ".xfer-dialog", "input, button"],
  ] as const)("%s %s: %s takes the focus, keeps it and gives it back", async (opener, entry, card, focused) => {
    const page = await start();
    await page.locator(opener).click();
    if (entry) await page.locator(entry).click();
    await page.locator(card).waitFor();
    await page.waitForFunction(
      ({ c, f }) => {
        const a = document.activeElement;
        return a !== null && a.closest(c) !== null && a.matches(f);
      },
      { c: card, f: focused },
    );
    await walk(page, card);
    await page.keyboard.press("Escape");
    await page.locator(card).waitFor({ state: "detached" });
    await page.waitForFunction((o) => document.activeElement === document.querySelector(o), opener);
  });

  it("the new-database dialog focuses its field and the export options their primary button", async () => {
    const page = await start();
    await page.locator(".db-switcher-btn").click();
    await page.locator(".db-menu .menu-item", { hasText: "Neue Datenbank anlegen" }).click();
    await page.waitForFunction(() => document.activeElement?.id === "new-db-name-input");
    await page.keyboard.type("Reise");
    expect(await page.locator("#new-db-name-input").inputValue()).toBe("Reise");
    await walk(page, ".name-dialog");
    await page.keyboard.press("Escape");
    await page.locator(".name-dialog").waitFor({ state: "detached" });
    await page.waitForFunction(() => document.activeElement?.classList.contains("db-switcher-btn") === true);

    await page.locator(".export-btn").click();
    await page.locator(".export-menu .menu-item").first().click();
    await page.locator(".gpx-export-dialog").waitFor();
    await page.waitForFunction(() => document.activeElement?.matches('.gpx-export-dialog [data-action="confirm"]'));
    await walk(page, ".gpx-export-dialog");
    // Escape closes only the dialog: the table behind keeps its checked rows.
    await page.keyboard.press("Escape");
    await page.locator(".gpx-export-dialog").waitFor({ state: "detached" });
  });

  it("keys of the window wait while a dialog is open", async () => {
    const page = await start();
    await page.locator('[data-action="open-filter"]').click();
    await page.locator(".filter-dialog").waitFor();
    await page.locator(".filter-dialog .modal-header h2").click();
    await page.keyboard.press("Control+a");
    await page.keyboard.press("Delete");
    expect(await page.locator("tr[data-gc-code].checked, tr[data-gc-code][aria-selected='true']").count()).toBe(0);
    expect(await page.evaluate(() => window.getSelection()?.toString() ?? "")).toBe("");
    await page.keyboard.press("Escape");
    await page.locator(".filter-dialog").waitFor({ state: "detached" });
  });
});

describe("popup menus", () => {
  it("the row menu stays inside the window from clicks near each corner, 244 px wide", async () => {
    const { page } = await pages.open(withCaches(ROWS));
    await page.locator("tr[data-gc-code]").first().waitFor();
    const rows = page.locator("tr[data-gc-code]");
    const first = await box(rows.first());
    const area = await box(page.locator(".cache-table-scroll"));
    // The last row whose middle lies inside the visible table.
    const lastY = await page.evaluate((bottom) => {
      const ys = [...document.querySelectorAll("tr[data-gc-code]")]
        .map((r) => r.getBoundingClientRect())
        .map((r) => r.top + r.height / 2)
        .filter((y) => y < bottom - 4);
      return ys[ys.length - 1]!;
    }, area.bottom);
    const width = 1100;
    const height = 750;
    const menu = page.locator(".cache-context-menu");
    // The rows are wider than the window: the right end is the visible one.
    const right = Math.min(first.right, area.right) - 24;
    for (const [x, y] of [
      [first.left + 12, first.top + first.height / 2],
      [right, first.top + first.height / 2],
      [first.left + 12, lastY],
      [right, lastY],
    ] as const) {
      await page.mouse.click(x, y, { button: "right" });
      await menu.waitFor();
      const b = await box(menu);
      expect(Math.round(b.width), `width at ${x},${y}`).toBe(244);
      expect(b.left).toBeGreaterThanOrEqual(8);
      expect(b.top).toBeGreaterThanOrEqual(8);
      expect(b.right).toBeLessThanOrEqual(width - 8);
      expect(b.bottom).toBeLessThanOrEqual(height - 8);
      // The last entry can be reached: scrolled into view it lies inside the window.
      const last = menu.locator(".menu-item").last();
      expect(await last.textContent()).toBe("Aus Datenbank entfernen");
      await last.scrollIntoViewIfNeeded();
      const lb = await box(last);
      expect(lb.bottom).toBeLessThanOrEqual(height - 8);
      expect(await menu.count()).toBe(1);
      await page.keyboard.press("Escape");
      await menu.waitFor({ state: "detached" });
    }
  });

  it("scrolls inside a short window and stays open while it scrolls", async () => {
    const { page } = await pages.open(withCaches(ROWS));
    await page.setViewportSize({ width: 900, height: 380 });
    await page.locator("tr[data-gc-code]").first().waitFor();
    const row = await box(page.locator("tr[data-gc-code]").first());
    await page.mouse.click(880, row.top + 5, { button: "right" });
    const menu = page.locator(".cache-context-menu");
    await menu.waitFor();
    const b = await box(menu);
    expect([b.top, b.bottom]).toEqual([8, 380 - 8]);
    expect(await menu.evaluate((el) => el.scrollHeight > el.clientHeight)).toBe(true);
    await menu.evaluate((el) => el.scrollBy(0, 400));
    await page.waitForFunction(() => document.querySelector(".cache-context-menu")!.scrollTop > 0);
    expect(await menu.count()).toBe(1);
  });

  it.each([
    ['[data-action="tools-menu"]', '[data-menu="tools"]'],
    ['[data-action="actions-menu"]', '[data-menu="actions"]'],
    [".db-switcher-btn", ".db-menu"],
    [".export-btn", ".export-menu"],
  ])("%s opens %s inside the window of 700 px", async (button, list) => {
    const { page } = await pages.open(withCaches(ROWS));
    await page.setViewportSize({ width: 700, height: 500 });
    await page.locator("tr[data-gc-code]").first().waitFor();
    await page.locator(button).click();
    const b = await box(page.locator(list));
    expect(b.left).toBeGreaterThanOrEqual(8);
    expect(b.right).toBeLessThanOrEqual(700 - 8);
    expect(b.bottom).toBeLessThanOrEqual(500 - 8);
  });
});

describe("steady layout", () => {
  it("the top bar keeps one row at 1100 px with every tab and badge open", async () => {
    const { page } = await pages.open(withCaches(ROWS));
    await page.locator("tr[data-gc-code]").first().waitFor();
    const bar = page.locator(".top-bar");
    const oneRow = await box(bar);
    // A filter gives the map tab its badge; the statistics tab opens from the tools menu.
    await page.locator("#cache-search-input").fill("Reihe 1");
    await page.locator('[data-tab="map"] .tab-count').waitFor();
    await page.locator('[data-action="tools-menu"]').click();
    await page.locator('[data-action="found-stats"]').click();
    await page.locator('[data-tab="stats"]').waitFor();
    await page.locator('[data-tab="caches"]').click();
    expect((await box(bar)).height).toBe(oneRow.height);
    // Every button of the bar is where a click lands.
    const missed = await page.evaluate(() =>
      [...document.querySelectorAll<HTMLElement>(".top-bar button")]
        .filter((b) => b.getClientRects().length > 0)
        .filter((b) => {
          const r = b.getBoundingClientRect();
          return !b.contains(document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2));
        })
        .map((b) => b.textContent || b.title),
    );
    expect(missed).toEqual([]);
  });

  it("the selection bar does not push the table down, and the search box keeps its width", async () => {
    const { page } = await pages.open(withCaches(ROWS));
    await page.locator("tr[data-gc-code]").first().waitFor();
    const table = page.locator(".cache-table-scroll");
    const search = page.locator(".toolbar-search");
    const before = await box(table);
    const searchBefore = await box(search);
    await page.locator("tr[data-gc-code] input[type=checkbox]").first().check();
    await page.locator(".selection-bar").waitFor();
    expect((await box(table)).top).toBe(before.top);
    await page.locator("#cache-search-input").fill("Reihe");
    await page.locator('[data-action="reset-filters"], [data-action="clear-search"]').first().waitFor();
    expect((await box(search)).width).toBe(searchBefore.width);
  });

  it("the edit dialog keeps its place when its tab changes", async () => {
    const { page } = await pages.open(withCaches(ROWS));
    await page.locator("tr[data-gc-code]").first().waitFor();
    await page.locator('[data-action="create-cache"]').click();
    const card = page.locator(".cache-edit-dialog");
    await card.waitFor();
    const tabs = card.locator('[role="tab"]');
    const before = await box(card);
    for (let i = 0; i < (await tabs.count()); i++) {
      if (await tabs.nth(i).isDisabled()) continue;
      await tabs.nth(i).click();
      const now = await box(card);
      expect([now.top, now.height]).toEqual([before.top, before.height]);
    }
  });
});

describe("the map", () => {
  it.each([1024, 1100, 1400])(
    "at %i px the toolbar keeps one row with an area filter, a search and the proximity hint",
    async (width) => {
      const m = await openMapPage(pages.browser, pages.url, pages.tiles, withCaches(GRID));
      maps.push(m);
      const { page } = m;
      await page.setViewportSize({ width, height: 700 });
      await openMapTab(page);
      // Below the zoom of the proximity circles.
      const fitted = await settled(page);
      await page.locator(".leaflet-control-zoom-out").click();
      await page.locator(`[data-map="stage"][data-zoom="${fitted.zoom - 1}"]`).waitFor();
      const view = await settled(page);
      expect(view.zoom).toBeLessThan(12);
      const bar = page.locator('[data-map="toolbar"]');
      const oneRow = await box(bar);
      // An area over the grid, a search and proximity circles below their zoom add pills and buttons.
      const a = pointOf(view, 50.0, 8.55);
      const b = pointOf(view, 50.2, 8.85);
      await page.locator('[data-action="map-area-menu"]').click();
      await page.locator('[data-action="draw-rect"]').click();
      await page.mouse.move(Math.round(a.x), Math.round(b.y));
      await page.mouse.down();
      await page.mouse.move(Math.round((a.x + b.x) / 2), Math.round((a.y + b.y) / 2));
      await page.mouse.move(Math.round(b.x), Math.round(a.y));
      await page.mouse.up();
      await page.locator('[data-map="area-pill"]').waitFor();
      await page.locator('[data-action="map-proximity"]').click();
      await page.locator('[data-map="proximity-hint"]').waitFor();
      await page.locator('[data-tab="caches"]').click();
      await page.locator("#cache-search-input").fill("Gitter");
      await page.locator('[data-tab="map"]').click();
      await page.locator('[data-action="map-reset"]').waitFor();
      expect((await box(bar)).height).toBe(oneRow.height);
      // Every control lies whole inside the bar, where a click lands.
      const misplaced = await page.evaluate(() => {
        const bar = document.querySelector('[data-map="toolbar"]')!.getBoundingClientRect();
        return [...document.querySelectorAll<HTMLElement>('[data-map="toolbar"] button')]
          .filter((el) => {
            const r = el.getBoundingClientRect();
            const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
            return r.left < bar.left || r.right > bar.right + 0.5 || !el.contains(hit);
          })
          .map((el) => el.dataset.action ?? el.dataset.layer ?? el.textContent);
      });
      expect(misplaced).toEqual([]);
    },
  );

  it("says that its tiles cannot be loaded until they load again", async () => {
    pages.tiles.failing = true;
    try {
      const m = await openMapPage(pages.browser, pages.url, pages.tiles, withCaches(GRID));
      maps.push(m);
      const { page } = m;
      await openMapTab(page);
      const notice = page.locator('[data-map="tiles-failing"]');
      await notice.waitFor();
      expect(await notice.locator("span").textContent()).toBe(
        "Kartenkacheln können nicht geladen werden. Bitte die Internetverbindung prüfen.",
      );
      // The notice lies above the map and below a dialog.
      const noticeBox = await box(notice);
      expect(
        await page.evaluate(({ x, y }) => !!document.elementFromPoint(x, y)?.closest('[data-map="tiles-failing"]'), {
          x: noticeBox.left + 4,
          y: noticeBox.top + noticeBox.height / 2,
        }),
      ).toBe(true);
      // It lies above the map's stage, over none of its markers, and its close button takes it away.
      expect(noticeBox.top + noticeBox.height).toBeLessThanOrEqual((await box(page.locator(".map-stage-wrap"))).top);
      await notice.locator('[data-action="map-tiles-notice-close"]').click();
      await notice.waitFor({ state: "detached" });
      await page.locator('[data-map="layers"] [data-layer="topo"]').click();
      await notice.waitFor();
      // Without their images the tiles show the markers; a second try keeps the tiles and their markers.
      await markersDrawn(page, GRID.length);
      const view = await settled(page);
      const centres = GRID.map((c) => pointOf(view, c.lat!, c.lon!));
      expect((await markerPixels(page, centres)).map((rgba) => rgba[3])).toEqual(GRID.map(() => 255));
      const images = await tileMarkerImages(page);
      pages.tiles.failing = false;
      await notice.locator('[data-action="map-tiles-retry"]').click();
      await notice.waitFor({ state: "detached" });
      expect(await page.locator(".leaflet-tile-loaded").count()).toBeGreaterThan(0);
      expect(await tileMarkerImages(page)).toEqual(images);
    } finally {
      pages.tiles.failing = false;
    }
  });
});

describe("loading state", () => {
  it("the switcher, the caches tab and the macro scope say they are loading until the database status has come", async () => {
    const { page } = await pages.open(withCaches(ROWS, { holds: ["get_db_status"] }));
    const name = page.locator(".db-switcher-name");
    await name.locator("xpath=self::*[@data-loading]").waitFor();
    expect(await name.textContent()).toBe("Laden…");
    expect(await page.locator('[data-tab="caches"] .tab-count').textContent()).toBe("…");
    await page.locator('[data-tab="macros"]').click();
    const badge = page.locator(".macro-scope-badge");
    await badge.locator("xpath=self::*[@data-loading]").waitFor();
    expect(await badge.textContent()).toBe("Laden…");
    expect(await badge.getAttribute("class")).not.toContain("is-warning");
    await page.evaluate(() => window.__FAKE__!.release("get_db_status"));
    await page.locator(".db-switcher-name:not([data-loading])", { hasText: "Home" }).waitFor();
    await page.locator(".macro-scope-badge:not([data-loading])", { hasText: "Home" }).waitFor();
    await page.locator('[data-tab="caches"]').click();
    expect(await page.locator('[data-tab="caches"] .tab-count').textContent()).toBe("60");
  });

  it("a stored light theme holds from the first paint, before the page's script has run", async () => {
    const context = await pages.browser.newContext({ viewport: { width: 800, height: 600 }, colorScheme: "dark" });
    // The page's script never arrives: what shows is the document and its style sheet alone.
    await context.route("**/assets/*.js", (route) => route.abort());
    const page = await context.newPage();
    await page.addInitScript(() => localStorage.setItem("trevanto-settings", JSON.stringify({ theme: "light" })));
    await page.goto(`${pages.url}/index.html`);
    await page.waitForLoadState("load");
    expect(await page.evaluate(() => document.documentElement.dataset.theme)).toBe("light");
    expect(await page.evaluate(() => getComputedStyle(document.body).backgroundColor)).toBe("rgb(243, 246, 249)");
    await context.close();
  });
});
