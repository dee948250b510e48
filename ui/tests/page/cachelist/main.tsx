// A page that mounts the caches tab over an in-memory back end, for the Chromium page tests.
import { StrictMode, useCallback, useMemo, useState } from "react";
import { createRoot } from "react-dom/client";
import { CacheListView, useCacheList, type ListCache } from "../../../src/app/cache-list";
import { defaultCacheFilter } from "../../../src/features/filters";
import type { TableViewState } from "../../../src/features/cache-table";
import type { DrawerApi } from "../../../src/features/cache-detail";
import { generateCaches } from "../../../bench/generate";
import { DRAWER_TEXTS } from "../../../src/features/cache-detail/testing/texts";
import { TABLE_TEXTS } from "../../../src/features/cache-table/testing/texts";
import "../../../src/styles/index.css";

interface Calls {
  saved: { db: string; json: string }[];
  loads: string[];
  answered: string[]; // the loads answered, in that order
  copied: string[];
  stored: Record<string, string | null>;
}

declare global {
  interface Window {
    __calls: Calls;
    __xss?: boolean;
  }
}

const params = new URLSearchParams(location.search);
const count = Number(params.get("n") ?? "5000");
const calls: Calls = {
  saved: [],
  loads: [],
  answered: [],
  copied: [],
  stored: JSON.parse(params.get("stored") ?? "{}"),
};
window.__calls = calls;

const LIST_TEXTS = {
  emptyNoDbTitle: "No SQLite database active",
  emptyNoDbDesc: "Create or open a database.",
  btnNewDb: "Create new database",
  btnOpenDb: "Open database",
  emptyDbTitle: (name: string) => `"${name}" is empty`,
  emptyDbDesc: "Import GPX files.",
  btnImportGpxLong: "Import GPX file",
  importing: "Importing...",
  btnImportGsak: "Import GSAK",
};
const texts = { ...TABLE_TEXTS, ...DRAWER_TEXTS, ...LIST_TEXTS };
const lists: Record<string, ListCache[]> = {
  "/db/a.db": generateCaches(count, 11) as unknown as ListCache[],
  "/db/b.db": generateCaches(50, 12) as unknown as ListCache[],
};
const wait = (ms: number) => new Promise((r) => setTimeout(r, ms));

const drawerApi: DrawerApi = {
  getCacheDetail: async (code) => {
    calls.loads.push(`detail:${code}`);
    const c = Object.values(lists)
      .flat()
      .find((x) => x.gcCode === code)!;
    return {
      ...c,
      shortDescription: "<b>Short</b> intro",
      longDescription: `<p>Long description of ${code}</p><img src=x onerror="window.__xss=true"><script>window.__xss=true</script>`,
    };
  },
  getWaypoints: async (code) => {
    calls.loads.push(`waypoints:${code}`);
    return [
      {
        code: `PK${code.slice(2)}`,
        prefix: "PK",
        name: "Parking",
        waypointType: "Parking Area",
        lat: 50.1,
        lon: 8.1,
        comment: '<img src=x onerror="window.__xss=true">',
      },
    ];
  },
  getCacheAttributes: async (code) => {
    calls.loads.push(`attributes:${code}`);
    return [{ attributeId: 1, inc: true, name: "Dogs" }];
  },
  getCacheLogs: async (code) => {
    calls.loads.push(`logs:${code}`);
    await wait(code.endsWith("1") ? 300 : 10);
    calls.answered.push(`logs:${code}`);
    return Array.from({ length: 7 }, (_, i) => ({
      logId: `${code}-${i}`,
      logDate: `2024-02-0${i + 1}`,
      logType: i === 0 ? "Didn't find it" : "Found it",
      finder: `cacher${i}`,
      text: `Log ${i} for ${code} <img src=x onerror="window.__xss=true">`,
      encoded: false,
    }));
  },
};

function App() {
  const [dbPath, setDbPath] = useState<string>("/db/a.db");
  const [selected, setSelected] = useState<string | null>(null);
  const [checked, setChecked] = useState<string[]>([]);
  const [search, setSearch] = useState("");
  const [views] = useState(() => new Map<string | null, TableViewState>());
  const [copyKey, setCopyKey] = useState<string | null>(null);
  const caches = lists[dbPath]!;
  const ruleApi = useMemo(() => ({ matchDescriptionRules: async () => [], matchLogFilter: async () => [] }), []);
  const filter = useMemo(() => defaultCacheFilter(), []);
  const home = useMemo(() => ({ lat: 50.5, lon: 9 }), []);
  const list = useCacheList(dbPath, caches, search, filter, home, ruleApi);
  const tableApi = useMemo(
    () => ({
      getTableColumns: async () => {
        await wait(20);
        return calls.stored[dbPath] ?? null;
      },
      saveTableColumns: async (json: string) => {
        calls.saved.push({ db: dbPath, json });
        calls.stored[dbPath] = json;
      },
    }),
    [dbPath],
  );
  const switchDb = (path: string) => {
    setDbPath(path);
    setSelected(null);
    setChecked([]);
  };
  const onCopy = useCallback((text: string, key: string) => {
    calls.copied.push(text);
    setCopyKey(key);
  }, []);
  const noop = () => {};
  return (
    <div style={{ display: "flex", flexDirection: "column", height: "100vh" }}>
      <div className="test-bar">
        <input aria-label="search" value={search} onChange={(e) => setSearch(e.target.value)} />
        <button type="button" onClick={() => switchDb("/db/a.db")}>
          db a
        </button>
        <button type="button" onClick={() => switchDb("/db/b.db")}>
          db b
        </button>
        <span data-testid="counts">{`${list.filtered.length}/${caches.length}/${checked.length}`}</span>
      </div>
      <CacheListView
        dbPath={dbPath}
        dbName={dbPath}
        allCaches={caches}
        filtered={list.filtered as ListCache[]}
        loading={false}
        importing={false}
        reference={list.reference}
        language="en"
        texts={texts}
        api={tableApi}
        drawerApi={drawerApi}
        selectedCode={selected}
        onSelect={setSelected}
        checkedCodes={checked}
        onCheckedCodesChange={setChecked}
        onToggleUserFlag={noop}
        onDeleteChecked={noop}
        onCopy={onCopy}
        copyKey={copyKey}
        badge={(type) => ({ label: type.split(" ")[0]!, className: "badge-other" })}
        viewState={views.get(dbPath) ?? null}
        onViewStateChange={(v) => views.set(v.dbPath, v)}
        onNewDb={noop}
        onOpenDb={noop}
        onImportGpx={noop}
        onImportGsak={noop}
        onEdit={noop}
        onShowOnMap={noop}
        onOpenListing={noop}
        onDelete={noop}
        onSaveNote={async () => undefined}
      />
    </div>
  );
}

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <App key="app" />
  </StrictMode>,
);
