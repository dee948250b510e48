// The real application under Xvfb: a cache edited from the drawer keeps its new name and coordinates (and
// its original coordinates) after a restart, a new waypoint changes the table's count, and two caches move
// into a new database.
import assert from 'node:assert/strict';
import path from 'node:path';
import { test } from 'node:test';
import { By, Key } from 'selenium-webdriver';
import { invoke, shown, startApp, startWithDatabase, useDisplayAndDataFolder, waitFor } from './support.mjs';

const FIXTURES = path.resolve(import.meta.dirname, '../fixtures');
const GPX = path.join(FIXTURES, 'gpx', 'merged_GC7FA4_GCGCA8_gpsbabel_gpx10.gpx');

const env = useDisplayAndDataFolder();

const text = (driver, css) => driver.executeScript(`return document.querySelector(${JSON.stringify(css)})?.textContent ?? null`);
const rowCodes = (driver) =>
  driver.executeScript('return [...document.querySelectorAll("tbody tr[data-gc-code]")].map((r) => r.getAttribute("data-gc-code"))');

// Replaces the text of an input the way a user does: select all, type.
async function typeInto(driver, css, value) {
  const el = await shown(driver, By.css(css));
  await el.sendKeys(Key.chord(Key.CONTROL, 'a'));
  await el.sendKeys(value);
  await waitFor(async () => (await el.getAttribute('value')) === value, { what: `${css} to read ${value}` });
}

async function openEditDialog(driver, code) {
  await (await shown(driver, By.css(`tr[data-gc-code="${code}"] td[data-col="name"]`))).click();
  await (await shown(driver, By.css(`.detail-drawer[data-gc-code="${code}"] header button[title="Bearbeiten"]`))).click();
  await shown(driver, By.css('.cache-edit-dialog'));
}

test('edits from the drawer survive a restart, waypoints count in the table, caches move to a new database', async () => {
  let before;
  let app = await startWithDatabase(env, {
    name: 'Edits',
    gpx: [GPX],
    prepare: async (driver) => {
      before = (await invoke(driver, 'get_cache_detail', { gcCode: 'GCGCA8' })).ok;
    },
    rows: 2,
  });
  try {
    const { driver } = app;
    await openEditDialog(driver, 'GCGCA8');
    await typeInto(driver, '.cache-edit-dialog input[name="name"]', 'Ratte am Bach');
    await typeInto(driver, '.cache-edit-dialog input[name="lat"]', '36.123456');
    await typeInto(driver, '.cache-edit-dialog input[name="lon"]', '-86.654321');
    assert.equal(await driver.executeScript('return document.querySelector(\'.cache-edit-dialog input[name="hasCorrectedCoords"]\').checked'), true);
    await (await shown(driver, By.css('.cache-edit-dialog button[data-action="save-cache"]'))).click();
    await waitFor(async () => (await text(driver, 'tr[data-gc-code="GCGCA8"] td[data-col="name"]')) === 'Ratte am Bach', {
      what: 'the renamed row',
    });
    assert.equal(await driver.executeScript('return document.querySelectorAll(".cache-edit-dialog").length'), 0);
  } finally {
    await app.quit();
  }

  app = await startApp(env.display, env.xdg);
  try {
    const { driver } = app;
    await waitFor(async () => (await text(driver, 'tr[data-gc-code="GCGCA8"] td[data-col="name"]')) === 'Ratte am Bach', {
      what: 'the renamed row after the restart',
    });
    const after = (await invoke(driver, 'get_cache_detail', { gcCode: 'GCGCA8' })).ok;
    assert.equal(after.lat, 36.123456);
    assert.equal(after.lon, -86.654321);
    assert.equal(after.hasCorrectedCoords, true);
    assert.equal(after.origLat, before.lat);
    assert.equal(after.origLon, before.lon);
    assert.equal(after.longDescription, before.longDescription);

    // a new waypoint from the edit dialog's waypoints tab: the table's count follows
    const countCell = 'tr[data-gc-code="GC7FA4"] td[data-col="waypointCount"]';
    const countBefore = await text(driver, countCell);
    await openEditDialog(driver, 'GC7FA4');
    await (await shown(driver, By.css('.cache-edit-dialog [data-tab="waypoints"]'))).click();
    await (await shown(driver, By.xpath('//*[contains(@class,"cache-edit-dialog")]//button[normalize-space(.)="Wegpunkt anlegen"]'))).click();
    await typeInto(driver, '.wpe-form input[name="wp-name"]', 'Parkplatz');
    await (await shown(driver, By.css('.wpe-form button[type="submit"]'))).click();
    await shown(driver, By.css('.wpe-card[data-code="S17FA4"]'));
    await waitFor(async () => (await text(driver, countCell)) !== countBefore, { what: 'the waypoint count to change' });
    const wps = (await invoke(driver, 'get_waypoints', { parentGcCode: 'GC7FA4' })).ok;
    assert.ok(wps.some((w) => w.code === 'S17FA4' && w.name === 'Parkplatz'));
    await driver.findElement(By.css('body')).sendKeys(Key.ESCAPE);
    await waitFor(async () => (await driver.executeScript('return document.querySelectorAll(".cache-edit-dialog").length')) === 0, {
      what: 'the dialog to close',
    });

    // both caches move into a new database
    for (const code of ['GC7FA4', 'GCGCA8']) await (await shown(driver, By.css(`tr[data-gc-code="${code}"] td.check-col`))).click();
    await (await shown(driver, By.css('button[data-action="selection-transfer"]'))).click();
    await (await shown(driver, By.css('.xfer-dialog [data-mode="move"]'))).click();
    await (await shown(driver, By.css('.xfer-dialog [data-kind="new"]'))).click();
    await typeInto(driver, '.xfer-dialog input[name="xfer-name"]', 'Umzug');
    await (await shown(driver, By.css('.xfer-dialog button[data-action="transfer-submit"]'))).click();
    await waitFor(async () => (await rowCodes(driver)).length === 0, { what: 'the moved caches to leave the table' });
    const status = (await invoke(driver, 'get_db_status')).ok;
    const target = status.recentDatabases.find((d) => d.name === 'Umzug');
    assert.ok(target, JSON.stringify(status.recentDatabases));
    assert.ok((await invoke(driver, 'open_database', { path: target.path })).ok);
    const moved = (await invoke(driver, 'get_caches')).ok.map((c) => c.gcCode).sort();
    assert.deepEqual(moved, ['GC7FA4', 'GCGCA8']);
    const wpsThere = (await invoke(driver, 'get_waypoints', { parentGcCode: 'GC7FA4' })).ok;
    assert.ok(wpsThere.some((w) => w.code === 'S17FA4'));
  } finally {
    await app.quit();
  }
});
