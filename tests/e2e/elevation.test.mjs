// The real application under Xvfb: the elevation dialog fetches the caches' elevations from tiles that a
// loopback server hands out as the first tile source, and the table shows them.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import zlib from 'node:zlib';
import { test } from 'node:test';
import { By } from 'selenium-webdriver';
import { invoke, startWithDatabase, useDisplayAndDataFolder, waitFor } from './support.mjs';

const FIXTURES = path.resolve(import.meta.dirname, '../fixtures');
const GPX = path.join(FIXTURES, 'gpx', 'merged_GC7FA4_GCGCA8_gpsbabel_gpx10.gpx');

// A 1201 × 1201 tile whose height is 44 + the column, big-endian.
function tile() {
  const side = 1201;
  const data = Buffer.alloc(side * side * 2);
  for (let r = 0; r < side; r++) for (let c = 0; c < side; c++) data.writeInt16BE(44 + c, (r * side + c) * 2);
  return zlib.gzipSync(data, { level: 1 });
}

// A loopback server of such tiles, the first tile source and (under /second) the second; the requests it had.
async function startTiles() {
  const requests = [];
  const body = tile();
  const server = http.createServer((req, res) => {
    requests.push({ url: req.url, agent: req.headers['user-agent'] });
    if (!/^\/TRVN\/dem\/[NS]\d\d\/[NS]\d\d[EW]\d\d\d\.hgt\.gz$/.test(req.url ?? '')) {
      res.writeHead(404);
      res.end();
      return;
    }
    res.writeHead(200, { 'content-type': 'application/octet-stream', 'content-length': body.length });
    res.end(body);
  });
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  const base = `http://127.0.0.1:${server.address().port}`;
  return {
    env: { TREVANTO_DEM_SOURCE_1: base, TREVANTO_DEM_SOURCE_2: `${base}/second` },
    requests,
    stop: () => new Promise((ok) => server.close(ok)),
  };
}

const env = useDisplayAndDataFolder({ site: startTiles });

const text = (driver, css) => driver.executeScript(`return document.querySelector(${JSON.stringify(css)})?.textContent ?? null`);

test('the elevation dialog downloads tiles, stores elevations and the table shows them', async () => {
  const app = await startWithDatabase(env, {
    name: 'Höhen',
    gpx: [GPX],
    prepare: async (driver) => {
      const columns = JSON.stringify({ order: ['gcCode', 'name', 'elevation'], hidden: [], widths: {} });
      assert.deepEqual(await invoke(driver, 'save_table_columns', { configJson: columns }), { ok: null });
    },
    rows: 2,
    appEnv: env.site.env,
  });
  try {
    const { driver } = app;
    await waitFor(async () => (await text(driver, 'tr[data-gc-code="GC7FA4"] td[data-col="elevation"]')) === '–', {
      what: 'the empty elevation column',
    });

    await driver.findElement(By.css('[data-action="actions-menu"]')).click();
    await driver.findElement(By.css('.tools-fetch-elevation')).click();
    await waitFor(async () => (await text(driver, '.elevation-dialog .elevation-start')) === 'Höhen berechnen (2)', {
      what: 'the start button',
    });
    await waitFor(async () => /^0 Kacheln/.test((await text(driver, '.elevation-dialog .dem-cache-stats')) ?? ''), { what: 'the tile status' });
    await driver.findElement(By.css('.elevation-dialog .elevation-start')).click();
    await waitFor(async () => (await text(driver, '.toast')) === 'Höhen für 2 Caches gespeichert.', {
      what: 'the toast',
      timeout: 30000,
    });
    assert.match(await text(driver, '.elevation-dialog .elevation-result span'), /^Aktualisiert: 2 · Kacheln geladen: [12]$/);

    const caches = await invoke(driver, 'get_caches');
    for (const cache of caches.ok) {
      assert.equal(typeof cache.elevation, 'number');
      const cell = await text(driver, `tr[data-gc-code="${cache.gcCode}"] td[data-col="elevation"]`);
      assert.equal(cell, `${Math.round(cache.elevation).toLocaleString('de-DE')} m`);
    }
    assert.ok(env.site.requests.length > 0);
    for (const request of env.site.requests) assert.equal(request.agent, 'Trevanto/0.4.20-alpha');
    assert.ok(fs.readdirSync(path.join(env.xdg, 'com.trevanto.app', 'dem_tiles')).some((name) => name.endsWith('.hgt.gz')));
  } finally {
    await app.quit();
  }
});
