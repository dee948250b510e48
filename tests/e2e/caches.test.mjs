// The real application under Xvfb: the caches of an imported GPX file show in the table, and a click on
// a row opens the detail drawer with the cache's logs and waypoints.
import assert from 'node:assert/strict';
import path from 'node:path';
import { test } from 'node:test';
import { By } from 'selenium-webdriver';
import { invoke, shown, startWithDatabase, useDisplayAndDataFolder, waitFor } from './support.mjs';

const FIXTURES = path.resolve(import.meta.dirname, '../fixtures');
const GPX = path.join(FIXTURES, 'gpx', 'merged_GC7FA4_GCGCA8_gpsbabel_gpx10.gpx');

const env = useDisplayAndDataFolder();

const text = (driver, css) => driver.executeScript(`return document.querySelector(${JSON.stringify(css)})?.textContent ?? null`);
const rowCodes = (driver) =>
  driver.executeScript('return [...document.querySelectorAll("tbody tr[data-gc-code]")].map((r) => r.getAttribute("data-gc-code"))');

test('imported caches show in the table and a row opens its drawer with logs and waypoints', async () => {
  const app = await startWithDatabase(env, {
    name: 'Tennessee',
    gpx: [GPX],
    prepare: async (driver) => {
      const wp = await invoke(driver, 'save_waypoint', {
        data: {
          code: 'PKGCA8',
          parentGcCode: 'GCGCA8',
          prefix: 'PK',
          name: 'Parkplatz am Bach',
          waypointType: 'Parking Area',
          lat: 36.1,
          lon: -86.7,
        },
      });
      assert.ok(wp.ok, JSON.stringify(wp));
    },
    rows: 2,
  });
  try {
    const { driver } = app;
    assert.deepEqual(await rowCodes(driver), ['GC7FA4', 'GCGCA8']);
    assert.equal(await text(driver, 'tr[data-gc-code="GCGCA8"] td[data-col="name"]'), 'Oozy rat in a sanitary zoo');
    assert.equal(await text(driver, 'th[data-col="gcCode"] .th-label'), 'GC-Code');

    await (await shown(driver, By.css('tr[data-gc-code="GCGCA8"] td[data-col="name"]'))).click();
    await waitFor(async () => (await text(driver, '.detail-drawer [data-section="logs"] .detail-section-head')) === 'Logs (25)', {
      what: 'the logs of GCGCA8',
    });
    const logCards = await driver.executeScript('return document.querySelectorAll(".detail-drawer .log-card").length');
    assert.equal(logCards, 5);
    assert.equal(await text(driver, '.detail-drawer [data-section="waypoints"] .detail-section-head span'), 'Unterwegpunkte (1)');
    assert.equal(await text(driver, '.detail-drawer .wp-name'), 'Parkplatz am Bach');
    const attributes = await driver.executeScript('return document.querySelectorAll(".detail-drawer .attr-tile").length');
    assert.equal(attributes, 8);
    assert.equal(await driver.executeScript('return document.querySelectorAll(".detail-drawer img").length'), 0);

    await (await shown(driver, By.xpath('//button[starts-with(normalize-space(.), "Alle 25 Logs anzeigen")]'))).click();
    await waitFor(async () => (await driver.executeScript('return document.querySelectorAll(".detail-drawer .log-card").length')) === 25, {
      what: 'all logs',
    });
  } finally {
    await app.quit();
  }
});
