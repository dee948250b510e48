// The map in the real window: a GPX file imported, the map tab with tiles from a 127.0.0.1 server, the
// detached map window with the same caches, "Auf Karte zeigen" in the table selecting the cache there, and
// its close button bringing the live map back to the main window.
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import path from 'node:path';
import { test } from 'node:test';
import { By } from 'selenium-webdriver';
import { shown, startWithDatabase, useDisplayAndDataFolder, waitFor, windowIds } from './support.mjs';

const GPX = path.resolve(import.meta.dirname, '../fixtures/gpx/merged_GC7FA4_GCGCA8_gpsbabel_gpx10.gpx');
const env = useDisplayAndDataFolder();

const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==',
  'base64',
);

const windowsNamed = (name) => windowIds(env.display, name);

const text = (driver, css) =>
  driver.executeScript(`return document.querySelector(${JSON.stringify(css)})?.textContent ?? null`);

test('the map shows the imported caches from local tiles, detaches, focuses a cache and docks on close', async () => {
  const requests = [];
  const tiles = createServer((req, res) => {
    requests.push(req.url);
    res.writeHead(200, { 'content-type': 'image/png' });
    res.end(PNG);
  });
  await new Promise((ok) => tiles.listen(0, '127.0.0.1', ok));
  const base = `http://127.0.0.1:${tiles.address().port}`;
  const templates = JSON.stringify({
    osm: `${base}/osm/{z}/{x}/{y}.png`,
    topo: `${base}/topo/{z}/{x}/{y}.png`,
    sat: `${base}/sat/{z}/{y}/{x}`,
    cycle: `${base}/cycle/{z}/{x}/{y}.png`,
  });

  const app = await startWithDatabase(env, { name: 'Kartentest', gpx: [GPX], rows: 2 });
  try {
    const { driver } = app;
    await driver.executeScript('localStorage.setItem("trvn:mapTiles", arguments[0])', templates);
    await (await shown(driver, By.css('[data-tab="map"]'))).click();
    await waitFor(async () => (await text(driver, '[data-map="count"]')) === '2 Caches auf der Karte', {
      what: 'the count on the map',
    });
    await waitFor(() => requests.some((r) => r.startsWith('/osm/')), { what: 'local tiles' });
    await waitFor(
      () => driver.executeScript('return document.querySelectorAll(".leaflet-tile-loaded").length > 0'),
      { what: 'a drawn tile' },
    );
    assert.equal(
      await driver.executeScript('return document.querySelector("[data-map=stage]").getAttribute("data-markers")'),
      '2',
    );

    // Detach: the map window opens with the same caches; the main window goes to the table.
    const main = await driver.getWindowHandle();
    await (await shown(driver, By.css('[data-action="map-detach"]'))).click();
    await waitFor(() => windowsNamed('^Trevanto — Karte$').length === 1, { what: 'the map window' });
    const handles = await waitFor(async () => {
      const all = await driver.getAllWindowHandles();
      return all.length === 2 && all;
    }, { what: 'the second browsing context' });
    const mapWindow = handles.find((h) => h !== main);
    await driver.switchTo().window(mapWindow);
    await waitFor(async () => (await text(driver, '[data-map="count"]')) === '2 Caches auf der Karte', {
      what: 'the count in the map window',
    });

    // "Auf Karte zeigen" in the main window selects the cache in the map window.
    await driver.switchTo().window(main);
    await waitFor(
      () => driver.executeScript('return document.querySelector("[data-tab=caches]").getAttribute("aria-current") === "page"'),
      { what: 'the caches tab' },
    );
    const code = await driver.executeScript(
      'return document.querySelector("tbody tr[data-gc-code]").getAttribute("data-gc-code")',
    );
    await (await shown(driver, By.css(`tbody tr[data-gc-code="${code}"]`))).click();
    await (await shown(driver, By.css('button[title="Auf Karte zeigen"]'))).click();
    await driver.switchTo().window(mapWindow);
    await shown(driver, By.css(`[data-map="info-card"][data-code="${code}"]`));

    // The map window's close button: the main window's map tab is the live map again.
    await driver.close();
    await driver.switchTo().window(main);
    await waitFor(() => windowsNamed('^Trevanto — Karte$').length === 0, { what: 'the map window to go' });
    await (await shown(driver, By.css('[data-tab="map"]'))).click();
    await shown(driver, By.css('[data-map="stage"][data-zoom]'));
    assert.equal(await driver.executeScript('return !!document.querySelector("[data-map=detached-placeholder]")'), false);
    await waitFor(async () => (await text(driver, '[data-map="count"]')) === '2 Caches auf der Karte', {
      what: 'the count on the docked map',
    });
  } finally {
    await app.quit();
    await new Promise((ok) => tiles.close(ok));
  }
});
