// The map tile layers the page shows (their hosts are allowed by the page's content security policy).
export interface TileLayerSpec {
  url: string;
  attribution: string;
  maxZoom: number;
}

export const OSM_TILES: TileLayerSpec = {
  url: "https://tile.openstreetmap.org/{z}/{x}/{y}.png",
  attribution: "© OpenStreetMap contributors",
  maxZoom: 19,
};
