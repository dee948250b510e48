// Helpers of the map page tests: a page whose map tiles come from a 127.0.0.1 server (any other request is
// aborted and counted), and the screen position of a point from the centre and zoom the map stage carries.
import type { Browser, BrowserContext, Page } from "playwright-core";
import type { FakeFixture } from "../fake-bridge/fakeBridge";
import { blockOutside, openInContext, settle, type TileServer } from "./harness";

export { fake } from "./harness";

export interface MapPage {
  context: BrowserContext;
  page: Page;
  problems: string[];
  outside: string[];
}

export function tileStorage(tiles: TileServer): Record<string, string> {
  return { "trvn:mapTiles": JSON.stringify(tiles.templates) };
}

export async function openMapPage(
  browser: Browser,
  baseUrl: string,
  tiles: TileServer,
  fixture: FakeFixture,
  path = "/index.html",
): Promise<MapPage> {
  const context = await browser.newContext({ viewport: { width: 1280, height: 860 }, colorScheme: "dark" });
  const outside = await blockOutside(context);
  const { page, problems } = await openInContext(context, baseUrl, fixture, path, tileStorage(tiles));
  return { context, page, problems, outside };
}

export async function openMapTab(page: Page): Promise<void> {
  await page.locator('[data-tab="map"]').click();
  await page.locator('[data-map="stage"][data-zoom]').waitFor();
}

export interface StageView {
  lat: number;
  lon: number;
  zoom: number;
  left: number;
  top: number;
  width: number;
  height: number;
}

export async function stageView(page: Page, root = ""): Promise<StageView> {
  const stage = page.locator(`${root} [data-map="stage"]`.trim()).first();
  const box = (await stage.boundingBox())!;
  const data = await stage.evaluate((el: HTMLElement) => ({ ...el.dataset }));
  return {
    lat: Number(data.centerLat),
    lon: Number(data.centerLon),
    zoom: Number(data.zoom),
    left: box.x,
    top: box.y,
    width: box.width,
    height: box.height,
  };
}

// Waits until the map has stopped moving: no move under way, and the centre and zoom read the same before
// and after the page has come to rest (its calls answered, the frames after them drawn).
export async function settled(page: Page): Promise<StageView> {
  await page.locator('[data-map="stage"]:not([data-moving])').first().waitFor();
  let last = await stageView(page);
  for (;;) {
    await settle(page);
    await page.locator('[data-map="stage"]:not([data-moving])').first().waitFor();
    const now = await stageView(page);
    if (now.lat === last.lat && now.lon === last.lon && now.zoom === last.zoom) return now;
    last = now;
  }
}

const worldX = (lon: number) => (lon + 180) / 360;
const worldY = (lat: number) => {
  const s = Math.sin((lat * Math.PI) / 180);
  return 0.5 - Math.log((1 + s) / (1 - s)) / (4 * Math.PI);
};

// Page coordinates of a point on the map.
export function pointOf(v: StageView, lat: number, lon: number): { x: number; y: number } {
  const scale = 256 * 2 ** v.zoom;
  return {
    x: v.left + v.width / 2 + (worldX(lon) - worldX(v.lon)) * scale,
    y: v.top + v.height / 2 + (worldY(lat) - worldY(v.lat)) * scale,
  };
}

// The map position under a page coordinate.
export function latLonAt(v: StageView, x: number, y: number): { lat: number; lon: number } {
  const scale = 256 * 2 ** v.zoom;
  const wx = worldX(v.lon) + (x - v.left - v.width / 2) / scale;
  const wy = worldY(v.lat) + (y - v.top - v.height / 2) / scale;
  const lon = wx * 360 - 180;
  const lat = (Math.atan(Math.sinh(Math.PI * (1 - 2 * wy))) * 180) / Math.PI;
  return { lat, lon };
}

// The markers' pixels (RGBA) at screen points: the image of markers drawn into the map tile under a point
// answers (clear where the tile has none, or no tile is).
export function markerPixels(page: Page, points: { x: number; y: number }[]): Promise<number[][]> {
  return page.evaluate(async (points) => {
    const tiles = [...document.querySelectorAll<HTMLElement>(".map-marked-tile")].map((el) => ({
      el,
      r: el.getBoundingClientRect(),
      url: /^url\("(blob:[^"]+)"\)/.exec(el.style.backgroundImage)?.[1] ?? null,
    }));
    const pictures = new Map<string, CanvasRenderingContext2D>();
    const picture = async (url: string) => {
      let ctx = pictures.get(url);
      if (!ctx) {
        const img = new Image();
        img.src = url;
        await img.decode();
        const c = document.createElement("canvas");
        c.width = img.naturalWidth;
        c.height = img.naturalHeight;
        ctx = c.getContext("2d")!;
        ctx.drawImage(img, 0, 0);
        pictures.set(url, ctx);
      }
      return ctx;
    };
    const out: number[][] = [];
    for (const { x, y } of points) {
      // the tile on top (the latest of the tiles under the point)
      const tile = tiles.findLast(({ r }) => x >= r.left && x < r.right && y >= r.top && y < r.bottom);
      if (!tile?.url) {
        out.push([0, 0, 0, 0]);
        continue;
      }
      const ctx = await picture(tile.url);
      const { r } = tile;
      const px = Math.floor(((x - r.left) * ctx.canvas.width) / r.width);
      const py = Math.floor(((y - r.top) * ctx.canvas.height) / r.height);
      out.push([...ctx.getImageData(px, py, 1, 1).data]);
    }
    return out;
  }, points);
}

// Waits until the tiles in view show their markers (none waits for them), and `count` of them (or some)
// have their centre in the view.
export function markersDrawn(page: Page, count?: number): Promise<unknown> {
  return page.waitForFunction((count) => {
    const box = document.querySelector<HTMLElement>(".leaflet-container");
    if (!box || "markersPending" in box.dataset || !("markersDrawn" in box.dataset)) return false;
    const drawn = Number(box.dataset.markersDrawn);
    return count === undefined ? drawn > 0 : drawn === count;
  }, count);
}

// The address of each tile's markers image, by the tile's "z/x/y".
export function tileMarkerImages(page: Page): Promise<Record<string, string>> {
  return page.evaluate(() => {
    const out: Record<string, string> = {};
    for (const el of document.querySelectorAll<HTMLElement>(".map-marked-tile[data-tile]")) {
      const url = /^url\("(blob:[^"]+)"\)/.exec(el.style.backgroundImage)?.[1];
      if (url) out[el.dataset.tile!] = url;
    }
    return out;
  });
}
