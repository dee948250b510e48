import { afterEach, describe, expect, it } from "vitest";
import { TILE_LAYERS, TILE_OVERRIDE_KEY, tileLayerSpec } from "./mapTiles";

afterEach(() => localStorage.removeItem(TILE_OVERRIDE_KEY));

describe("map tiles", () => {
  it("names the public servers with their maximum zoom", () => {
    expect(Object.entries(TILE_LAYERS).map(([id, s]) => [id, s.url, s.maxZoom])).toEqual([
      ["osm", "https://tile.openstreetmap.org/{z}/{x}/{y}.png", 19],
      ["topo", "https://{s}.tile.opentopomap.org/{z}/{x}/{y}.png", 17],
      ["sat", "https://server.arcgisonline.com/ArcGIS/rest/services/World_Imagery/MapServer/tile/{z}/{y}/{x}", 19],
      ["cycle", "https://{s}.tile-cyclosm.openstreetmap.fr/cyclosm/{z}/{x}/{y}.png", 19],
    ]);
  });
  it.each([
    ["http://127.0.0.1:9/{z}/{x}/{y}.png", true],
    ["https://tiles.example/{z}/{y}/{x}", true],
    ["ftp://127.0.0.1/{z}/{x}/{y}", false],
    ["javascript:{z}{x}{y}", false],
    ["http://127.0.0.1/{z}/{x}", false],
    [42, false],
  ])("an override %j is used: %s", (url, used) => {
    localStorage.setItem(TILE_OVERRIDE_KEY, JSON.stringify({ topo: url }));
    expect(tileLayerSpec("topo").url === url).toBe(used);
    expect(tileLayerSpec("osm").url).toBe(TILE_LAYERS.osm.url);
  });
  it("ignores an unreadable override", () => {
    localStorage.setItem(TILE_OVERRIDE_KEY, "{not json");
    expect(tileLayerSpec("sat")).toEqual(TILE_LAYERS.sat);
  });
});
