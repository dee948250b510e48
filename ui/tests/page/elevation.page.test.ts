import { describe, expect, it } from "vitest";
import { fake, withPages } from "./harness";
import type { FakeFixture } from "../fake-bridge/fakeBridge";
import { DB_DIR, withDatabase } from "./fixtures";

const pages = withPages();

// Five caches: two with elevations, one at 0, 0, two without (tiles N50E008 and N47E011).
const caches = [
  { gcCode: "GC1", name: "Eins", lat: 50.1, lon: 8.6, elevation: 120 },
  { gcCode: "GC2", name: "Zwei", lat: 50.2, lon: 8.7, elevation: null },
  { gcCode: "GC3", name: "Drei", lat: 0, lon: 0, elevation: null },
  { gcCode: "GC4", name: "Vier", lat: 47.3, lon: 11.2, elevation: null },
  { gcCode: "GC5", name: "Fünf", lat: 50.3, lon: 8.1, elevation: 99 },
];

function fixture(extra: Partial<FakeFixture> = {}): FakeFixture {
  return withDatabase({
    databases: [{ path: `${DB_DIR}/Home.db`, sizeBytes: 5000000, caches }],
    recent: [`${DB_DIR}/Home.db`],
    ...extra,
  });
}

async function openDialog(fx: FakeFixture) {
  const { page, problems } = await pages.open(fx);
  await page.locator('[data-shell="main"]').waitFor();
  await page.locator('[data-action="actions-menu"]').click();
  await page.locator(".tools-fetch-elevation").click();
  await page.locator(".elevation-dialog").waitFor();
  await page.locator(".dem-cache-stats", { hasNotText: "–" }).waitFor();
  return { page, problems };
}

describe("elevation dialog", () => {
  it("shows the scope, the tiles and the regions and fetches the missing elevations", async () => {
    const { page, problems } = await openDialog(
      fixture({ dem: { cachedTiles: ["N50E008", "N47E006"], tileBytes: 900000, heights: { GC2: 311.5, GC4: 1204 } } }),
    );
    const dialog = page.locator(".elevation-dialog");
    expect(await dialog.locator(".dem-cache-stats").textContent()).toBe("2 Kacheln (1.7 MB)");
    expect(await dialog.locator(".elevation-stats").textContent()).toBe(
      "Vorhanden: 2 · Fehlend: 2 · Ungültige Koord.: 1",
    );
    expect(await dialog.locator(".elevation-needed").textContent()).toBe(
      "Benötigte Kacheln: 2 (1 lokal vorhanden, 1 fehlen noch).",
    );
    expect(await dialog.locator(".dem-region").count()).toBe(4);
    expect(await dialog.locator('.dem-region[data-region="de"] .dem-region-count').textContent()).toBe("2/74 · ~30 MB");
    expect(await dialog.locator(".elevation-start").textContent()).toBe("Höhen berechnen (2)");
    expect(await dialog.locator('input[name="elevation-scope"]').count()).toBe(2);
    const neededCall = await fake(page, (f) => f.calls.filter((c) => c.cmd === "get_dem_status").at(-1)?.args);
    expect(neededCall).toEqual({ neededTiles: ["N50E008", "N47E011"] });

    await dialog.locator(".elevation-start").click();
    await dialog.locator(".elevation-result").waitFor();
    const request = await fake(page, (f) => f.calls.find((c) => c.cmd === "fetch_elevations")?.args);
    expect(request).toEqual({
      request: { gcCodes: ["GC1", "GC2", "GC3", "GC4", "GC5"], overwrite: false, autoDownloadTiles: true },
    });
    expect(await dialog.locator(".elevation-result strong").textContent()).toBe("Höhenberechnung abgeschlossen");
    expect(await dialog.locator(".elevation-result span").textContent()).toBe(
      "Aktualisiert: 2 · Kacheln geladen: 1 · Übersprungen: 2",
    );
    await page.locator(".toast", { hasText: "Höhen für 2 Caches gespeichert." }).waitFor();
    const calls = await fake(page, (f) => f.calls.map((c) => c.cmd));
    expect(calls.lastIndexOf("get_caches")).toBeGreaterThan(calls.indexOf("fetch_elevations"));
    expect(await dialog.locator(".elevation-dismiss").textContent()).toBe("Schließen");
    await dialog.locator(".elevation-dismiss").click();
    await page.locator(".elevation-dialog").waitFor({ state: "detached" });
    expect(problems).toEqual([]);
    await page.context().close();
  });

  it("shows progress from the events, cancels, and keeps the controls disabled while busy", async () => {
    const { page } = await openDialog(
      fixture({ dem: { cachedTiles: [], downloadMs: 20000, tileMs: 100 }, holds: ["cancel_elevation_fetch"] }),
    );
    const dialog = page.locator(".elevation-dialog");
    await dialog.locator(".elevation-start").click();
    // The fake's own first download event, before the test sends its own.
    await dialog.locator(".elevation-progress-label", { hasText: "Lade Kachel N47E011..." }).waitFor();
    await fake(page, (f) =>
      f.emit("elevation-fetch-progress", {
        stage: "downloading",
        tileName: "N50E008",
        processed: 1,
        total: 3,
        updated: 0,
        failed: 0,
      }),
    );
    expect(await dialog.locator(".elevation-progress-label").textContent()).toBe("Lade Kachel N50E008...1 / 3 (33%)");
    await fake(page, (f) =>
      f.emit("elevation-fetch-progress", {
        stage: "calculating",
        tileName: "N50E008",
        processed: 5,
        total: 4,
        updated: 0,
        failed: 0,
      }),
    );
    expect(await dialog.locator(".elevation-progress-count").textContent()).toBe("5 / 4 (100%)");
    expect(await dialog.locator(".elevation-progress-label span").first().textContent()).toBe(
      "Berechne Höhen offline...",
    );
    expect(await dialog.locator(".elevation-close").isDisabled()).toBe(true);
    expect(await dialog.locator('input[name="elevation-mode"]').first().isDisabled()).toBe(true);
    expect(await dialog.locator(".dem-region-download").first().isDisabled()).toBe(true);
    expect(await dialog.locator(".elevation-start").count()).toBe(0);
    await page.keyboard.press("Escape");
    expect(await page.locator(".elevation-dialog").count()).toBe(1);

    await dialog.locator(".elevation-cancel").click();
    // Until the cancel is answered (the fake holds it back) the button says so and is disabled.
    await dialog.locator(".elevation-cancel:disabled", { hasText: "Breche ab..." }).waitFor();
    expect(await dialog.locator(".elevation-progress-label span").first().textContent()).toBe("Breche ab...");
    await fake(page, (f) => f.release("cancel_elevation_fetch"));
    await dialog.locator(".elevation-result").waitFor();
    expect(await dialog.locator(".elevation-result strong").textContent()).toBe(
      "Vorgang abgebrochen (Zwischenstand gespeichert)",
    );
    const cmds = await fake(page, (f) => f.calls.map((c) => c.cmd));
    expect(cmds.filter((c) => c === "cancel_elevation_fetch")).toHaveLength(1);
    await page.keyboard.press("Escape");
    await page.locator(".elevation-dialog").waitFor({ state: "detached" });
    await page.context().close();
  });

  it("disables the start without automatic download and without needed tiles", async () => {
    const { page } = await openDialog(fixture({ dem: { cachedTiles: ["N10E010"] } }));
    const dialog = page.locator(".elevation-dialog");
    expect(await dialog.locator(".elevation-start").isDisabled()).toBe(false);
    await dialog.locator(".elevation-auto-download input").uncheck();
    expect(await dialog.locator(".elevation-start").isDisabled()).toBe(true);
    await dialog.locator('input[name="elevation-mode"][value="overwrite"]').check();
    expect(await dialog.locator(".elevation-start").textContent()).toBe("Höhen berechnen (4)");
    await page.waitForFunction(() =>
      window.__FAKE__!.calls.some((c) => c.cmd === "get_dem_status" && (c.args.neededTiles as string[]).length === 2),
    );
    await page.context().close();
  });

  it("downloads a region, clears tiles after asking, and shows errors", async () => {
    const { page } = await openDialog(fixture({ dem: { cachedTiles: ["N50E008"], unavailable: ["N53E007"] } }));
    const dialog = page.locator(".elevation-dialog");
    await dialog.locator('.dem-region[data-region="benelux"] .dem-region-download').click();
    await dialog.locator(".elevation-notice").waitFor();
    expect(await dialog.locator(".elevation-notice").textContent()).toBe(
      "Benelux: 23 Kacheln neu geladen, 0 bereits vorhanden.",
    );
    expect(await dialog.locator('.dem-region[data-region="benelux"] .dem-region-count').textContent()).toBe(
      "23/24 · ~10 MB",
    );
    expect(await dialog.locator(".dem-cache-stats").textContent()).toBe("24 Kacheln (20.6 MB)");

    await fake(page, (f) => f.askResults.push(false));
    await dialog.locator(".dem-clear").click();
    const ask = await fake(page, (f) => f.dialogs.find((d) => d.kind === "ask"));
    expect(ask?.text).toBe(
      "Sollen alle 24 lokal gespeicherten DEM-Höhenkacheln gelöscht werden? Bereits berechnete Höhen in deinen Datenbanken bleiben erhalten.",
    );
    expect(ask?.options).toEqual({
      title: "Lokale Kacheln löschen",
      kind: "warning",
      okLabel: "Entfernen",
      cancelLabel: "Abbrechen",
    });
    expect(await fake(page, (f) => f.calls.some((c) => c.cmd === "clear_dem_tiles"))).toBe(false);

    await fake(page, (f) => f.askResults.push(true));
    await dialog.locator(".dem-clear").click();
    await dialog.locator(".dem-cache-stats", { hasText: "0 Kacheln (0 MB)" }).waitFor();
    expect(await dialog.locator(".dem-clear").count()).toBe(0);

    await fake(page, (f) => f.setFailure("fetch_elevations", "Keine aktive Datenbank geöffnet."));
    await dialog.locator(".elevation-start").click();
    await dialog.locator(".elevation-error", { hasText: "Keine aktive Datenbank geöffnet." }).waitFor();
    expect(await dialog.locator(".elevation-start").isDisabled()).toBe(false);
    await page.context().close();
  });

  it("a run that updates nothing shows its result and does not reload the list", async () => {
    const { page } = await openDialog(fixture({ dem: { cachedTiles: [], unavailable: ["N50E008", "N47E011"] } }));
    const dialog = page.locator(".elevation-dialog");
    const before = await fake(page, (f) => f.calls.filter((c) => c.cmd === "get_caches").length);
    await dialog.locator(".elevation-start").click();
    await dialog.locator(".elevation-result").waitFor();
    expect(await dialog.locator(".elevation-result span").textContent()).toBe(
      "Aktualisiert: 0 · Übersprungen: 2 · Fehlende Kacheln: 2 · Ohne Wert: 2",
    );
    expect(await fake(page, (f) => f.calls.filter((c) => c.cmd === "get_caches").length)).toBe(before);
    await dialog.locator('input[name="elevation-scope"][value="all"]').check();
    expect(await dialog.locator(".elevation-result").count()).toBe(0);
    await page.context().close();
  });

  it("offers the selection as scope when caches are checked", async () => {
    const { page } = await pages.open(fixture({ dem: {} }));
    await page.locator('[data-shell="main"]').waitFor();
    await page.locator('tr[data-gc-code="GC2"] td.check-col').click();
    await page.locator('tr[data-gc-code="GC2"].checked').waitFor();
    await page.locator('[data-action="actions-menu"]').click();
    await page.locator(".tools-fetch-elevation").click();
    const dialog = page.locator(".elevation-dialog");
    await dialog.locator('input[name="elevation-scope"][value="selected"]').waitFor();
    expect(await dialog.locator('input[name="elevation-scope"][value="selected"]').isChecked()).toBe(true);
    expect(await dialog.locator(".elevation-scope label").first().textContent()).toBe("Ausgewählte (1)");
    await page.context().close();
  });
});
