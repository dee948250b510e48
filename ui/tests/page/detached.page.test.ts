// The main window and the detached map window as two pages of one browser, whose events to each other the
// fake bridge carries.
import { afterEach, describe, expect, it } from "vitest";
import type { BrowserContext, Page } from "playwright-core";
import type { CacheRecord } from "../../src/lib/types";
import type { FakeFixture } from "../fake-bridge/fakeBridge";
import { blockOutside, openInContext, settle, withPages } from "./harness";
import { DB_DIR, withDatabase } from "./fixtures";
import { fake, markerPixels, markersDrawn, openMapTab, pointOf, settled, stageView, tileStorage } from "./mapSupport";

const pages = withPages({ tiles: true });
let contexts: { context: BrowserContext; outside: string[] }[] = [];

afterEach(async () => {
  for (const c of contexts) {
    expect(c.outside, "requests outside 127.0.0.1").toEqual([]);
    await c.context.close();
  }
  contexts = [];
});

const HOME = `${DB_DIR}/Home.db`;
const CACHES: Partial<CacheRecord>[] = [
  { gcCode: "GC1A2B3", name: "Am Waldrand", lat: 50.1, lon: 8.6 },
  { gcCode: "GC2B3C4", name: "Brückenrätsel", lat: 50.2, lon: 8.7 },
  { gcCode: "GC3C4D5", name: "Drei Stationen", lat: 50.3, lon: 8.8 },
  { gcCode: "GC4D5E6", name: "Uferweg", lat: 50.4, lon: 8.9 },
  { gcCode: "GC5E6F7", name: "Lab am Markt", lat: 50.5, lon: 9.0 },
];

function fixture(extra: Partial<FakeFixture> = {}, caches = CACHES): FakeFixture {
  const base = withDatabase(extra);
  base.databases!.find((d) => d.path === HOME)!.caches = caches.map((c) => ({ ...c }));
  return base;
}

async function newContext() {
  const context = await pages.browser.newContext({ viewport: { width: 1200, height: 820 }, colorScheme: "dark" });
  const outside = await blockOutside(context);
  contexts.push({ context, outside });
  return context;
}

const openMain = (context: BrowserContext, extra: Partial<FakeFixture> = {}, caches = CACHES) =>
  openInContext(context, pages.url, fixture(extra, caches), "/index.html", tileStorage(pages.tiles)).then(
    (r) => r.page,
  );
const openDetached = (context: BrowserContext, extra: Partial<FakeFixture> = {}, caches = CACHES) =>
  openInContext(
    context,
    pages.url,
    fixture({ label: "detached-map", ...extra }, caches),
    "/index.html?detached=map",
    tileStorage(pages.tiles),
  ).then((r) => r.page);

const count = (page: Page) => page.locator('[data-map="count"]').textContent();
const calls = (page: Page, cmd: string) => fake(page, (f) => f.calls).then((list) => list.filter((c) => c.cmd === cmd));

// The main window detached (as after a detach) and the map window open beside it.
async function pair(mainExtra: Partial<FakeFixture> = {}, detachedExtra: Partial<FakeFixture> = {}, caches = CACHES) {
  const context = await newContext();
  const main = await openMain(context, { detachedOpen: true, ...mainExtra }, caches);
  await main.locator(".flag-toggle").first().waitFor();
  const map = await openDetached(context, detachedExtra, caches);
  await map.locator('[data-map="stage"][data-zoom]').waitFor();
  return { context, main, map };
}

describe("detached map", () => {
  it("detaching on the map tab moves the main window to the caches tab; docking brings the map back", async () => {
    const context = await newContext();
    const main = await openMain(context);
    await openMapTab(main);
    await main.locator('[data-action="map-detach"]').click();
    await main.locator('[data-tab="caches"][aria-current="page"]').waitFor();
    expect((await calls(main, "open_detached_map_window")).map((c) => c.args)).toEqual([{ title: "Trevanto — Karte" }]);
    await main.locator('[data-tab="map"]').click();
    const placeholder = main.locator('[data-map="detached-placeholder"]');
    expect(await placeholder.locator("h2").textContent()).toBe("Karte ist abgedockt");

    const map = await openDetached(context);
    await map.locator('[data-map="stage"][data-zoom]').waitFor();
    await expect.poll(() => count(map)).toBe("5 Caches auf der Karte");
    expect(await map.locator('[data-action="map-dock"]').textContent()).toBe("Andocken");
    await map.locator('[data-action="map-dock"]').click();
    await main.locator('[data-map="stage"][data-zoom]').waitFor();
    expect(await calls(main, "close_detached_map_window")).toHaveLength(1);
    expect(await calls(main, "focus_main_window")).toHaveLength(1);
  });

  it("an area drawn in the map window filters the main list and reduces the map without loading it again", async () => {
    const { main, map } = await pair();
    await expect.poll(() => count(map)).toBe("5 Caches auf der Karte");
    expect(await calls(map, "get_caches")).toHaveLength(1);
    const v = await settled(map);
    const a = pointOf(v, 50.05, 8.55);
    const b = pointOf(v, 50.25, 8.75);
    await map.locator('[data-action="map-area-menu"]').click();
    await map.locator('[data-action="draw-rect"]').click();
    await map.mouse.move(a.x, a.y);
    await map.mouse.down();
    await map.mouse.move((a.x + b.x) / 2, (a.y + b.y) / 2);
    await map.mouse.move(b.x, b.y);
    await map.mouse.up();
    await expect.poll(() => count(map)).toBe("2 von 5 Caches auf der Karte (gefiltert)");
    expect(await map.locator('[data-map="area-pill"]').textContent()).toBe("Bereich: Rechteck");
    expect(await map.locator('[data-map="stage"]').getAttribute("data-markers")).toBe("2");
    expect(await calls(map, "get_caches")).toHaveLength(1);
    await expect.poll(() => main.locator(".flag-toggle").count()).toBe(2);
    // The reset goes to the main window, whose next state has no area.
    await map.locator('[data-action="map-reset"]').click();
    await expect.poll(() => count(map)).toBe("5 Caches auf der Karte");
    expect(await calls(map, "get_caches")).toHaveLength(1);
  });

  it("a change of the data reloads the detached list", async () => {
    const { main, map } = await pair();
    await main.locator(".flag-toggle").first().click();
    await expect.poll(async () => (await calls(map, "get_caches")).length).toBe(2);
  });

  it("shows a cache on the map once the detached list holds the current revision", async () => {
    const { main, map } = await pair();
    await expect.poll(async () => (await stageView(map)).zoom).toBeGreaterThan(6);
    const before = await settled(map);
    // A data change and a focus together: the map waits for the new list, which the fake holds back.
    await fake(map, (f) => f.hold("get_caches"));
    await main.locator(".flag-toggle").first().click();
    await main.locator("tr", { hasText: "GC4D5E6" }).first().click();
    await main.locator('button[title="Auf Karte zeigen"]').click();
    await expect.poll(async () => (await calls(map, "get_caches")).length).toBe(2);
    await settle(map);
    const waiting = await stageView(map);
    expect([waiting.lat, waiting.lon]).toEqual([before.lat, before.lon]);
    await fake(map, (f) => f.release("get_caches"));
    await map.locator('[data-map="info-card"][data-code="GC4D5E6"]').waitFor();
    await expect.poll(async () => Math.abs((await settled(map)).lat - 50.4) < 0.001).toBe(true);
    const after = await settled(map);
    expect(after.lat).toBeCloseTo(50.4, 3);
    expect(after.lon).toBeCloseTo(8.9, 3);
    expect(after.zoom).toBeGreaterThanOrEqual(15);
    expect(await calls(main, "open_detached_map_window")).toHaveLength(1);
    // The map reported the focus as handled: the main window's next state has none.
    await expect
      .poll(async () => {
        const sent = await fake(main, (f) => f.emitted);
        const last = sent.filter((e) => e.event === "detached-map-sync").at(-1)?.payload as { focusCode: unknown };
        return last?.focusCode;
      })
      .toBeNull();
  });

  it("lays a long list out to its last marker; a newer list replaces one still being laid out", async () => {
    // 30,000 caches on a grid of 0.01°, the list's last one at the grid's far corner.
    const many: Partial<CacheRecord>[] = Array.from({ length: 30000 }, (_, i) => ({
      gcCode: `GCL${i}`,
      name: `L${i}`,
      lat: 49 + (i % 200) * 0.01,
      lon: 8 + Math.floor(i / 200) * 0.01,
    }));
    const { main, map } = await pair({}, {}, many);
    const stage = map.locator('[data-map="stage"]');
    await expect.poll(() => stage.getAttribute("data-markers"), { timeout: 60000 }).toBe("30000");
    await markersDrawn(map);
    const alphaAt = async (i: number) => {
      const v = await settled(map);
      const c = many[i]!;
      return (await markerPixels(map, [pointOf(v, c.lat!, c.lon!)]))[0]![3];
    };
    expect(await alphaAt(29999)).toBe(255);
    expect(await alphaAt(15000)).toBe(255);

    // A list of most of the caches, and as soon as the map shows its count (its layout has begun), one of two:
    // the stage's marker counts from then on end in the short list's only.
    const sent = await fake(main, (f) => f.emitted);
    const last = sent.filter((e) => e.event === "detached-map-sync").at(-1)!.payload as Record<string, unknown>;
    await map.evaluate((state) => {
      const stage = document.querySelector<HTMLElement>('[data-map="stage"]')!;
      const count = document.querySelector<HTMLElement>('[data-map="count"]')!;
      const seen: string[] = ((window as unknown as { __seen: string[] }).__seen = []);
      new MutationObserver(() => seen.push(stage.dataset.markers ?? "")).observe(stage, {
        attributeFilter: ["data-markers"],
      });
      const codes = Array.from({ length: 29000 }, (_, i) => `GCL${i}`);
      const shown = new MutationObserver(() => {
        if (!/29[.,]?000/.test(count.textContent ?? "")) return;
        shown.disconnect();
        window.__FAKE__!.emit("detached-map-sync", { ...state, isFiltered: true, filteredCodes: ["GCL0", "GCL29999"] });
      });
      shown.observe(count, { childList: true, characterData: true, subtree: true });
      window.__FAKE__!.emit("detached-map-sync", { ...state, isFiltered: true, filteredCodes: codes });
    }, last);
    await expect.poll(() => stage.getAttribute("data-markers")).toBe("2");
    await markersDrawn(map, 2);
    await settle(map);
    const seen = await map.evaluate(() => (window as unknown as { __seen: string[] }).__seen);
    expect(seen.slice(seen.indexOf("2"))).toEqual(["2"]);
    expect(await stage.getAttribute("data-markers")).toBe("2");
    expect(await alphaAt(0)).toBe(255);
    expect(await alphaAt(29999)).toBe(255);
    // Where the markers of the longer list were, the canvas is clear.
    for (const i of [100, 15000, 24999]) expect(await alphaAt(i), `cache ${i}`).toBe(0);
  });

  it("a focus request for a cache outside the list moves nothing but is reported handled", async () => {
    const { main, map } = await pair();
    await expect.poll(() => count(map)).toBe("5 Caches auf der Karte");
    const before = await settled(map);
    const sent = await fake(main, (f) => f.emitted);
    const last = sent.filter((e) => e.event === "detached-map-sync").at(-1)!.payload as Record<string, unknown>;
    await map.evaluate(
      (state) => window.__FAKE__!.emit("detached-map-sync", { ...state, focusCode: "GCNOPE", focusNonce: 99 }),
      last,
    );
    await expect
      .poll(async () =>
        (await fake(map, (f) => f.emitted)).some((e) => (e.payload as { type?: string }).type === "clear-focus"),
      )
      .toBe(true);
    const after = await settled(map);
    expect([after.lat, after.lon, after.zoom]).toEqual([before.lat, before.lon, before.zoom]);
  });

  it("a map page whose first ready is lost gets its state through the second", async () => {
    const context = await newContext();
    const main = await openMain(context, { detachedOpen: true });
    await main.locator(".flag-toggle").first().waitFor();
    const map = await openDetached(context, { dropEmits: 1 });
    await map.locator('[data-map="stage"][data-zoom]').waitFor();
    await expect.poll(() => count(map)).toBe("5 Caches auf der Karte");
    const readies = (await fake(map, (f) => f.emitted)).filter(
      (e) => e.event === "detached-map-action" && (e.payload as { type: string }).type === "ready",
    );
    expect(readies).toHaveLength(2);
  });

  it("follows the main window's language and retitles its window", async () => {
    const { main, map } = await pair();
    await main.locator('button[title="Einstellungen"]').click();
    await main.locator('[data-setting="language"] button', { hasText: "English" }).click();
    await expect.poll(() => count(map)).toBe("5 caches on map");
    expect((await calls(map, "set_detached_map_title")).map((c) => c.args.title)).toEqual([
      "Trevanto — Karte",
      "Trevanto — Map",
    ]);
    expect(await map.evaluate(() => document.documentElement.lang)).toBe("en");
  });

  it("a click in the map window selects in the main window; malformed actions are dropped", async () => {
    const { main, map } = await pair();
    const v = await settled(map);
    const p = pointOf(v, 50.3, 8.8);
    await map.mouse.click(Math.round(p.x), Math.round(p.y));
    await map.locator('[data-map="info-card"][data-code="GC3C4D5"]').waitFor();
    const lastSync = async () => {
      const sent = await fake(main, (f) => f.emitted);
      return sent.filter((e) => e.event === "detached-map-sync").at(-1)?.payload as { selectedCode: unknown };
    };
    expect((await lastSync()).selectedCode).toBe("GC3C4D5");
    const syncs = () => fake(main, (f) => f.emitted.filter((e) => e.event === "detached-map-sync").length);
    const syncsBefore = await syncs();
    await map.evaluate(() => {
      const emit = (payload: unknown) => void window.__TRVN__!.emitTo("main", "detached-map-action", payload);
      emit({ type: "open-listing", url: "javascript:alert(1)" });
      emit({ type: "set-map-area", area: { kind: "circle", lat: 50 } });
      emit({ type: "select-code", code: 42 });
      emit({ type: "no-such-thing" });
      emit("ready");
      emit({ type: "ready" });
    });
    // The main window answers the last one, "ready", with the state: it has handled those before it.
    await expect.poll(syncs).toBeGreaterThan(syncsBefore);
    expect(await fake(main, (f) => f.opened)).toEqual([]);
    expect((await lastSync()).selectedCode).toBe("GC3C4D5");
    await expect.poll(() => count(map)).toBe("5 Caches auf der Karte");
  });
  it("a listing opened in the map window lands in a browser tab of the main window, which comes forward", async () => {
    const { main, map } = await pair();
    await main.locator('[data-tab="geocaching"]').click();
    await main.locator(".browser-tab[data-tab-id]").first().waitFor();
    const focusesBefore = (await calls(main, "focus_main_window")).length;
    await main.locator('[data-tab="caches"]').click();
    await map.evaluate(
      () =>
        void window.__TRVN__!.emitTo("main", "detached-map-action", {
          type: "open-listing",
          url: " coord.info/GC3C4D5 ",
        }),
    );
    await main.locator('[data-tab="geocaching"][aria-current="page"]').waitFor();
    await expect
      .poll(async () => (await calls(main, "gc_browser_open_url")).map((c) => c.args))
      .toEqual([{ url: "https://coord.info/GC3C4D5" }]);
    expect((await calls(main, "focus_main_window")).length).toBe(focusesBefore + 1);
    expect(await fake(main, (f) => f.opened)).toEqual([]);

    // the filter dialog the map window opens covers the browser's native view until it closes
    const lastSync = async () =>
      (await calls(main, "gc_browser_sync")).at(-1)?.args as { visible: boolean; topOffset: number } | undefined;
    // shown again right below the chrome (whose height may settle meanwhile, e.g. once the fonts are in)
    const placed = async () => ({
      visible: true,
      topOffset: await main.evaluate(() =>
        Math.ceil(document.querySelector(".browser-chrome")!.getBoundingClientRect().bottom),
      ),
    });
    await expect.poll(async () => (await lastSync())?.visible).toBe(true);
    await map.evaluate(() => void window.__TRVN__!.emitTo("main", "detached-map-action", { type: "open-filter" }));
    await main.locator("[data-placeholder='paused']").waitFor();
    await expect.poll(async () => (await lastSync())?.visible).toBe(false);
    await main.keyboard.press("Escape");
    await expect.poll(async () => JSON.stringify(await lastSync()) === JSON.stringify(await placed())).toBe(true);
  });

  it("with the system browser chosen, the map window's listing goes to the desktop opener only", async () => {
    const settings = { language: "de" as const, theme: "dark" as const, listingBrowser: "system" as const };
    const { main, map } = await pair({ settings }, { settings });
    const focusesBefore = (await calls(main, "focus_main_window")).length;
    await map.evaluate(
      () =>
        void window.__TRVN__!.emitTo("main", "detached-map-action", {
          type: "open-listing",
          url: "http://coord.info/GC1A2B3",
        }),
    );
    await expect.poll(() => fake(main, (f) => f.opened)).toEqual(["http://coord.info/GC1A2B3"]);
    expect(await calls(main, "gc_browser_open_url")).toEqual([]);
    expect((await calls(main, "focus_main_window")).length).toBe(focusesBefore);
    expect(await main.locator('[data-tab="caches"][aria-current="page"]').count()).toBe(1);
  });
});
