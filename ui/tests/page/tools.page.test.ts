// The tour planner, the mystery tools and the help dialog against the fake bridge, in both languages.
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { fake, withPages } from "./harness";
import type { FakeFixture } from "../fake-bridge/fakeBridge";
import { DB_DIR } from "./fixtures";

const pages = withPages();

const calls = (page: Page, cmd: string) =>
  page.evaluate((c) => window.__FAKE__!.calls.filter((x) => x.cmd === c).map((x) => x.args), cmd) as Promise<
    Record<string, unknown>[]
  >;

// Stops along a line north of home, and one far off.
const caches = [
  { gcCode: "GC10", name: "Erster", lat: 50.01, lon: 8.0, cacheType: "Multi-cache" },
  { gcCode: "GC20", name: "Zweiter", lat: 50.02, lon: 8.0, cacheType: "Unknown Cache" },
  { gcCode: "GC30", name: "Dritter", lat: 50.03, lon: 8.0, difficulty: 2, terrain: 1.5 },
  { gcCode: "GC40", name: "Vierter", lat: 50.04, lon: 8.0 },
  { gcCode: "GCX1", name: "Alte Mühle", lat: 50.2, lon: 8.2 },
];

function fixture(lang: "de" | "en", extra: Partial<FakeFixture> = {}): FakeFixture {
  return {
    databases: [
      {
        path: `${DB_DIR}/Harz.db`,
        sizeBytes: 4096,
        caches,
        details: {
          GC10: {
            waypoints: [
              {
                code: "P471ABCD",
                prefix: "P47",
                name: "x",
                waypointType: "Parking Area",
                lat: 50,
                lon: 8,
                comment: null,
              },
            ],
          },
        },
      },
    ],
    recent: [`${DB_DIR}/Harz.db`],
    activePath: `${DB_DIR}/Harz.db`,
    settings: { language: lang, homeLat: 50.0, homeLon: 8.0, checkForUpdates: false },
    ...extra,
  };
}

async function start(f: FakeFixture, options: { clock?: boolean } = {}) {
  const { page, problems } = await pages.open(f, "/index.html", options);
  await page.locator('[data-shell="main"]').waitFor();
  await page.locator("tbody tr[data-gc-code]").first().waitFor();
  await page.context().grantPermissions(["clipboard-read", "clipboard-write"], { origin: pages.url });
  // Map tiles are refused by the test page's policy; nothing else may go wrong.
  return {
    page,
    problems: () => problems.filter((p) => !/Refused to load the image|ERR_BLOCKED|tile\.openstreetmap/.test(p)),
  };
}

async function openTool(page: Page, tool: "tour-planner" | "mystery") {
  await page.locator('[data-action="tools-menu"]').click();
  await page.locator(`[data-menu="tools"] [data-action="${tool}"]`).click();
}

const stopCodes = (page: Page) =>
  page.locator("[data-stop]").evaluateAll((rows) => rows.map((r) => r.getAttribute("data-stop")));

describe("tour planner", () => {
  it("opens with the filtered caches, shows legs from home and optimises (German)", async () => {
    const { page, problems } = await start(fixture("de"));
    await openTool(page, "tour-planner");
    const dialog = page.locator(".tour-dialog");
    await dialog.locator("h2", { hasText: "Tour- & Routenplaner" }).waitFor();
    expect(await dialog.locator('[data-tour="name"]').inputValue()).toBe("Tour Harz");
    expect(await stopCodes(page)).toEqual(["GC10", "GC20", "GC30", "GC40", "GCX1"]); // the filtered list
    expect(await dialog.locator('[data-tour="home-row"]').textContent()).toBe("Startpunkt: Home-Koordinaten");
    expect(await dialog.locator('[data-stop="GC10"] [data-leg]').textContent()).toBe(" +1,1 km N · Σ 1,1 km");
    expect(await dialog.locator('[data-tour="header-count"]').textContent()).toMatch(/^5 Stopps · /);

    // Remove the far stop, reverse, then optimise back to the order nearest home first.
    await dialog.locator('[data-stop="GCX1"] [data-action="tour-remove"]').click();
    await dialog.locator('[data-action="tour-reverse"]').click();
    expect(await stopCodes(page)).toEqual(["GC40", "GC30", "GC20", "GC10"]);
    await dialog.locator('[data-action="tour-optimize"]').click();
    expect(await stopCodes(page)).toEqual(["GC10", "GC20", "GC30", "GC40"]);
    await page.locator(".toast", { hasText: "Route optimiert — " }).waitFor();
    await dialog.locator('[data-tour="saved"]').waitFor();
    await dialog.locator('[data-action="tour-optimize"]').click();
    await page.locator(".toast", { hasText: "Route ist bereits optimal." }).waitFor();

    // Round trip: a return row to home.
    await dialog.locator('[data-option="round-trip"]').check();
    expect(await dialog.locator('[data-tour="return-row"]').textContent()).toBe(
      "Rückweg zum Start: +4,4 km S · Σ 8,9 km",
    );
    expect(await dialog.locator('[data-tour="summary"]').textContent()).toContain("~2 Std. 28 min");

    // Move down, Escape closes, the tour stays for the next opening.
    await dialog.locator('[data-stop="GC10"] [data-action="tour-down"]').click();
    expect(await stopCodes(page)).toEqual(["GC20", "GC10", "GC30", "GC40"]);
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
    await openTool(page, "tour-planner");
    expect(await stopCodes(page)).toEqual(["GC20", "GC10", "GC30", "GC40"]);
    expect(problems()).toEqual([]);
    await page.context().close();
  });

  it("closes in the middle of a zoom of its map without an error", async () => {
    const { page, problems } = await start(fixture("de"), { clock: true });
    await openTool(page, "tour-planner");
    const dialog = page.locator(".tour-dialog");
    await dialog.locator(".leaflet-control-zoom-in").click();
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
    // The zoom's animation runs out (its timers and frames) with its map gone.
    await page.clock.runFor(1000);
    expect(problems()).toEqual([]);
    await page.context().close();
  });

  it("adds by search, exports HTML and GPX, copies the codes (English)", async () => {
    const { page, problems } = await start(fixture("en", { settings: { language: "en", checkForUpdates: false } }));
    await openTool(page, "tour-planner");
    const dialog = page.locator(".tour-dialog");
    await dialog.locator('[data-action="tour-clear"]').click();
    expect(await stopCodes(page)).toEqual([]);
    await dialog.locator('[data-tour="add"]').fill("nothing-like-this");
    await dialog
      .locator('[data-tour="add-list"]', { hasText: "No matching cache found in active database." })
      .waitFor();
    await dialog.locator('[data-tour="add"]').fill("MÜHLE");
    await dialog.locator('[data-add="GCX1"]').click();
    await dialog.locator('[data-tour="add"]').fill("gc1");
    await dialog.locator('[data-add="GC10"]').click();
    expect(await stopCodes(page)).toEqual(["GCX1", "GC10"]);
    expect(await dialog.locator('[data-tour="add"]').inputValue()).toBe("");
    expect(await dialog.locator('[data-stop="GC10"]').getAttribute("class")).toContain("highlighted");

    await dialog.locator('[data-tour="name"]').fill("Harz: Tag 1/2");
    await fake(page, (f) => f.saveResults.push("/tmp/Harz__Tag_1_2.html"));
    await dialog.locator('[data-action="tour-export-html"]').click();
    await page.locator(".toast", { hasText: "HTML-Tour exported: 2 caches, 1 waypoints." }).waitFor();
    const dialogs = await fake(page, (f) => f.dialogs.map((d) => d.options));
    expect(dialogs[0]).toMatchObject({
      title: "Save HTML Tour List",
      defaultPath: "Harz__Tag_1_2.html",
      filters: [{ name: "HTML Document", extensions: ["html", "htm"] }],
    });
    expect((await calls(page, "export_html_tour_file"))[0]).toEqual({
      path: "/tmp/Harz__Tag_1_2.html",
      gcCodes: ["GCX1", "GC10"],
      title: "Harz: Tag 1/2",
      lang: "en",
    });

    await fake(page, (f) => f.saveResults.push("/tmp/t.gpx"));
    await dialog.locator('[data-action="tour-export-gpx"]').click();
    await page.locator(".toast", { hasText: "GPX exported: 2 caches, 1 waypoints." }).waitFor();
    expect((await fake(page, (f) => f.dialogs.map((d) => d.options)))[1]).toMatchObject({
      defaultPath: "Harz__Tag_1_2.gpx",
    });
    expect((await calls(page, "export_gpx_file"))[0]).toEqual({
      path: "/tmp/t.gpx",
      gcCodes: ["GCX1", "GC10"],
      includeWaypoints: true,
      separateWaypointsFile: false,
      asZip: false,
    });

    // A cancelled dialog does nothing; a failure shows the back end's text.
    await dialog.locator('[data-action="tour-export-gpx"]').click();
    expect(await calls(page, "export_gpx_file")).toHaveLength(1);
    await fake(page, (f) => f.setFailure("export_gpx_file", "GPX-Datei konnte nicht geschrieben werden: voll"));
    await fake(page, (f) => f.saveResults.push("/tmp/t2.gpx"));
    await dialog.locator('[data-action="tour-export-gpx"]').click();
    await page.locator(".toast", { hasText: "GPX-Datei konnte nicht geschrieben werden: voll" }).waitFor();

    await dialog.locator('[data-action="tour-copy"]').click();
    await dialog.locator('[data-action="tour-copy"]', { hasText: "Copied!" }).waitFor();
    await page.locator(".toast", { hasText: "2 GC codes (comma-separated) copied to clipboard." }).waitFor();
    expect(await page.evaluate(() => navigator.clipboard.readText())).toBe("GCX1, GC10");
    expect(problems().filter((p) => !p.includes("voll"))).toEqual([]);
    await page.context().close();
  });

  it("drags a stop by its handle", async () => {
    const { page } = await start(fixture("de"));
    await openTool(page, "tour-planner");
    const dialog = page.locator(".tour-dialog");
    await dialog.locator('[data-stop="GCX1"] [data-action="tour-remove"]').click();
    const handle = dialog.locator('[data-stop="GC40"] [data-action="tour-drag"]');
    const target = await dialog.locator('[data-stop="GC10"]').boundingBox();
    const from = await handle.boundingBox();
    await page.mouse.move(from!.x + 4, from!.y + 4);
    await page.mouse.down();
    await page.mouse.move(target!.x + 20, target!.y + 2, { steps: 5 });
    await page.mouse.up();
    expect(await stopCodes(page)).toEqual(["GC40", "GC10", "GC20", "GC30"]);
    await page.context().close();
  });
});

describe("mystery tools", () => {
  it("converts, projects and saves a waypoint with a free code (German)", async () => {
    const { page, problems } = await start(fixture("de"));
    await page.locator('tbody tr[data-gc-code="GC10"]').click();
    await openTool(page, "mystery");
    const dialog = page.locator(".mystery-dialog");
    await dialog.locator("h2", { hasText: "Koordinaten- & Mystery-Rechner" }).waitFor();
    expect(await dialog.locator("#mystery-input").inputValue()).toBe("N 50° 00.600  E 008° 00.000");
    await dialog.locator("#mystery-input").fill("50.1109, 8.6821");
    expect(await dialog.locator('[data-card="conv-ddm"] [data-value]').textContent()).toBe(
      "N 50° 06.654  E 008° 40.926",
    );
    expect(await dialog.locator('[data-card="conv-dms"] [data-value]').textContent()).toBe(
      `N 50° 06' 39.2"  E 008° 40' 55.6"`,
    );
    expect(await dialog.locator('[data-card="conv-utm"] [data-value]').textContent()).toBe("32U 477270 5551010");
    await dialog.locator('[data-copy="conv-utm"]').click();
    await page.waitForFunction(async () => (await navigator.clipboard.readText()) === "32U 477270 5551010");
    await dialog.locator("#mystery-input").fill("irgendwas");
    await dialog.locator('[data-mystery="invalid"]', { hasText: "Kein gültiges Koordinatenformat erkannt." }).waitFor();
    await dialog.locator('[data-quick="home"]').click();
    expect(await dialog.locator("#mystery-input").inputValue()).toBe("N 50° 00.000  E 008° 00.000");

    await dialog.locator('[data-tab="projection"]').click();
    await dialog.locator('[data-proj="distance"]').fill("1,5");
    await dialog.locator('[data-proj="unit"]').selectOption("km");
    await dialog.locator('[data-proj="bearing"]').fill("0");
    expect(await dialog.locator('[data-card="proj-dd"] [data-value]').textContent()).toBe("50.02349, 8.00000");
    await dialog.locator('[data-proj="bearing"]').fill("x");
    expect(await dialog.locator('[data-card="proj-dd"]').count()).toBe(0);
    await dialog.locator('[data-proj="bearing"]').fill("0");
    // The clock's last two digits are 47: the code for GC10 is P4710.
    await page.evaluate(() => {
      Date.now = () => 1735000000047;
    });
    await dialog.locator('[data-action="save-projected-wp"]', { hasText: "Als Wegpunkt bei GC10 speichern" }).click();
    await page.locator(".toast", { hasText: "Wegpunkt P4710 gespeichert." }).waitFor();
    const saved = (await calls(page, "save_waypoint"))[0]!.data as Record<string, unknown>;
    expect(saved).toMatchObject({
      originalCode: null,
      code: "P4710",
      prefix: "P47",
      parentGcCode: "GC10",
      name: "Projektion (1,5 km / 0°)",
      waypointType: "Reference Point",
      comment: "N 50° 00.600  E 008° 00.000 → 1,5 km @ 0°",
      url: null,
    });
    // A second save at the same clock value takes the next free code.
    await dialog.locator('[data-action="save-projected-wp"]').click();
    await page.locator(".toast", { hasText: "Wegpunkt P4810 gespeichert." }).waitFor();

    await dialog.locator('[data-dist="b"]').fill("N 50° 07.120 E 008° 42.300");
    await dialog.locator('[data-card="back"]').waitFor();

    await dialog.locator('[data-tab="ciphers"]').click();
    await dialog.locator("#mystery-text").fill("Ärger");
    expect(await dialog.locator('[data-sum="bww"] b').textContent()).toBe("75");
    await dialog.locator('[data-setting="umlaut"] button').nth(1).click();
    expect(await dialog.locator('[data-sum="bww"] b').textContent()).toBe("54");
    await dialog.locator("#mystery-text").fill(".... .- .-.. .-.. --- / .-- . .-.. -");
    expect(await dialog.locator('[data-card="morse-decode"] [data-value]').textContent()).toBe("HALLO WELT");
    expect(await dialog.locator('[data-card="morse-encode"]').count()).toBe(0);
    await dialog.locator("#mystery-text").fill("SOS");
    expect(await dialog.locator('[data-card="morse-encode"] [data-value]').textContent()).toBe("... --- ...");
    expect(await dialog.locator('[data-card="caesar"] [data-value]').textContent()).toBe("VRV");
    await dialog.locator('[data-caesar="all"]').click();
    expect(await dialog.locator('[data-caesar="list"] li').count()).toBe(25);

    // Closing keeps the tab and the inputs.
    await page.keyboard.press("Escape");
    await openTool(page, "mystery");
    expect(await dialog.locator("#mystery-text").inputValue()).toBe("SOS");
    expect(problems()).toEqual([]);
    await page.context().close();
  });

  it("shows a failed save and the English tabs", async () => {
    const { page } = await start(
      fixture("en", {
        settings: { language: "en", checkForUpdates: false },
        failures: { save_waypoint: "Ungültige Wegpunkt-Koordinaten." },
      }),
    );
    await page.locator('tbody tr[data-gc-code="GC30"]').click();
    await openTool(page, "mystery");
    const dialog = page.locator(".mystery-dialog");
    expect(await dialog.locator('[role="tab"]').allTextContents()).toEqual([
      "Converter",
      "Projection & Distance",
      "Mystery Helper",
    ]);
    await dialog.locator('[data-tab="projection"]').click();
    await dialog.locator('[data-action="save-projected-wp"]', { hasText: "Save as waypoint on GC30" }).click();
    await page.locator(".toast", { hasText: "Ungültige Wegpunkt-Koordinaten." }).waitFor();
    await page.context().close();
  });
});

describe("help dialog", () => {
  it("searches, bolds labels and follows the language", async () => {
    const { page, problems } = await start(fixture("de"));
    await page.locator('button[title="Hilfe"]').click();
    const dialog = page.locator(".help-dialog");
    await dialog.locator("h2", { hasText: "Hilfe & Dokumentation" }).waitFor();
    expect(await dialog.locator("[data-topic]").count()).toBe(11);
    expect(await dialog.locator("[data-shown-topic]").getAttribute("data-shown-topic")).toBe("getting-started");
    expect(await dialog.locator("[data-shown-topic] li strong").first().textContent()).toBe("Caches:");

    await dialog.locator('[data-help="search"]').fill("FTS5");
    const found = await dialog
      .locator("[data-topic]")
      .evaluateAll((els) => els.map((e) => e.getAttribute("data-topic")));
    expect(found).toEqual(expect.arrayContaining(["filters", "macros"]));
    expect(found).not.toContain("getting-started");
    expect(await dialog.locator("[data-shown-topic]").getAttribute("data-shown-topic")).toBe(found[0]);
    await dialog.locator('[data-topic="macros"]').click();
    expect(await dialog.locator("[data-shown-topic] h3").textContent()).toBe("Makro-Engine (Lua)");

    await dialog.locator('[data-help="search"]').fill("xyzzy");
    await dialog.locator('[data-help="empty"]', { hasText: "Keine passenden Hilfe-Einträge gefunden." }).waitFor();
    await dialog.locator('[data-help="clear"]').click();
    expect(await dialog.locator("[data-topic]").count()).toBe(11);

    // Switching the language keeps the selected topic; closing keeps the state.
    await page.keyboard.press("Escape");
    await page.locator('button[title="Einstellungen"]').click();
    await page.locator('[data-setting="language"] button', { hasText: "English" }).click();
    await page.keyboard.press("Escape");
    await page.locator('button[title="Help"]').click();
    await dialog.locator("h2", { hasText: "Help & Documentation" }).waitFor();
    expect(await dialog.locator("[data-shown-topic] h3").textContent()).toBe("Macro Engine (Lua)");
    await page.mouse.click(3, 3);
    await dialog.waitFor({ state: "detached" });
    expect(problems()).toEqual([]);
    await page.context().close();
  });
});
