// The map tile layers the page shows (their hosts are allowed by the page's content security policy).
// Local storage "trvn:mapTiles" ({osm, topo, sat, cycle}) may replace a layer's address template.
export interface TileLayerSpec {
  url: string;
  attribution: string;
  maxZoom: number;
  subdomains?: string;
}

export type TileLayerId = "osm" | "topo" | "sat" | "cycle";

const OSM_LINK = '<a href="https://www.openstreetmap.org/copyright">OpenStreetMap</a>';

export const TILE_LAYERS: Record<TileLayerId, TileLayerSpec> = {
  osm: {
    url: "https://tile.openstreetmap.org/{z}/{x}/{y}.png",
    attribution: `&copy; ${OSM_LINK} contributors`,
    maxZoom: 19,
  },
  topo: {
    url: "https://{s}.tile.opentopomap.org/{z}/{x}/{y}.png",
    attribution: `&copy; ${OSM_LINK}, SRTM | &copy; OpenTopoMap`,
    maxZoom: 17,
    subdomains: "abc",
  },
  sat: {
    url: "https://server.arcgisonline.com/ArcGIS/rest/services/World_Imagery/MapServer/tile/{z}/{y}/{x}",
    attribution: "Tiles &copy; Esri — Source: Esri, Maxar, Earthstar Geographics",
    maxZoom: 19,
  },
  cycle: {
    url: "https://{s}.tile-cyclosm.openstreetmap.fr/cyclosm/{z}/{x}/{y}.png",
    attribution: `&copy; ${OSM_LINK} | &copy; CyclOSM`,
    maxZoom: 19,
    subdomains: "abc",
  },
};

export const TILE_OVERRIDE_KEY = "trvn:mapTiles";

// An override is used only when it is an http or https template with {z}, {x} and {y}.
export function validTileTemplate(value: unknown): value is string {
  if (typeof value !== "string") return false;
  if (!/^https?:\/\//i.test(value)) return false;
  return value.includes("{z}") && value.includes("{x}") && value.includes("{y}");
}

function readOverrides(): Partial<Record<TileLayerId, string>> {
  try {
    const raw = typeof localStorage !== "undefined" ? localStorage.getItem(TILE_OVERRIDE_KEY) : null;
    if (!raw) return {};
    const parsed: unknown = JSON.parse(raw);
    if (!parsed || typeof parsed !== "object") return {};
    const out: Partial<Record<TileLayerId, string>> = {};
    for (const id of Object.keys(TILE_LAYERS) as TileLayerId[]) {
      const v = (parsed as Record<string, unknown>)[id];
      if (validTileTemplate(v)) out[id] = v;
    }
    return out;
  } catch {
    return {};
  }
}

export function tileLayerSpec(id: TileLayerId): TileLayerSpec {
  const base = TILE_LAYERS[id];
  const url = readOverrides()[id];
  return url ? { ...base, url } : base;
}

export const OSM_TILES: TileLayerSpec = TILE_LAYERS.osm;
