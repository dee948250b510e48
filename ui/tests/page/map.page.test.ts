// The map tab in Chromium against the fake bridge, with tiles from a 127.0.0.1 server.
import { afterEach, describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { formatBearing, formatDistance, haversineKm, initialBearingDeg } from "../../src/lib/geo";
import type { CacheRecord } from "../../src/lib/types";
import type { FakeFixture } from "../fake-bridge/fakeBridge";
import { settle, withPages } from "./harness";
import { DB_DIR, withDatabase } from "./fixtures";
import {
  fake,
  latLonAt,
  markerPixels,
  markersDrawn,
  tileMarkerImages,
  openMapPage,
  openMapTab,
  pointOf,
  settled,
  stageView,
  type MapPage,
  type StageView,
} from "./mapSupport";

const pages = withPages({ tiles: true });
let open: MapPage[] = [];

afterEach(async () => {
  for (const m of open) {
    expect(m.outside, "requests outside 127.0.0.1").toEqual([]);
    await m.context.close();
  }
  open = [];
});

const HOME = `${DB_DIR}/Home.db`;

function withCaches(caches: Partial<CacheRecord>[], extra: Partial<FakeFixture> = {}): FakeFixture {
  const base = withDatabase(extra);
  base.databases!.find((d) => d.path === HOME)!.caches = caches;
  return base;
}

async function start(fixture: FakeFixture): Promise<Page> {
  const m = await openMapPage(pages.browser, pages.url, pages.tiles, fixture);
  open.push(m);
  await openMapTab(m.page);
  await settled(m.page);
  return m.page;
}

const count = (page: Page) => page.locator('[data-map="count"]').textContent();
const stageData = (page: Page, key: string) =>
  page.locator('[data-map="stage"]').evaluate((el: HTMLElement, k) => el.dataset[k], key);

async function clickAt(page: Page, lat: number, lon: number) {
  const v = await stageView(page);
  const p = pointOf(v, lat, lon);
  await page.mouse.click(Math.round(p.x), Math.round(p.y));
}

// Distances of the spider's markers from its centre dot, in screen pixels.
async function spiderRadii(page: Page): Promise<{ dx: number; dy: number }[]> {
  return page.evaluate(() => {
    const centre = document.querySelector(".map-spider-center")!.getBoundingClientRect();
    const cx = centre.left + centre.width / 2;
    const cy = centre.top + centre.height / 2;
    return [...document.querySelectorAll(".leaflet-marker-pane .gc-marker")].map((el) => {
      const r = el.getBoundingClientRect();
      return { dx: r.left + r.width / 2 - cx, dy: r.top + r.height / 2 - cy };
    });
  });
}

describe("map tab", () => {
  it("draws from the local tiles, and each layer names its source", async () => {
    const page = await start(withDatabase());
    expect(await count(page)).toBe("5 Caches auf der Karte");
    await page.waitForFunction(() => document.querySelectorAll(".leaflet-tile-loaded").length > 0);
    expect(pages.tiles.requests.some((r) => r.startsWith("/osm/"))).toBe(true);
    const attribution = () => page.locator(".leaflet-control-attribution").textContent();
    expect(await attribution()).toContain("© OpenStreetMap contributors");
    for (const [layer, path, text] of [
      ["topo", "/topo/", "© OpenStreetMap, SRTM | © OpenTopoMap"],
      ["sat", "/sat/", "Tiles © Esri — Source: Esri, Maxar, Earthstar Geographics"],
      ["cycle", "/cycle/", "© OpenStreetMap | © CyclOSM"],
    ] as const) {
      const before = pages.tiles.requests.length;
      await page.locator(`[data-layer="${layer}"]`).click();
      await page.waitForFunction(
        ({ l }) => document.querySelector('[data-map="stage"]')?.getAttribute("data-base-layer") === l,
        { l: layer },
      );
      await expect.poll(() => pages.tiles.requests.slice(before).some((r) => r.startsWith(path))).toBe(true);
      expect(await attribution()).toContain(text);
    }
  });

  it("keeps centre, zoom and layer when the tab is opened again, without a new fit", async () => {
    const page = await start(withDatabase());
    await page.locator(".leaflet-control-zoom-out").click();
    await page.locator('[data-layer="topo"]').click();
    const before = await settled(page);
    await page.locator('[data-tab="caches"]').click();
    await openMapTab(page);
    const after = await settled(page);
    expect([after.lat, after.lon, after.zoom]).toEqual([before.lat, before.lon, before.zoom]);
    expect(await stageData(page, "baseLayer")).toBe("topo");
  });

  it("shows a stack of five as a badge; a click fans it out sorted by code and selects the first", async () => {
    const page = await start(withDatabase());
    const badge = page.locator(".map-stack-badge");
    expect(await badge.textContent()).toBe("5");
    await badge.hover();
    const tip = page.locator(".leaflet-tooltip", { hasText: "5 Caches an dieser Position" });
    await tip.waitFor();
    expect(await tip.textContent()).toContain("Klicken zum Auffächern");
    await badge.click();
    const card = page.locator('[data-map="info-card"]');
    expect(await card.getAttribute("data-code")).toBe("GC1A2B3");
    expect(await page.locator('[data-map="stack-counter"]').textContent()).toBe("1 / 5 an dieser Position");
    const radii = await spiderRadii(page);
    expect(radii).toHaveLength(5);
    // Icons sit on whole pixels.
    for (const r of radii) expect(Math.abs(Math.hypot(r.dx, r.dy) - 31.5)).toBeLessThanOrEqual(1);
    expect(radii[0]!.dx).toBeCloseTo(0, 0);
    expect(radii[0]!.dy).toBeLessThan(0);
    await page.locator('[data-action="stack-next"]').click();
    expect(await card.getAttribute("data-code")).toBe("GC2B3C4");
    await page.locator('[data-action="stack-prev"]').click();
    await page.locator('[data-action="stack-prev"]').click();
    expect(await card.getAttribute("data-code")).toBe("GC5E6F7");
    // A click on the empty map closes the spider and the card.
    const v = await stageView(page);
    await page.mouse.click(v.left + 60, v.top + v.height - 60);
    await card.waitFor({ state: "detached" });
    expect(await page.locator(".map-spider-center").count()).toBe(0);
  });

  it.each([
    [8, "a ring of 42 px"],
    [9, "a spiral starting 26 px above the centre"],
  ])("fans %i caches on one spot out as %s", async (n) => {
    const caches = Array.from({ length: n }, (_, i) => ({ gcCode: `GC${100 + i}`, lat: 50.2, lon: 8.7 }));
    const page = await start(withCaches(caches));
    await clickAt(page, 50.2, 8.7);
    const radii = await spiderRadii(page);
    expect(radii).toHaveLength(n);
    if (n === 8) for (const r of radii) expect(Math.abs(Math.hypot(r.dx, r.dy) - 42)).toBeLessThanOrEqual(1);
    else {
      expect(radii[0]!.dx).toBeCloseTo(0, 0);
      expect(Math.abs(radii[0]!.dy + 26)).toBeLessThanOrEqual(1);
      expect(Math.hypot(radii[8]!.dx, radii[8]!.dy)).toBeGreaterThan(26);
    }
  });

  it("paints each marker in its type colour and outline, active over archived, again after a zoom", async () => {
    const page = await start(
      withCaches([
        { gcCode: "GCTOP", cacheType: "Traditional Cache", lat: 50, lon: 9 },
        { gcCode: "GCLOW", cacheType: "Unknown Cache", archived: true, available: false, lat: 50, lon: 9 },
        { gcCode: "GCMYS", cacheType: "Unknown Cache", found: true, lat: 50, lon: 9.004 },
        { gcCode: "GCARC", cacheType: "Multi-cache", archived: true, available: false, lat: 50.002, lon: 9 },
      ]),
    );
    const off = (got: number[], want: number[]) => Math.max(...want.map((w, i) => Math.abs(got[i]! - w)));
    const near = (got: number[], want: number[]) =>
      expect(off(got, want), `${got} for ${want}`).toBeLessThanOrEqual(10);
    for (const zoomOut of [false, true]) {
      if (zoomOut) {
        await page.locator(".leaflet-control-zoom-out").click();
        await settled(page);
      }
      await markersDrawn(page, 4);
      const v = await stageView(page);
      const colour = async (lat: number, lon: number, dx = 0) => {
        const p = pointOf(v, lat, lon);
        return (await markerPixels(page, [{ x: p.x + dx, y: p.y }]))[0]!;
      };
      // The outline, 2 or 2.5 px wide at 7.5 px from the centre: one of the pixels there has its colour
      // (the marker's centre lies within half a pixel of the point).
      const ring = async (lat: number, lon: number, want: number[]) => {
        const errors = [];
        for (const dx of [6.5, 7, 7.5, 8]) errors.push(off(await colour(lat, lon, dx), want));
        expect(Math.min(...errors), `outline at ${lat}, ${lon}`).toBeLessThanOrEqual(10);
      };
      near(await colour(50, 9), [16, 185, 129, 255]);
      await ring(50, 9, [255, 255, 255, 255]);
      near(await colour(50, 9.004), [59, 130, 246, 255]);
      await ring(50, 9.004, [251, 191, 36, 255]);
      // An archived marker: a dot in the type colour on a dark disc with a red ring.
      near(await colour(50.002, 9), [245, 158, 11, 255]);
      near(await colour(50.002, 9, 5), [30, 41, 59, 255]);
      await ring(50.002, 9, [239, 68, 68, 255]);
      // Beside the markers the tile's markers image is clear.
      expect((await colour(50, 9, -40))[3]).toBe(0);
    }
  });

  // A drag draws the markers of the tiles it brings into view only; the tiles that stay keep theirs.
  it.each([
    { what: "a short drag", dx: -137, dy: 71, steps: 8, least: 40 },
    // in one move, which gives the map no speed to glide on after the release
    { what: "a drag over most of the view", dx: -0.7, dy: 0, steps: 1, least: 15 },
  ])("paints the markers where they are after $what and clears where they were", async ({ dx, dy, steps, least }) => {
    // 12 × 8 caches, each row a little to the right of the one above and each column a little lower than
    // the one to its left.
    const caches: Partial<CacheRecord>[] = [];
    for (let i = 0; i < 12; i++)
      for (let j = 0; j < 8; j++)
        caches.push({ gcCode: `GCG${i}${j}`, lat: 50.08 - j * 0.011 - i * 0.0008, lon: 9 + i * 0.023 + j * 0.0035 });
    const page = await start(withCaches(caches));
    await markersDrawn(page);
    const before = await stageView(page);
    const inside = (v: StageView, p: { x: number; y: number }) =>
      p.x > v.left + 12 && p.x < v.left + v.width - 12 && p.y > v.top + 12 && p.y < v.top + v.height - 12;
    // A marker's fill 5 px around its centre, inside its outline.
    const AROUND = [
      [0, 0],
      [-5, 0],
      [5, 0],
      [0, -5],
      [0, 5],
    ];
    const imagesBefore = await tileMarkerImages(page);
    // A fraction of the stage's width when below 1.
    const [mx, my] = [Math.abs(dx) < 1 ? dx * before.width : dx, dy];
    await page.mouse.move(before.left + before.width / 2, before.top + before.height / 2);
    await page.mouse.down();
    await page.mouse.move(before.left + before.width / 2 + mx, before.top + before.height / 2 + my, { steps });
    await page.mouse.up();
    const after = await settled(page);
    expect(after.lon).not.toBeCloseTo(before.lon, 3);
    await markersDrawn(page);
    const imagesAfter = await tileMarkerImages(page);
    const kept = Object.keys(imagesBefore).filter((tile) => tile in imagesAfter);
    expect(kept.length).toBeGreaterThan(0);
    for (const tile of kept) expect(imagesAfter[tile], tile).toBe(imagesBefore[tile]);
    const now = caches.map((c) => pointOf(after, c.lat!, c.lon!)).filter((p) => inside(after, p));
    expect(now.length).toBeGreaterThan(least);
    const got = await markerPixels(
      page,
      now.flatMap((p) => AROUND.map(([dx, dy]) => ({ x: p.x + dx!, y: p.y + dy! }))),
    );
    got.forEach((rgba, k) => {
      const worst = Math.max(...[16, 185, 129, 255].map((w, i) => Math.abs(rgba[i]! - w)));
      expect(
        worst,
        `marker ${Math.floor(k / AROUND.length)} at ${AROUND[k % AROUND.length]}: ${rgba}`,
      ).toBeLessThanOrEqual(10);
    });
    // Where the markers were before the drag, away from where any is now, the tiles are clear of markers.
    const gone = caches
      .map((c) => pointOf(before, c.lat!, c.lon!))
      .filter((p) => inside(after, p) && now.every((q) => Math.hypot(p.x - q.x, p.y - q.y) > 14));
    expect(gone.length).toBeGreaterThan(10);
    for (const rgba of await markerPixels(page, gone)) expect(rgba[3]).toBe(0);
  });

  it("escapes a cache name in its tooltip, so markup in it runs nothing", async () => {
    const name = '<img src=x onerror="window.__xss=1">Böse';
    const page = await start(
      withCaches([
        { gcCode: "GCXSS", name, lat: 50.3, lon: 8.4, difficulty: 2, terrain: 3.5 },
        { gcCode: "GCOK", name: "Gut", lat: 50.31, lon: 8.45 },
      ]),
    );
    const v = await stageView(page);
    const p = pointOf(v, 50.3, 8.4);
    await page.mouse.move(Math.round(p.x), Math.round(p.y));
    const tip = page.locator(".map-cache-tooltip");
    await tip.waitFor();
    expect(await tip.textContent()).toBe(`GCXSS · ${name} (2.0/3.5)`);
    expect(await tip.locator("img").count()).toBe(0);
    expect(await page.evaluate(() => (window as unknown as { __xss?: number }).__xss)).toBeUndefined();
  });

  it("gives a cache at 0/0 no marker but counts it; fit all centres on the one other cache at zoom 14", async () => {
    const page = await start(
      withCaches([
        { gcCode: "GCZERO", lat: 0, lon: 0 },
        { gcCode: "GCONE", lat: 48.5, lon: 9.1 },
      ]),
    );
    expect(await count(page)).toBe("2 Caches auf der Karte");
    expect(await stageData(page, "markers")).toBe("1");
    await page.locator(".leaflet-control-zoom-out").click();
    await settled(page);
    await page.locator('[data-action="map-fit"]').click();
    const v = await settled(page);
    expect(v.zoom).toBe(14);
    expect(v.lat).toBeCloseTo(48.5, 4);
    expect(v.lon).toBeCloseTo(9.1, 4);
  });

  it("clusters 20 caches of one spot into a 38 px bubble at zoom 14, and shows markers with a badge at 15", async () => {
    const caches = Array.from({ length: 20 }, (_, i) => ({ gcCode: `GC${200 + i}`, lat: 50.5, lon: 9.5 }));
    const page = await start(withCaches(caches));
    expect((await settled(page)).zoom).toBe(15);
    await page.locator('[data-action="map-cluster"]').click();
    expect(await page.locator(".map-cluster").count()).toBe(0);
    expect(await page.locator(".map-stack-badge").textContent()).toBe("20");
    await page.locator(".leaflet-control-zoom-out").click();
    await settled(page);
    const bubble = page.locator(".map-cluster");
    await bubble.waitFor();
    expect(await bubble.textContent()).toBe("20");
    expect(await bubble.getAttribute("class")).toContain("map-cluster-md");
    expect((await bubble.boundingBox())!.width).toBeCloseTo(38, 0);
    expect(await page.locator(".map-stack-badge").count()).toBe(0);
    // All on one point: the click zooms to at least 16 instead of fitting bounds.
    await bubble.click();
    expect((await settled(page)).zoom).toBe(16);
  });

  it("draws 161 m circles from zoom 12 for active physical caches and a stage, not a parking", async () => {
    const caches: Partial<CacheRecord>[] = [
      { gcCode: "GCTRAD", cacheType: "Traditional Cache", lat: 50.0, lon: 8.0 },
      { gcCode: "GCARCH", cacheType: "Traditional Cache", archived: true, lat: 50.002, lon: 8.004 },
      { gcCode: "GCVIRT", cacheType: "Virtual Cache", lat: 50.004, lon: 8.0 },
      { gcCode: "GCEVNT", cacheType: "Event Cache", lat: 50.004, lon: 8.004 },
      { gcCode: "GCMULT", cacheType: "Multi-cache", lat: 50.002, lon: 8.0, waypointCount: 2 },
    ];
    const fixture = withCaches(caches);
    fixture.databases![0]!.details = {
      GCMULT: {
        waypoints: [
          { code: "PKMULT", prefix: "PK", name: "Parken", waypointType: "Parking Area", lat: 50.001, lon: 8.002 },
          { code: "S1MULT", prefix: "S1", name: "Stage 1", waypointType: "Physical Stage", lat: 50.003, lon: 8.002 },
        ] as never,
      },
    };
    const page = await start(fixture);
    expect((await stageView(page)).zoom).toBeGreaterThanOrEqual(12);
    await page.locator('[data-action="map-proximity"]').click();
    await expect.poll(() => stageData(page, "circles")).toBe("2");
    await clickAt(page, 50.002, 8.0);
    await page.locator(".map-waypoint-marker").nth(1).waitFor();
    expect(await page.locator('[data-map="info-waypoints"]').textContent()).toBe(" · 2 Unterwegpunkte eingeblendet");
    expect(await page.locator(".map-waypoint-marker").allTextContents()).toEqual(["PK", "S1"]);
    await expect.poll(() => stageData(page, "circles")).toBe("3");
    expect(await page.locator('[data-map="proximity-hint"]').count()).toBe(0);
    while ((await stageView(page)).zoom > 11) {
      await page.locator(".leaflet-control-zoom-out").click();
      await settled(page);
    }
    expect(await page.locator('[data-map="proximity-hint"]').textContent()).toBe(
      "Für 161 m-Kreise näher heranzoomen (ab Zoom 12)",
    );
    await expect.poll(() => page.locator(".leaflet-overlay-pane path").count()).toBe(0);
  });

  it("shows the info card of a clicked cache with distance from home and its actions", async () => {
    const page = await start(
      withCaches(
        [
          {
            gcCode: "GCCARD",
            name: "Kartentest",
            lat: 50.1,
            lon: 8.7,
            found: true,
            foundDate: "2024-05-01T10:20:30+02:00",
            owner: "Olga",
            favoritePoints: 7,
            container: "Micro",
            url: "https://coord.info/GCCARD",
          },
          { gcCode: "GCOTHER", lat: 50.2, lon: 8.8 },
        ],
        { settings: { language: "de", theme: "dark", homeLat: 50.0, homeLon: 8.6, listingBrowser: "system" } },
      ),
    );
    await clickAt(page, 50.1, 8.7);
    const card = page.locator('[data-map="info-card"]');
    await card.waitFor();
    const meta = await page.locator('[data-map="info-meta"]').textContent();
    const distance = `${formatDistance(haversineKm(50, 8.6, 50.1, 8.7), "de")} · ${formatBearing(initialBearingDeg(50, 8.6, 50.1, 8.7), "de")}`;
    expect(meta).toBe(`Micro · Olga 7 ${distance}`);
    expect(await card.locator(".map-info-found").textContent()).toBe("Funddatum: 2024-05-01 10:20:30");
    expect(await card.locator(".pill-found").textContent()).toBe("Gefunden");
    expect(await card.locator('[data-action="edit-cache"]').isDisabled()).toBe(false);
    await card.locator('[data-action="open-listing"]').click();
    expect(await fake(page, (f) => f.opened)).toEqual(["https://coord.info/GCCARD"]);
    expect(await page.locator(".map-home-marker").count()).toBe(1);
    await card.locator('[data-action="show-in-table"]').click();
    await page.locator(".cache-table, [data-view='caches'], #cache-search-input").first().waitFor();
    expect(await page.locator('[data-tab="caches"]').getAttribute("aria-selected")).not.toBe("false");
  });
});

describe("area filter and measuring", () => {
  const spread: Partial<CacheRecord>[] = [
    { gcCode: "GCA1", lat: 50.0, lon: 8.0 },
    { gcCode: "GCA2", lat: 50.01, lon: 8.02 },
    { gcCode: "GCA3", lat: 50.02, lon: 8.04 },
  ];

  async function drag(page: Page, from: { x: number; y: number }, to: { x: number; y: number }) {
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    await page.mouse.move((from.x + to.x) / 2, (from.y + to.y) / 2);
    await page.mouse.move(to.x, to.y);
    await page.mouse.up();
  }

  it("sets no rectangle for a click, a thin one for a drag in one direction, and filters by it", async () => {
    const page = await start(withCaches(spread));
    const v = await stageView(page);
    const a = pointOf(v, 50.0, 8.0);
    await page.locator('[data-action="map-area-menu"]').click();
    await page.locator('[data-action="draw-rect"]').click();
    expect(await page.locator('[data-map="draw-banner"]').textContent()).toContain(
      "Klicken und ziehen, um ein Rechteck als Filter aufzuziehen (Esc = Abbruch)",
    );
    await drag(page, { x: Math.round(a.x), y: Math.round(a.y) }, { x: Math.round(a.x), y: Math.round(a.y) });
    await page.locator('[data-map="draw-banner"]').waitFor({ state: "detached" });
    expect(await page.locator('[data-map="area-pill"]').count()).toBe(0);
    // Over both first caches, thin in latitude.
    const b = pointOf(v, 50.01, 8.03);
    await page.locator('[data-action="map-area-menu"]').click();
    await page.locator('[data-action="draw-rect"]').click();
    await drag(
      page,
      { x: Math.round(a.x) - 5, y: Math.round(b.y) - 40 },
      { x: Math.round(b.x), y: Math.round(a.y) + 5 },
    );
    expect(await page.locator('[data-map="area-pill"]').textContent()).toBe("Bereich: Rechteck");
    expect(await count(page)).toBe("2 von 3 Caches auf der Karte (gefiltert)");
    await page.locator('[data-action="area-clear"]').click();
    expect(await count(page)).toBe("3 Caches auf der Karte");
  });

  it("shows a 25 m preview for a 15 m circle and sets none; a 30 m circle is set", async () => {
    const page = await start(withCaches(spread));
    for (let i = 0; i < 3; i++) {
      await page.locator(".leaflet-control-zoom-in").click();
      await settled(page);
    }
    const v = await stageView(page);
    const cx = Math.round(v.left + v.width / 2);
    const cy = Math.round(v.top + v.height / 2);
    const centre = latLonAt(v, cx, cy);
    // The pixel east of the centre at the wanted distance.
    const eastPx = (metres: number) => {
      for (let d = 1; d < 2000; d++) {
        const p = latLonAt(v, cx + d, cy);
        if (haversineKm(centre.lat, centre.lon, p.lat, p.lon) * 1000 >= metres) return cx + d;
      }
      throw new Error("too far");
    };
    await page.locator('[data-action="map-area-menu"]').click();
    await page.locator('[data-action="draw-circle"]').click();
    await page.mouse.move(cx, cy);
    await page.mouse.down();
    await page.mouse.move(eastPx(15), cy);
    const label = page.locator(".map-draw-label");
    await label.waitFor();
    expect(await label.textContent()).toBe("15 m");
    const previewWidth = await page.locator(".leaflet-overlay-pane path, .leaflet-pane canvas").count();
    expect(previewWidth).toBeGreaterThan(0);
    await page.mouse.up();
    await page.locator('[data-map="draw-banner"]').waitFor({ state: "detached" });
    expect(await page.locator('[data-map="area-pill"]').count()).toBe(0);

    await page.locator('[data-action="map-area-menu"]').click();
    await page.locator('[data-action="draw-circle"]').click();
    await drag(page, { x: cx, y: cy }, { x: eastPx(30), y: cy });
    // The pointer lands on whole pixels (0.4 m apart here).
    expect(await page.locator('[data-map="area-pill"]').textContent()).toMatch(/^Bereich: Kreis \((30|31) m\)$/);
  });

  it("finishes a polygon only from three points; Escape drops the points and keeps the area", async () => {
    const page = await start(withCaches(spread));
    const v = await stageView(page);
    const p0 = pointOf(v, 50.0, 8.0);
    const corners = [
      { x: Math.round(p0.x) - 30, y: Math.round(p0.y) - 30 },
      { x: Math.round(p0.x) + 30, y: Math.round(p0.y) - 30 },
      { x: Math.round(p0.x), y: Math.round(p0.y) + 30 },
    ];
    await page.locator('[data-action="map-area-menu"]').click();
    await page.locator('[data-action="draw-polygon"]').click();
    const banner = page.locator('[data-map="draw-banner"]');
    for (const [i, c] of corners.slice(0, 2).entries()) {
      await page.mouse.click(c.x, c.y);
      await expect.poll(() => banner.locator("span").textContent()).toContain(`(${i + 1}/3+)`);
    }
    expect(await banner.locator("span").textContent()).toBe("Punkte auf der Karte klicken (2/3+) · Esc = Abbruch");
    expect(await page.locator('[data-action="draw-finish"]').count()).toBe(0);
    await page.keyboard.press("Enter");
    await settle(page);
    expect(await banner.count()).toBe(1);
    await page.mouse.click(corners[2]!.x, corners[2]!.y);
    await expect
      .poll(() => banner.locator("span").textContent())
      .toBe("3 Punkte gesetzt · Doppelklick, Enter oder „Fertig“ zum Übernehmen");
    await page.keyboard.press("Enter");
    expect(await page.locator('[data-map="area-pill"]').textContent()).toBe("Bereich: Polygon (3 Pkt.)");
    expect(await count(page)).toBe("1 von 3 Caches auf der Karte (gefiltert)");

    await page.locator('[data-action="map-area-menu"]').click();
    await page.locator('[data-action="draw-polygon"]').click();
    await page.mouse.click(corners[0]!.x + 200, corners[0]!.y);
    await page.keyboard.press("Escape");
    await banner.waitFor({ state: "detached" });
    expect(await page.locator('[data-map="area-pill"]').textContent()).toBe("Bereich: Polygon (3 Pkt.)");
  });

  it("measures legs, total, direct distance and bearing; clicks on markers select nothing meanwhile", async () => {
    const page = await start(withCaches(spread));
    const v = await stageView(page);
    await page.locator('[data-action="map-measure"]').click();
    const bar = page.locator('[data-map="measure-bar"]');
    expect(await bar.locator('[data-measure="hint"]').textContent()).toBe(
      "Klicke Punkte auf der Karte an, um Strecken & Peilungen zu messen (Esc = Beenden)",
    );
    const first = pointOf(v, 50.0, 8.0);
    const pts = [
      { x: Math.round(first.x), y: Math.round(first.y) },
      { x: Math.round(first.x) + 150, y: Math.round(first.y) - 40 },
      { x: Math.round(first.x) + 260, y: Math.round(first.y) + 90 },
    ];
    for (const [i, pt] of pts.entries()) {
      await page.mouse.click(pt.x, pt.y);
      await expect.poll(() => page.locator(".gc-measure-seg-tooltip").count()).toBe(i);
      await settle(page);
    }
    const ll = pts.map((pt) => latLonAt(v, pt.x, pt.y));
    const leg = (a: { lat: number; lon: number }, b: { lat: number; lon: number }) =>
      haversineKm(a.lat, a.lon, b.lat, b.lon);
    const total = leg(ll[0]!, ll[1]!) + leg(ll[1]!, ll[2]!);
    expect(await bar.locator('[data-measure="total"]').textContent()).toBe(`Gesamt: ${formatDistance(total, "de")}`);
    expect(await bar.locator('[data-measure="direct"]').textContent()).toBe(
      `Luftlinie: ${formatDistance(leg(ll[0]!, ll[2]!), "de")}`,
    );
    expect(await bar.locator('[data-measure="bearing"]').textContent()).toBe(
      formatBearing(initialBearingDeg(ll[0]!.lat, ll[0]!.lon, ll[2]!.lat, ll[2]!.lon), "de"),
    );
    const labels = await page.locator(".gc-measure-seg-tooltip").allTextContents();
    expect(labels).toEqual([
      `${formatDistance(leg(ll[0]!, ll[1]!), "de")} · ${formatBearing(initialBearingDeg(ll[0]!.lat, ll[0]!.lon, ll[1]!.lat, ll[1]!.lon), "de")}`,
      `${formatDistance(leg(ll[1]!, ll[2]!), "de")} · ${formatBearing(initialBearingDeg(ll[1]!.lat, ll[1]!.lon, ll[2]!.lat, ll[2]!.lon), "de")}`,
    ]);
    // The first click lay on a cache marker: nothing was selected.
    expect(await page.locator('[data-map="info-card"]').count()).toBe(0);
    await bar.locator('[data-action="measure-undo"]').click();
    expect(await bar.locator('[data-measure="direct"]').count()).toBe(0);
    expect(await bar.locator('[data-measure="total"]').count()).toBe(1);
    await bar.locator('[data-action="measure-undo"]').click();
    expect(await bar.locator('[data-measure="hint"]').count()).toBe(1);
    await page.keyboard.press("Escape");
    await bar.waitFor({ state: "detached" });
  });
});
