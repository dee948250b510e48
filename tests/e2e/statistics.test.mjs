// The real application under Xvfb: caches marked found show in the statistics tab's figures, and the
// statistics page is written through the native save dialog.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { By } from 'selenium-webdriver';
import { focusedDialog, invoke, sleep, startWithDatabase, useDisplayAndDataFolder, waitFor, xdotool } from './support.mjs';

const FIXTURES = path.resolve(import.meta.dirname, '../fixtures');
const GPX = path.join(FIXTURES, 'gpx', 'merged_GC7FA4_GCGCA8_gpsbabel_gpx10.gpx');

const env = useDisplayAndDataFolder();

const text = (driver, css) => driver.executeScript(`return document.querySelector(${JSON.stringify(css)})?.textContent ?? null`);
const present = (driver, css) => driver.executeScript(`return !!document.querySelector(${JSON.stringify(css)})`);

test('found caches give the statistics tab its figures, and the statistics page is saved', async () => {
  const app = await startWithDatabase(env, {
    name: 'Funde',
    gpx: [GPX],
    prepare: async (driver) => {
      const marked = await invoke(driver, 'bulk_update_caches', {
        request: { gcCodes: ['GC7FA4', 'GCGCA8'], setFound: true, found: true, setFoundDate: true, foundDate: '2024-05-01' },
      });
      assert.deepEqual(marked, { ok: 2 });
    },
    rows: 2,
  });
  try {
    const { driver } = app;
    await driver.findElement(By.css('[data-action="tools-menu"]')).click();
    await driver.findElement(By.css('[data-action="found-stats"]')).click();
    await waitFor(async () => (await text(driver, '[data-kpi="found"] .stats-kpi-value')) === '2', { what: 'two found caches' });
    assert.equal(await text(driver, '[data-kpi="found"] .stats-kpi-sub'), 'von 2 Caches (100,0 %)');
    assert.equal(await text(driver, '[data-tab="stats"]'), 'Fundstatistiken');
    assert.equal(await text(driver, '[data-kpi="dated"] .stats-kpi-value'), '2');
    // The own-log statistics come from the back end.
    await waitFor(async () => (await text(driver, '[data-section="own-logs"] .stats-meta')) !== 'Lade…', { what: 'the own-log statistics' });
    assert.equal(await present(driver, '[data-warning]'), false);

    // The statistics page, through the native save dialog and export_stats_html_file.
    const out = path.join(env.xdg, 'Funde_stats.html');
    await driver.findElement(By.css('[data-action="open-export-html"]')).click();
    await waitFor(() => present(driver, '[data-dialog="stats-export"]'), { what: 'the export dialog' });
    await driver.findElement(By.css('[data-action="export-html"]')).click();
    await focusedDialog(env.display);
    xdotool(env.display, 'key', 'ctrl+a');
    xdotool(env.display, 'type', '--delay', '5', out);
    await sleep(200);
    xdotool(env.display, 'key', 'Return');
    await waitFor(() => fs.existsSync(out), { what: 'the written statistics page' });
    await waitFor(async () => !(await present(driver, '[data-dialog="stats-export"]')), { what: 'the dialog to close' });
    const page = fs.readFileSync(out, 'utf8');
    assert.ok(page.startsWith('<!DOCTYPE html>\n<html lang="de">'), page.slice(0, 80));
    assert.ok(page.endsWith('</html>\n'));
    assert.match(page, /<title>Fundstatistiken<\/title>/);
    assert.match(page, />GC7FA4<\/a>/);
    assert.equal((page.match(/<svg/g) ?? []).length, 2);
  } finally {
    await app.quit();
  }
});
