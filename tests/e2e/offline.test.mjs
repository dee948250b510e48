// Without a connection, in the real window under Xvfb: the browser's proxy and the tile servers are ports
// on 127.0.0.1 that nothing listens on. The pocket-query, Labs and Project-GC jobs end on their tab's failed
// page with the text that the site cannot be reached and close the tab they opened, and the elevation fetch
// stops after its first tiles and says that the tile servers cannot be reached. A tab that cannot reach its
// site says so on its page.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { By } from 'selenium-webdriver';
import { collectEvents, freePort, invoke, pageScript, shown, useDisplayAndDataFolder, waitFor } from './support.mjs';
import { CACHE_GPX } from './site/site.mjs';

let driver;

// A port that was free a moment ago and that nothing listens on.
const closedPort = freePort;

const EVENTS = ['gc-browser-pq-status', 'gc-browser-labs-status', 'gc-browser-pgc-status'];
const statuses = (name) =>
  driver.executeScript((n) => window.__e2eEvents.filter((e) => e.name === n).map((e) => e.payload), name);
const finalStatus = (name) =>
  waitFor(async () => (await statuses(name)).find((s) => !s.active), { timeout: 90000, interval: 200, what: `the end of ${name}` });
// The jobs' errors show in the browser panel's notice.
const errorNotice = (text) =>
  waitFor(
    async () => {
      const notices = await driver.findElements(By.css('.browser-notice.error .browser-notice-text'));
      for (const notice of notices) if ((await notice.getText()) === text) return true;
      return false;
    },
    { what: `the error notice "${text}"` },
  );

const SITE_DOWN = /^Die Website www\.gc\.test ist nicht erreichbar\. Bitte die Internetverbindung prüfen\. \(.+\)$/;

// The sites' addresses, with the proxy and the tile servers at ports that nothing listens on.
async function noSites() {
  const proxy = await closedPort();
  const tiles = await closedPort();
  return {
    env: {
      TREVANTO_SITE_GEOCACHING: 'http://www.gc.test/',
      TREVANTO_SITE_LABS: 'http://labs.gc.test/',
      TREVANTO_SITE_PROJECT_GC: 'http://pgcsite.test/',
      TREVANTO_BROWSER_PROXY: `http://127.0.0.1:${proxy}`,
      TREVANTO_DEM_SOURCE_1: `http://127.0.0.1:${tiles}`,
      TREVANTO_DEM_SOURCE_2: `http://127.0.0.1:${tiles}`,
    },
    stop() {},
  };
}

const env = useDisplayAndDataFolder({
  site: noSites,
  app: { name: 'Offline', gpx: [CACHE_GPX], row: 'GC7FA4' },
  prepare: async () => {
    driver = env.app.driver;
    await collectEvents(driver, EVENTS);
  },
});

test('the pocket-query job ends with the text that the site cannot be reached', async () => {
  await (await shown(driver, By.css('[data-action="actions-menu"]'))).click();
  await (await shown(driver, By.css('[data-menu="actions"] [data-action="pq-housekeeping"]'))).click();
  const dialog = await shown(driver, By.css('.pq-dialog'));
  await waitFor(async () => dialog.findElement(By.css('button[name="pq-start"]')).isEnabled(), { what: 'the start button' });
  await (await dialog.findElement(By.css('button[name="pq-start"]'))).click();
  const status = await finalStatus('gc-browser-pq-status');
  assert.equal(status.stage, 'error', JSON.stringify(status));
  assert.match(status.error, SITE_DOWN);
  assert.ok(!(await statuses('gc-browser-pq-status')).some((s) => s.stage === 'waiting_login'), 'no request to sign in');
  await errorNotice(status.error);
  console.log(`pocket-query job: ${status.error}`);
});

test('the Labs job ends with the text that the site cannot be reached', async () => {
  await (await shown(driver, By.css('[data-tab="geocaching"]'))).click();
  assert.deepEqual(await invoke(driver, 'gc_browser_start_labs_import'), { ok: null });
  const status = await finalStatus('gc-browser-labs-status');
  assert.equal(status.stage, 'error', JSON.stringify(status));
  assert.match(status.error, SITE_DOWN);
  assert.ok(!(await statuses('gc-browser-labs-status')).some((s) => s.stage === 'waiting_login'), 'no request to sign in');
  await errorNotice(status.error);
  console.log(`Labs job: ${status.error}`);
});

test('the Project-GC job ends with the text that the site cannot be reached', async () => {
  await (await shown(driver, By.css('[data-tab="geocaching"]'))).click();
  assert.deepEqual(await invoke(driver, 'gc_browser_start_pgc_vgps_import', { listName: 'Liste', gcCodes: ['GC7FA4'] }), { ok: null });
  const status = await finalStatus('gc-browser-pgc-status');
  assert.equal(status.stage, 'error', JSON.stringify(status));
  assert.match(status.error, /^Die Website pgcsite\.test ist nicht erreichbar\. Bitte die Internetverbindung prüfen\. \(.+\)$/);
  await errorNotice(status.error);
  console.log(`Project-GC job: ${status.error}`);
});

test('failed site jobs close the tabs they opened, and the last notice stays until it is closed', async () => {
  await (await shown(driver, By.css('[data-tab="geocaching"]'))).click();
  const tabViews = async () =>
    (await invoke(driver, 'e2e_browser_views')).ok.views.filter((v) => v.label.startsWith('gc-browser-tab-')).length;
  const stripTabs = async () => (await driver.findElements(By.css('.browser-tab[data-tab-id]'))).length;
  const ended = async (name) => (await statuses(name)).filter((s) => !s.active);
  const jobs = [
    ['gc-browser-pq-status', 'gc_browser_start_pq_import', { settings: {} }],
    ['gc-browser-labs-status', 'gc_browser_start_labs_import', {}],
    ['gc-browser-pgc-status', 'gc_browser_start_pgc_vgps_import', { listName: 'Liste', gcCodes: ['GC7FA4'] }],
  ];
  const before = { views: await tabViews(), strip: await stripTabs() };
  assert.ok(before.views >= 1, 'the tests before left a tab');
  const rounds = 2;
  let last;
  for (let round = 0; round < rounds; round++) {
    for (const [event, cmd, args] of jobs) {
      const done = (await ended(event)).length;
      assert.deepEqual(await invoke(driver, cmd, args), { ok: null });
      last = await waitFor(
        async () => {
          const all = await ended(event);
          return all.length > done && all[all.length - 1];
        },
        { timeout: 90000, interval: 200, what: `the end of ${cmd}` },
      );
      assert.equal(last.stage, 'error', JSON.stringify(last));
      await waitFor(async () => (await tabViews()) === before.views && (await stripTabs()) === before.strip, {
        timeout: 30000,
        what: `the tab of the failed ${cmd} closed`,
      });
    }
  }
  console.log(`${rounds * jobs.length} failed tries: ${await tabViews()} tab(s), as before them (${before.views})`);
  // The notice of the last failure outlived the closing of its tab; it goes when its button is pressed.
  await errorNotice(last.error);
  await (await shown(driver, By.css('.browser-notice.error button'))).click();
  await waitFor(async () => (await driver.findElements(By.css('.browser-notice'))).length === 0, { what: 'the notice closed' });
});

test('the elevation fetch stops after its first tiles and says that the tile servers cannot be reached', async () => {
  await (await shown(driver, By.css('[data-tab="caches"]'))).click();
  await (await shown(driver, By.css('[data-action="actions-menu"]'))).click();
  await (await shown(driver, By.css('.tools-fetch-elevation'))).click();
  const start = await shown(driver, By.css('.elevation-dialog .elevation-start'));
  await waitFor(async () => start.isEnabled(), { what: 'the start button' });
  await start.click();
  // The dialog shows the failure in its error line.
  const text = await (await shown(driver, By.css('.elevation-dialog .elevation-error'), { timeout: 60000 })).getText();
  assert.match(text, /^Die Kachel-Server sind nicht erreichbar\. Bitte die Internetverbindung prüfen\. \(Download-Fehler für Kachel [NS]\d\d[EW]\d\d\d: .+\)$/);
  console.log(`elevation fetch: ${text}`);
});

test('a browser tab that cannot reach its site shows the page that says so', async () => {
  // The elevation dialog of the test before may still be open.
  await driver.executeScript(`document.querySelector('.elevation-dialog .modal-header .icon-btn')?.click(); return true;`);
  await waitFor(async () => (await driver.findElements(By.css('.modal-backdrop'))).length === 0, { what: 'no dialog' });
  await (await shown(driver, By.css('[data-tab="geocaching"]'))).click();
  const url = 'http://www.gc.test/geocache/GC0FF1';
  assert.deepEqual(await invoke(driver, 'gc_browser_open_url', { url }), { ok: null });
  const page = await waitFor(
    async () => {
      const { views } = (await invoke(driver, 'e2e_browser_views')).ok;
      for (const { label } of views.filter((v) => v.label.startsWith('gc-browser-tab-'))) {
        const seen = await pageScript(
          driver,
          `const text = (s) => document.querySelector(s)?.textContent ?? null;
           return { title: document.title, heading: text('[data-trvn="load-failed"] h1'),
                    advice: text('[data-trvn="load-failed"] h1 + p'), url: text('[data-trvn="url"]'),
                    reason: text('[data-trvn="reason"]') };`,
          { tab: label },
        );
        // The page-script channel borrows the title for a moment.
        if (seen.url === url && !seen.title.startsWith('__TRVN_')) return seen;
      }
      return null;
    },
    { timeout: 60000, interval: 200, what: 'the page of the unreachable site' },
  );
  assert.equal(page.title, 'www.gc.test – nicht erreichbar');
  assert.equal(page.heading, 'Die Website www.gc.test ist nicht erreichbar.');
  assert.equal(page.advice, 'Bitte die Internetverbindung prüfen.');
  assert.equal(page.url, url);
  assert.ok(page.reason.length > 0, 'the engine names the reason');
  console.log(`tab page: ${page.heading} (${page.reason})`);
});

test('the map says that its tiles cannot be loaded', async () => {
  const port = await closedPort();
  const templates = JSON.stringify({
    osm: `http://127.0.0.1:${port}/osm/{z}/{x}/{y}.png`,
    topo: `http://127.0.0.1:${port}/topo/{z}/{x}/{y}.png`,
    sat: `http://127.0.0.1:${port}/sat/{z}/{y}/{x}`,
    cycle: `http://127.0.0.1:${port}/cycle/{z}/{x}/{y}.png`,
  });
  await driver.executeScript('localStorage.setItem("trvn:mapTiles", arguments[0]); return true;', templates);
  await (await shown(driver, By.css('[data-tab="map"]'))).click();
  // A layer made before the new addresses were stored is made again by a switch of the base layer.
  await (await shown(driver, By.css('[data-map="layers"] [data-layer="topo"]'))).click();
  await shown(driver, By.css('[data-map="stage"][data-base-layer="topo"]'));
  const notice = await waitFor(
    () =>
      driver.executeScript(`const n = document.querySelector('[data-map="tiles-failing"]');
        return n && { text: n.querySelector('span').textContent, retry: !!n.querySelector('[data-action="map-tiles-retry"]') };`),
    { timeout: 60000, what: 'the notice that the tiles cannot be loaded' },
  );
  assert.deepEqual(notice, { text: 'Kartenkacheln können nicht geladen werden. Bitte die Internetverbindung prüfen.', retry: true });
  console.log(`map: ${notice.text}`);
});
