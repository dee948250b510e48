// The cache list's records built by object literals of the keys the back end writes (its field table and
// the nested lists of src/db/cache_list_columns.cpp): in WebKit much faster than stores by key, as each
// property's site reads one column. Each literal takes column k for its k-th key; a table of other keys
// is built by stores (bridgeCacheList.ts).

type Columns = ArrayLike<unknown>[];
type Built = { [key: string]: unknown }[];

// A part's caches.
function buildCaches(c: Columns, count: number): Built {
  const out: Built = new Array(count);
  for (let i = 0; i < count; ++i) {
    out[i] = {
      id: c[0][i],
      gcCode: c[1][i],
      cacheId: c[2][i],
      name: c[3][i],
      cacheType: c[4][i],
      container: c[5][i],
      difficulty: c[6][i],
      terrain: c[7][i],
      favoritePoints: c[8][i],
      lat: c[9][i],
      lon: c[10][i],
      elevation: c[11][i],
      hasCorrectedCoords: c[12][i],
      origLat: c[13][i],
      origLon: c[14][i],
      placedBy: c[15][i],
      owner: c[16][i],
      ownerId: c[17][i],
      placedDate: c[18][i],
      country: c[19][i],
      state: c[20][i],
      available: c[21][i],
      archived: c[22][i],
      found: c[23][i],
      foundDate: c[24][i],
      foundLogId: c[25][i],
      shortDescription: c[26][i],
      shortDescriptionHtml: c[27][i],
      longDescription: c[28][i],
      longDescriptionHtml: c[29][i],
      encodedHints: c[30][i],
      url: c[31][i],
      gpxDesc: c[32][i],
      sym: c[33][i],
      importedAt: c[34][i],
      waypointCount: c[35][i],
      logCount: c[36][i],
      attributeCount: c[37][i],
      attributes: c[38][i],
      userData1: c[39][i],
      userData2: c[40][i],
      userData3: c[41][i],
      userData4: c[42][i],
      userFlag: c[43][i],
      personalNote: c[44][i],
      recentLogs: c[45][i],
      lastFoundDate: c[46][i],
      lastLogDate: c[47][i],
      consecutiveDnfCount: c[48][i],
      hasNeedsMaintenance: c[49][i],
    };
  }
  return out;
}

// A part's attributes.
function buildAttributes(c: Columns, count: number): Built {
  const out: Built = new Array(count);
  for (let i = 0; i < count; ++i) {
    out[i] = {
      attributeId: c[0][i],
      inc: c[1][i],
    };
  }
  return out;
}

// A part's recent logs.
function buildLogs(c: Columns, count: number): Built {
  const out: Built = new Array(count);
  for (let i = 0; i < count; ++i) {
    out[i] = {
      logType: c[0][i],
      logDate: c[1][i],
      finder: c[2][i],
    };
  }
  return out;
}

type Build = (c: Columns, count: number) => Built;

// A builder and its keys in order, as its literal gives them.
const probe: Columns = Array.from({ length: 64 }, () => [null]);
const known = (build: Build) => ({ keys: Object.keys(build(probe, 1)[0]), build });
export const CACHES = known(buildCaches);
export const ATTRIBUTES = known(buildAttributes);
export const LOGS = known(buildLogs);

// The literal builder of a table of exactly these keys in this order, if there is one.
export function builderFor(keys: readonly string[]): Build | undefined {
  for (const { keys: own, build } of [CACHES, ATTRIBUTES, LOGS])
    if (own.length === keys.length && own.every((key, i) => key === keys[i])) return build;
  return undefined;
}
