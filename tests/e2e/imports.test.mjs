// The real application under Xvfb: a GPX file dragged onto the window is imported into the active
// database, the import summary shows its counts and the new rows appear in the table.
import assert from 'node:assert/strict';
import path from 'node:path';
import { test } from 'node:test';
import { By } from 'selenium-webdriver';
import { dragOnto, invoke, mainWindowId, shown, startWithDatabase, useDisplayAndDataFolder, waitFor, windowIds } from './support.mjs';

const GPX = path.resolve(import.meta.dirname, '../fixtures/gpx/merged_GC7FA4_GCGCA8_gpsbabel_gpx10.gpx');

const env = useDisplayAndDataFolder();

const text = (driver, css) => driver.executeScript(`return document.querySelector(${JSON.stringify(css)})?.textContent ?? null`);
const rowCodes = (driver) =>
  driver.executeScript('return [...document.querySelectorAll("tbody tr[data-gc-code]")].map((r) => r.getAttribute("data-gc-code"))');

test('a GPX file dragged onto the window is imported and summarised', async () => {
  const app = await startWithDatabase(env, { name: 'Dropziel' });
  try {
    const { driver } = app;
    assert.deepEqual(await invoke(driver, 'e2e_open_drag_source', { path: GPX }), { ok: null });
    const source = await waitFor(() => windowIds(env.display, '^e2e drag source$')[0], { what: 'the drag source' });
    const main = mainWindowId(env.display);
    await driver.executeScript("window.__over = 0; window.__TRVN__.listen('trvn://drag-over', () => (window.__over += 1));");
    await dragOnto(env.display, source, main, async () => (await driver.executeScript('return window.__over')) > 0);

    await shown(driver, By.css('.import-summary-dialog'), { timeout: 30000 });
    assert.equal(await text(driver, '#import-summary-title'), 'GPX / ZIP-Import Zusammenfassung');
    assert.equal(await text(driver, '[data-part="meta"]'), '1 Datei verarbeitet');
    assert.equal(await text(driver, '[data-part="total"]'), 'Gesamt in DB: 2 Caches');
    assert.equal(await text(driver, '.import-summary-table tbody tr td:nth-child(2)'), '+2');
    await (await shown(driver, By.css('.import-summary-dialog [data-action="ok"]'))).click();
    await waitFor(async () => (await driver.executeScript('return !document.querySelector(".import-summary-dialog")')), {
      what: 'the summary to close',
    });
    await waitFor(async () => (await rowCodes(driver)).length === 2, { what: 'two rows in the table' });
    assert.deepEqual(await rowCodes(driver), ['GC7FA4', 'GCGCA8']);
  } finally {
    await app.quit();
  }
});
