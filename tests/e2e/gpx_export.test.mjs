// The real application under Xvfb: caches exported as GPX through the options dialog and the native save
// dialog give a file that imports back into another database as the same caches.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { By } from 'selenium-webdriver';
import { focusedDialog, invoke, shown, sleep, startWithDatabase, useDisplayAndDataFolder, waitFor, xdotool } from './support.mjs';

const GPX = path.resolve(import.meta.dirname, '../fixtures/gpx/merged_GC7FA4_GCGCA8_gpsbabel_gpx10.gpx');

const env = useDisplayAndDataFolder();

const text = (driver, css) => driver.executeScript(`return document.querySelector(${JSON.stringify(css)})?.textContent ?? null`);
// What survives a round trip through GPX, per cache (the file writes coordinates with six decimals).
const essentials = (caches) =>
  caches.map((c) => ({
    gcCode: c.gcCode,
    name: c.name,
    cacheType: c.cacheType,
    container: c.container,
    lat: c.lat.toFixed(6),
    lon: c.lon.toFixed(6),
    difficulty: c.difficulty,
    terrain: c.terrain,
    owner: c.owner,
    placedDate: c.placedDate,
    available: c.available,
    archived: c.archived,
  }));

test('a GPX export through the save dialog imports back to the same caches', async () => {
  let original;
  const app = await startWithDatabase(env, {
    name: 'Quelle',
    gpx: [GPX],
    prepare: async (driver) => {
      original = (await invoke(driver, 'get_caches')).ok;
      assert.equal(original.length, 2);
    },
    rows: 2,
  });
  const out = path.join(env.xdg, 'Rundreise.gpx');
  try {
    const { driver } = app;
    await driver.findElement(By.css('.export-btn')).click();
    await (await shown(driver, By.css('.export-menu'))).findElement(By.xpath('.//button[contains(., "GPX")]')).click();
    await shown(driver, By.css('.gpx-export-dialog'));
    assert.equal(await text(driver, '.gpx-export-dialog [data-part="preview"]'), 'Quelle_export.gpx');
    await driver.findElement(By.css('.gpx-export-dialog [data-action="confirm"]')).click();
    await focusedDialog(env.display);
    xdotool(env.display, 'key', 'ctrl+a');
    xdotool(env.display, 'type', '--delay', '5', out);
    await sleep(200);
    xdotool(env.display, 'key', 'Return');
    await waitFor(() => fs.existsSync(out), { what: 'the written GPX file' });
    await waitFor(async () => (await text(driver, '.toast .toast-text')) !== null, { what: 'the export toast' });
    assert.match(await text(driver, '.toast .toast-text'), /^GPX exportiert: 2 Caches/);
    const gpx = fs.readFileSync(out, 'utf8');
    assert.ok(gpx.startsWith('<?xml'), gpx.slice(0, 60));
    assert.match(gpx, /GC7FA4/);

    // Into a second database: the same caches come back.
    assert.ok((await invoke(driver, 'create_database', { name: 'Ziel' })).ok);
    const back = await invoke(driver, 'import_gpx_files', { paths: [out] });
    assert.ok(back.ok, JSON.stringify(back));
    assert.equal(back.ok.imported, 2);
    const again = (await invoke(driver, 'get_caches')).ok;
    assert.deepEqual(essentials(again), essentials(original));
  } finally {
    await app.quit();
  }
});
