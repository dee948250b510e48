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

// The marker canvases' pixels (RGBA) at screen points: the canvases are tiles of one picture, the one
// under a point answers (clear where none is).
export function markerPixels(page: Page, points: { x: number; y: number }[]): Promise<number[][]> {
  return page.evaluate((points) => {
    const tiles = [
      ...document.querySelectorAll<HTMLCanvasElement>("canvas.cache-marker-canvas, .cache-marker-canvas canvas"),
    ].map((c) => ({
      c,
      r: c.getBoundingClientRect(),
    }));
    return points.map(({ x, y }) => {
      const tile = tiles.find(({ r }) => x >= r.left && x < r.right && y >= r.top && y < r.bottom);
      if (!tile) return [0, 0, 0, 0];
      const { c, r } = tile;
      const px = Math.floor(((x - r.left) * c.width) / r.width);
      const py = Math.floor(((y - r.top) * c.height) / r.height);
      return [...c.getContext("2d")!.getImageData(px, py, 1, 1).data];
    });
  }, points);
}
