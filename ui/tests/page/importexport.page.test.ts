import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { fake, settle, withPages } from "./harness";
import type { FakeFixture } from "../fake-bridge/fakeBridge";
import { withDatabase, withoutDatabase } from "./fixtures";

const pages = withPages();

async function start(fixture: FakeFixture) {
  const { page, problems } = await pages.open(fixture);
  await page.locator('[data-shell="main"]').waitFor();
  await page.waitForFunction(() => window.__FAKE__!.listenerCount("trvn://drag-drop") > 0);
  return { page, problems };
}

const drop = (page: Page, paths: string[]) =>
  page.evaluate((p) => window.__FAKE__!.emit("trvn://drag-drop", { paths: p }), paths);
// The commands after start-up, with their arguments.
const transferCalls = (page: Page) =>
  fake(page, (f) =>
    f.calls.filter((c) => /^import_|^export_/.test(c.cmd)).map((c) => `${c.cmd} ${JSON.stringify(c.args)}`),
  );
// The first progress each import showed, read from the dialog while the fake holds the import.
const progressLabel = (page: Page) => page.locator(".transfer-progress .transfer-label").textContent();
const toast = (page: Page) => page.locator(".toast .toast-text");

const FIXTURE_CACHES = { "/in/new.GPX": [{ gcCode: "GCNEW1", name: "Neu am Bach" }] };

describe("dropped files", () => {
  it.each<{
    name: string;
    fixture: FakeFixture;
    paths: string[];
    calls: string[];
    toast: string | null;
    progress?: { label: string; stage: string; files?: string };
  }>([
    {
      name: "no database: .gpx, .txt and .lua import only the macro",
      fixture: withoutDatabase(),
      paths: ["/in/a.gpx", "/in/geocache_visits.txt", "/in/tool.lua"],
      calls: ['import_macro_files {"paths":["/in/tool.lua"]}'],
      toast: "Bitte zuerst eine Datenbank anlegen oder öffnen.",
    },
    {
      name: "two .pdf",
      fixture: withDatabase(),
      paths: ["/in/a.pdf", "/in/b.pdf"],
      calls: [],
      toast:
        "2 Dateien mit nicht unterstütztem Dateityp. Unterstützt: .gpx, .zip, .txt/.log (Field Notes), .db3/.sqlite/.db (GSAK), .csv (Project-GC), .lua (Makro).",
    },
    {
      name: "a .loc alone is no supported type",
      fixture: withDatabase(),
      paths: ["/in/geocache.loc"],
      calls: [],
      toast:
        "Nicht unterstützter Dateityp. Unterstützt: .gpx, .zip, .txt/.log (Field Notes), .db3/.sqlite/.db (GSAK), .csv (Project-GC), .lua (Makro).",
    },
    {
      name: "a Project-GC CSV after the caches, before the field notes",
      fixture: withDatabase(),
      paths: ["/in/notes.txt", "/in/pgc.CSV", "/in/a.gpx", "/in/x.loc"],
      calls: [
        'import_gpx_files {"paths":["/in/a.gpx"]}',
        'import_project_gc_csv {"path":"/in/pgc.CSV"}',
        'import_field_notes {"paths":["/in/notes.txt"]}',
      ],
      toast: null,
    },
    {
      name: "an upper-case .GPX",
      fixture: withDatabase({ importFiles: FIXTURE_CACHES, holds: ["import_gpx_files"] }),
      paths: ["/in/new.GPX"],
      calls: ['import_gpx_files {"paths":["/in/new.GPX"]}'],
      toast: null,
      progress: { label: "new.GPX", stage: "Auswerten" },
    },
    {
      name: "a first .zip",
      fixture: withDatabase({ holds: ["import_gpx_files"] }),
      paths: ["/in/pq.zip", "/in/b.gpx", "/in/x.pdf"],
      calls: ['import_gpx_files {"paths":["/in/pq.zip","/in/b.gpx"]}'],
      toast: null,
      progress: { label: "pq.zip", stage: "Entpacken", files: "Datei 1 / 2" },
    },
    {
      name: "two GSAK files and field notes, one after another",
      fixture: withDatabase(),
      paths: ["/in/notes.txt", "/in/b.db3", "/in/a.sqlite"],
      calls: [
        'import_gsak_database {"path":"/in/b.db3"}',
        'import_gsak_database {"path":"/in/a.sqlite"}',
        'import_field_notes {"paths":["/in/notes.txt"]}',
      ],
      toast: null,
    },
  ])("$name", async ({ fixture, paths, calls, toast: text, progress }) => {
    const { page } = await start(fixture);
    await page.locator(".db-switcher").waitFor();
    await drop(page, paths);
    if (progress) {
      await page.locator(".transfer-progress").waitFor();
      expect(await progressLabel(page)).toBe(progress.label);
      expect(await page.locator(".transfer-stage span").first().textContent()).toBe(progress.stage);
      if (progress.files) expect(await page.locator(".transfer-file-counter").textContent()).toBe(progress.files);
      await fake(page, (f) => f.release("import_gpx_files"));
    }
    if (text) await toast(page).filter({ hasText: text }).waitFor();
    if (calls.some((c) => /^import_(gsak|gpx|field|project)/.test(c)))
      await page.locator(".import-summary-dialog").waitFor();
    await expect.poll(() => transferCalls(page)).toEqual(calls);
    await page.context().close();
  });

  it("ignores a drop while importing, then shows the summary and the new row", async () => {
    const { page } = await start(withDatabase({ importFiles: FIXTURE_CACHES, holds: ["import_gpx_files"] }));
    await page.locator(".db-switcher").waitFor();
    await drop(page, ["/in/new.GPX"]);
    await page.locator(".transfer-progress").waitFor();
    await drop(page, ["/in/other.gpx"]);
    await fake(page, (f) => f.release("import_gpx_files"));
    await page.locator(".import-summary-dialog").waitFor();
    expect(await page.locator("#import-summary-title").textContent()).toBe("GPX / ZIP-Import Zusammenfassung");
    expect(await page.locator('[data-part="meta"]').textContent()).toBe("1 Datei verarbeitet");
    expect(await page.locator('[data-part="total"]').textContent()).toBe("Gesamt in DB: 6 Caches");
    expect(await page.locator(".import-summary-table tbody tr").first().textContent()).toBe("Caches+10");
    expect(await transferCalls(page)).toEqual(['import_gpx_files {"paths":["/in/new.GPX"]}']);
    await page.keyboard.press("Enter");
    await page.locator(".import-summary-dialog").waitFor({ state: "detached" });
    await page.locator('[data-gc-code="GCNEW1"], tr:has-text("GCNEW1")').first().waitFor();
    await page.context().close();
  });
});

describe("menu imports", () => {
  it.each([
    [
      "de",
      "GPX / ZIP importieren...",
      {
        title: "GPX- oder ZIP-Datei(en) importieren",
        multiple: true,
        filters: [
          { name: "GPX / ZIP-Dateien", extensions: ["gpx", "zip"] },
          { name: "GPX-Dateien", extensions: ["gpx"] },
          { name: "ZIP-Archiv", extensions: ["zip"] },
        ],
      },
    ],
    [
      "en",
      "Import field notes...",
      {
        title: "Import Field Notes (geocache_visits.txt)",
        multiple: true,
        filters: [{ name: "Field Notes (Text File)", extensions: ["txt", "log"] }],
      },
    ],
    [
      "en",
      "Import GSAK database...",
      {
        title: "Import GSAK Database (sqlite.db3)",
        multiple: false,
        filters: [{ name: "GSAK SQLite Database", extensions: ["db3", "sqlite", "db"] }],
      },
    ],
    [
      "de",
      "Makro-Datei importieren...",
      {
        title: "Makro-Datei(en) importieren (.lua)",
        multiple: true,
        filters: [{ name: "Lua-Makro", extensions: ["lua"] }],
      },
    ],
  ])("%s %s: the dialog's options; a cancelled dialog changes nothing", async (language, entry, options) => {
    const { page } = await start(withDatabase({ settings: { language } }));
    await page.locator(".db-switcher").waitFor();
    const before = await fake(page, (f) => f.calls.length);
    await page.locator(".import-btn").click();
    await page.getByRole("menuitem", { name: entry }).click();
    await page.waitForFunction(() => window.__FAKE__!.dialogs.length > 0);
    expect(await fake(page, (f) => f.dialogs[0]!.options)).toEqual(options);
    await settle(page);
    expect(await fake(page, (f) => f.calls.length)).toBe(before);
    expect(await toast(page).count()).toBe(0);
    await page.context().close();
  });

  it("imports the chosen GSAK database and reloads", async () => {
    const { page } = await start(withDatabase({ importFiles: { "/in/sqlite.db3": [{ gcCode: "GCGSAK" }] } }));
    await page.locator(".db-switcher").waitFor();
    await fake(page, (f) => f.openResults.push("/in/sqlite.db3"));
    await page.locator(".import-btn").click();
    await page.getByRole("menuitem", { name: "GSAK-Datenbank importieren..." }).click();
    await page.locator("#import-summary-title", { hasText: "GSAK-Import Zusammenfassung" }).waitFor();
    const cmds = await fake(page, (f) => f.calls.map((c) => c.cmd));
    expect(cmds.slice(cmds.indexOf("import_gsak_database"))).toEqual(
      expect.arrayContaining(["import_gsak_database", "get_db_status", "get_caches"]),
    );
    expect(await page.locator(".db-switcher").textContent()).toContain("Home");
    await page.context().close();
  });
});

const fifty = Array.from({ length: 50 }, (_, i) => ({
  gcCode: `GCX${String(i + 1).padStart(2, "0")}`,
  name: `Name ${String(i + 1).padStart(2, "0")}`,
}));

describe("exports", () => {
  it.each([
    [
      "de",
      "HTML-Tour exportieren...",
      {
        title: "HTML-Tourliste speichern",
        defaultPath: "Home_tour.html",
        filters: [{ name: "HTML-Dokument", extensions: ["html", "htm"] }],
      },
      'export_html_tour_file {"path":"/out/t.html","gcCodes":["GCX48","GCX45","GCX41"],"title":"Home","lang":"de"}',
      "HTML exportiert: 3 Caches.",
    ],
    [
      "en",
      "Export HTML tour...",
      {
        title: "Save HTML Tour List",
        defaultPath: "Home_tour.html",
        filters: [{ name: "HTML Document", extensions: ["html", "htm"] }],
      },
      'export_html_tour_file {"path":"/out/t.html","gcCodes":["GCX48","GCX45","GCX41"],"title":"Home","lang":"en"}',
      "HTML exported: 3 caches.",
    ],
    [
      "de",
      "KML / KMZ exportieren...",
      {
        title: "Gefilterte Caches als KML / KMZ exportieren",
        defaultPath: "Home_export.kmz",
        filters: [
          { name: "Google Earth KMZ (komprimiert)", extensions: ["kmz"] },
          { name: "Google Earth KML", extensions: ["kml"] },
        ],
      },
      'export_kml_file {"path":"/out/t.KML","gcCodes":["GCX48","GCX45","GCX41"],"docName":"Home","lang":"de"}',
      "KML exportiert: 3 Caches.",
    ],
    [
      "en",
      "Export Garmin GGZ...",
      {
        title: "Export Filtered Caches as Garmin GGZ",
        defaultPath: "Home_export.ggz",
        filters: [{ name: "Garmin GGZ File", extensions: ["ggz"] }],
      },
      'export_ggz_file {"path":"/out/t.ggz","gcCodes":["GCX48","GCX45","GCX41"]}',
      "Garmin GGZ exported: 3 caches.",
    ],
    [
      "en",
      "Export GeoJSON...",
      {
        title: "Export Filtered Caches as GeoJSON",
        defaultPath: "Home_export.geojson",
        filters: [{ name: "GeoJSON File", extensions: ["geojson", "json"] }],
      },
      'export_geojson_file {"path":"/out/t.geojson","gcCodes":["GCX48","GCX45","GCX41"]}',
      "GeoJSON exported: 3 caches.",
    ],
    [
      "de",
      "Garmin POI (CSV) exportieren...",
      {
        title: "Garmin POI-CSV speichern",
        defaultPath: "Home_poi.csv",
        filters: [{ name: "CSV-Datei", extensions: ["csv"] }],
      },
      'export_garmin_poi_csv_file {"path":"/out/t.csv","gcCodes":["GCX48","GCX45","GCX41"]}',
      "Garmin POI-CSV exportiert: 3 Caches.",
    ],
    [
      "de",
      "Tabelle als CSV exportieren...",
      {
        title: "Aktuelle Tabelle als CSV exportieren",
        defaultPath: "Home_export.csv",
        filters: [{ name: "CSV-Datei", extensions: ["csv"] }],
      },
      "export_csv_file",
      /^CSV exportiert: 3 Caches \(\d+ Spalten\)\.$/,
    ],
    [
      "en",
      "Export table as CSV...",
      {
        title: "Export Current Table as CSV",
        defaultPath: "Home_export.csv",
        filters: [{ name: "CSV File", extensions: ["csv"] }],
      },
      "export_csv_file",
      /^CSV exported: 3 caches \(\d+ columns\)\.$/,
    ],
  ])("%s %s: 3 of 50 ticked under a name sort descending", async (language, entry, options, call, toastText) => {
    const { page } = await start(
      withDatabase({
        settings: { language },
        databases: [{ path: "/home/geo/db/Home.db", sizeBytes: 1, caches: fifty }],
        recent: ["/home/geo/db/Home.db"],
        activePath: "/home/geo/db/Home.db",
      }),
    );
    await page.locator('tr[data-gc-code="GCX01"]').waitFor();
    await page.locator('th[data-col="name"]').click();
    await page.locator('th[data-col="name"]').click();
    await page.locator('table.cache-table[data-sort-dir="desc"]').waitFor();
    for (const code of ["GCX41", "GCX48", "GCX45"])
      await page.locator(`tr[data-gc-code="${code}"] td[data-col="name"]`).click({ modifiers: ["Control"] });
    expect(await page.locator("tr.checked").count()).toBe(3);

    // A cancelled save dialog changes nothing.
    await page.locator(".export-btn").click();
    await page.getByRole("menuitem", { name: entry }).click();
    await page.waitForFunction(() => window.__FAKE__!.dialogs.length === 1);
    await settle(page);
    expect(await transferCalls(page)).toEqual([]);

    await page.evaluate(
      (path) => window.__FAKE__!.saveResults.push(path),
      call.match(/"path":"([^"]+)"/)?.[1] ?? "/out/t.csv",
    );
    await page.locator(".export-btn").click();
    await page.getByRole("menuitem", { name: entry }).click();
    await toast(page).filter({ hasText: toastText }).waitFor();
    expect(await fake(page, (f) => f.dialogs[1]!.options)).toEqual(options);
    const calls = await transferCalls(page);
    if (call === "export_csv_file") {
      const content = await fake(page, (f) => f.calls.find((c) => c.cmd === "export_csv_file")!.args.content as string);
      const lines = content
        .replace(/^\uFEFF/, "")
        .split("\r\n")
        .filter(Boolean);
      expect(lines.map((l) => l.match(/GCX\d\d/)?.[0])).toEqual(["GCX48", "GCX45", "GCX41"]);
    } else {
      expect(calls).toEqual([call]);
    }
    await page.context().close();
  });
});

describe("GPX export", () => {
  it.each([
    [
      "de",
      "GPX / ZIP exportieren...",
      false,
      "Home_export.gpx",
      {
        title: "Gefilterte Caches als GPX exportieren",
        defaultPath: "Home_export.gpx",
        filters: [{ name: "GPX-Dateien", extensions: ["gpx"] }],
      },
      "/out/a.gpx",
      "GPX exportiert: 5 Caches.",
      "5 Caches · 0 Unterwegpunkte",
    ],
    [
      "en",
      "Export GPX / ZIP...",
      true,
      "Home_export.zip  (Home_export.gpx)",
      {
        title: "Export Filtered Caches as ZIP Archive",
        defaultPath: "Home_export.zip",
        filters: [{ name: "ZIP Archive", extensions: ["zip"] }],
      },
      "/out/a.zip",
      "ZIP archive exported: 5 caches.",
      "5 caches · 0 child waypoints",
    ],
  ])(
    "%s: options, preview, save dialog and toast",
    async (language, entry, zip, preview, options, path, text, counts) => {
      const { page } = await start(withDatabase({ settings: { language } }));
      await page.locator("tr[data-gc-code]").first().waitFor();
      await page.locator(".export-btn").click();
      await page.getByRole("menuitem", { name: entry }).click();
      await page.locator(".gpx-export-dialog").waitFor();
      // Cancelling changes nothing.
      await page.keyboard.press("Escape");
      await page.locator(".gpx-export-dialog").waitFor({ state: "detached" });
      expect(await fake(page, (f) => f.dialogs.length)).toBe(0);

      await page.locator(".export-btn").click();
      await page.getByRole("menuitem", { name: entry }).click();
      if (zip) await page.locator('input[name="gpx-format"]').nth(1).check();
      await page.locator('input[name="gpx-wpts"]').nth(1).check();
      expect(await page.locator('[data-part="preview"]').textContent()).toBe(preview);
      expect(await page.locator('[data-part="counts"]').textContent()).toBe(counts);
      await page.evaluate((p) => window.__FAKE__!.saveResults.push(p), path);
      await page.locator('.gpx-export-dialog [data-action="confirm"]').click();
      await toast(page).filter({ hasText: text }).waitFor();
      expect(await fake(page, (f) => f.dialogs[0]!.options)).toEqual(options);
      const args = await fake(page, (f) => f.calls.find((c) => c.cmd === "export_gpx_file")!.args);
      expect(args).toEqual({
        path,
        gcCodes: ["GC1A2B3", "GC2B3C4", "GC3C4D5", "GC4D5E6", "GC5E6F7"],
        includeWaypoints: true,
        separateWaypointsFile: true,
        asZip: zip,
      });
      expect(await page.locator(".gpx-export-dialog").count()).toBe(0);
      await page.context().close();
    },
  );
});
