// Dialogs, menus and the top bar in the real window at 1100 × 750: a dialog opened over the map lies above
// it and takes clicks and typing, the focus stays inside a dialog and goes back to its button, the row
// menu stays inside the window wherever the right click is, and the top bar keeps one row.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { createServer } from 'node:http';
import path from 'node:path';
import { test } from 'node:test';
import { By, Key } from 'selenium-webdriver';
import { mainWindowId, shown, startWithDatabase, useDisplayAndDataFolder, waitFor, xdotool } from './support.mjs';

const env = useDisplayAndDataFolder();

const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==',
  'base64',
);

// 40 caches in a 5 × 8 grid around 50.1 / 8.7, so that rows reach the bottom of the window and markers lie
// under a centred dialog.
function writeGpx(dir) {
  const wpts = [];
  for (let i = 0; i < 40; i++) {
    const code = `GCE${String(i).padStart(3, '0')}`;
    const lat = (50.0 + Math.floor(i / 8) * 0.05).toFixed(5);
    const lon = (8.4 + (i % 8) * 0.08).toFixed(5);
    wpts.push(
      `  <wpt lat="${lat}" lon="${lon}"><name>${code}</name><desc>Raster ${i}</desc>` +
        `<url>https://coord.info/${code}</url><urlname>Raster ${i}</urlname><sym>Geocache</sym>` +
        '<type>Geocache|Traditional Cache</type></wpt>',
    );
  }
  const file = path.join(dir, 'raster.gpx');
  fs.writeFileSync(
    file,
    '<?xml version="1.0" encoding="utf-8"?>\n<gpx xmlns="http://www.topografix.com/GPX/1/0" version="1.0">\n' +
      `${wpts.join('\n')}\n</gpx>\n`,
  );
  return file;
}

const script = (driver, body, ...args) => driver.executeScript(body, ...args);
const box = (driver, css) =>
  script(driver, `const e = document.querySelector(arguments[0]); if (!e) return null;
    const r = e.getBoundingClientRect(); return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };`, css);
const activeInside = (driver, css) =>
  script(driver, 'const a = document.activeElement; return !!a && a !== document.body && !!a.closest(arguments[0]);', css);

async function press(driver, key, times = 1) {
  for (let i = 0; i < times; i++) await driver.actions().sendKeys(key).perform();
}

test('dialogs over the map, focus, row menus and the top bar in the real window', async () => {
  const tiles = createServer((req, res) => {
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
  const gpx = writeGpx(env.xdg);

  // The table sorts by code: the first row is GCE000.
  const app = await startWithDatabase(env, { name: 'Raster', gpx: [gpx], row: 'GCE000' });
  try {
    const { driver } = app;
    await driver.executeScript('localStorage.setItem("trvn:mapTiles", arguments[0])', templates);
    xdotool(env.display, 'windowsize', mainWindowId(env.display), '1100', '750');
    await waitFor(() => script(driver, 'return window.innerWidth === 1100 && window.innerHeight === 750'), {
      what: 'a window of 1100 × 750',
    });
    const W = 1100;
    const H = 750;

    // The top bar keeps one row with the statistics tab open and the map tab's badge shown.
    const oneRow = await box(driver, '.top-bar');
    await (await shown(driver, By.css('#cache-search-input'))).sendKeys('Raster 1');
    await shown(driver, By.css('[data-tab="map"] .tab-count'));
    await (await shown(driver, By.css('[data-action="tools-menu"]'))).click();
    await (await shown(driver, By.css('[data-action="found-stats"]'))).click();
    await shown(driver, By.css('[data-tab="stats"]'));
    await (await shown(driver, By.css('[data-tab="caches"]'))).click();
    const bar = await box(driver, '.top-bar');
    assert.equal(bar.bottom - bar.top, oneRow.bottom - oneRow.top, 'the top bar keeps one row');
    const missed = await script(
      driver,
      `return [...document.querySelectorAll('.top-bar button')].filter((b) => b.getClientRects().length > 0)
        .filter((b) => { const r = b.getBoundingClientRect();
          return !b.contains(document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2)); })
        .map((b) => b.textContent || b.title);`,
    );
    assert.deepEqual(missed, [], 'every button of the top bar takes its clicks');
    await (await shown(driver, By.css('[data-action="clear-search"]'))).click();
    await waitFor(async () => (await driver.findElements(By.css('[data-tab="map"] .tab-count'))).length === 0, {
      what: 'the filter to go',
    });

    // The row menu from right clicks near each corner of the table stays inside the window, 244 px wide.
    const rowsAt = await script(
      driver,
      `const area = document.querySelector('.cache-table-scroll').getBoundingClientRect();
       const rows = [...document.querySelectorAll('tbody tr[data-gc-code]')].map((r) => r.getBoundingClientRect())
         .filter((r) => r.top + r.height / 2 < area.bottom - 4);
       return { left: area.left + 12, right: Math.min(area.right, rows[0].right) - 24,
                top: rows[0].top + rows[0].height / 2, bottom: rows[rows.length - 1].top + rows[rows.length - 1].height / 2 };`,
    );
    for (const [x, y] of [
      [rowsAt.left, rowsAt.top],
      [rowsAt.right, rowsAt.top],
      [rowsAt.left, rowsAt.bottom],
      [rowsAt.right, rowsAt.bottom],
    ]) {
      await script(
        driver,
        `const el = document.elementFromPoint(arguments[0], arguments[1]);
         el.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: arguments[0], clientY: arguments[1] }));`,
        x,
        y,
      );
      await shown(driver, By.css('.cache-context-menu'));
      const menu = await box(driver, '.cache-context-menu');
      const where = `right click at ${Math.round(x)}, ${Math.round(y)}: ${JSON.stringify(menu)}`;
      assert.equal(Math.round(menu.right - menu.left), 244, where);
      assert.ok(menu.left >= 8 && menu.top >= 8 && menu.right <= W - 8 && menu.bottom <= H - 8, where);
      const last = await script(
        driver,
        `const items = document.querySelectorAll('.cache-context-menu .menu-item'); const e = items[items.length - 1];
         e.scrollIntoView({ block: 'nearest' }); const r = e.getBoundingClientRect(); return { text: e.textContent, bottom: r.bottom };`,
      );
      assert.equal(last.text, 'Aus Datenbank entfernen');
      assert.ok(last.bottom <= H - 8, `the last entry is inside the window (${last.bottom})`);
      await press(driver, Key.ESCAPE);
      await waitFor(async () => (await driver.findElements(By.css('.cache-context-menu'))).length === 0, {
        what: 'the row menu to close',
      });
    }

    // Focus: the filter dialog takes it, keeps it through Tab and Shift+Tab, and hands it back to its button.
    await (await shown(driver, By.css('[data-action="open-filter"]'))).click();
    await shown(driver, By.css('.filter-dialog'));
    await waitFor(() => activeInside(driver, '.filter-dialog'), { what: 'the focus in the filter dialog' });
    for (const key of [Key.TAB, Key.chord(Key.SHIFT, Key.TAB)]) {
      for (let i = 0; i < 45; i++) {
        await press(driver, key);
        assert.ok(await activeInside(driver, '.filter-dialog'), `step ${i + 1}: the focus stays in the dialog`);
      }
    }
    await press(driver, Key.ESCAPE);
    await waitFor(async () => (await driver.findElements(By.css('.filter-dialog'))).length === 0, {
      what: 'the filter dialog to close',
    });
    await waitFor(
      () => script(driver, 'return document.activeElement === document.querySelector(\'[data-action="open-filter"]\')'),
      { what: 'the focus back on the filter button' },
    );
    await (await shown(driver, By.css('[data-action="tools-menu"]'))).click();
    await (await shown(driver, By.css('[data-action="mystery"]'))).click();
    await shown(driver, By.css('.mystery-dialog'));
    await waitFor(() => activeInside(driver, '.mystery-dialog'), { what: 'the focus in the mystery tools' });
    await press(driver, Key.ESCAPE);
    await waitFor(
      () => script(driver, 'return document.activeElement === document.querySelector(\'[data-action="tools-menu"]\')'),
      { what: 'the focus back on the tools button' },
    );

    // A dialog over the map: the edit dialog opened from the info card covers markers and controls.
    await waitFor(
      () =>
        script(driver, `const r = document.querySelector('tbody tr[data-gc-code="GCE019"]');
          if (r) r.scrollIntoView({ block: 'center' }); return !!r;`),
      { what: 'the row of GCE019' },
    );
    await (await shown(driver, By.css('tbody tr[data-gc-code="GCE019"] td[data-col="name"], tbody tr[data-gc-code="GCE019"] td[data-col]'))).click();
    await (await shown(driver, By.css('button[title="Auf Karte zeigen"]'))).click();
    const info = await shown(driver, By.css('[data-map="info-card"][data-code="GCE019"]'));
    await waitFor(() => script(driver, 'return document.querySelectorAll(".leaflet-tile-loaded").length > 0'), {
      what: 'a drawn tile',
    });
    await (await info.findElement(By.css('[data-action="edit-cache"]'))).click();
    await shown(driver, By.css('.cache-edit-dialog'));
    const hits = await script(
      driver,
      `const stage = document.querySelector('[data-map="stage"]');
       const s = stage.getBoundingClientRect(); const d = stage.dataset;
       const zoom = Number(d.zoom), scale = 256 * 2 ** zoom;
       const wx = (lon) => (lon + 180) / 360;
       const wy = (lat) => { const t = Math.sin(lat * Math.PI / 180); return 0.5 - Math.log((1 + t) / (1 - t)) / (4 * Math.PI); };
       const card = document.querySelector('.modal-card').getBoundingClientRect();
       const pts = [];
       for (let i = 0; i < 40; i++) {
         const lat = 50.0 + Math.floor(i / 8) * 0.05, lon = 8.4 + (i % 8) * 0.08;
         const x = s.left + s.width / 2 + (wx(lon) - wx(Number(d.centerLon))) * scale;
         const y = s.top + s.height / 2 + (wy(lat) - wy(Number(d.centerLat))) * scale;
         if (x > card.left && x < card.right && y > card.top && y < card.bottom) pts.push([x, y, 'marker']);
       }
       for (const sel of ['.leaflet-control-zoom-in', '.leaflet-control-attribution', '[data-map="info-card"]']) {
         const r = document.querySelector(sel).getBoundingClientRect();
         pts.push([r.left + r.width / 2, r.top + r.height / 2, sel]);
       }
       return pts.map(([x, y, what]) => { const el = document.elementFromPoint(x, y);
         return { what, hit: el && el.closest('.modal-card') ? 'card' : el && el.closest('.modal-backdrop') ? 'backdrop' : String(el && el.className) }; });`,
    );
    assert.ok(hits.some((h) => h.what === 'marker' && h.hit === 'card'), JSON.stringify(hits));
    for (const h of hits) assert.match(h.hit, /^(card|backdrop)$/, JSON.stringify(h));
    const name = await shown(driver, By.css('.cache-edit-dialog input[name="name"]'));
    await name.click();
    await name.sendKeys(Key.END, ' neu');
    assert.equal(await name.getAttribute('value'), 'Raster 19 neu');
    assert.ok(await activeInside(driver, '.cache-edit-dialog'));
  } finally {
    await app.quit();
    await new Promise((ok) => tiles.close(ok));
  }
});
