// The in-app browser in the real window under Xvfb: its tabs over the main page, their layout, the tab
// limit, downloads of GPX, ZIP and CSV files imported by the import commands, a refused PDF, new tabs
// from pages, a page that finds no way into the application, and a sign-in cookie across a restart.
// Every tab talks only to the fixture proxy (tests/e2e/site).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { By } from 'selenium-webdriver';
import {
  collectEvents,
  dataDir,
  eventsOf,
  invoke,
  mainWindowId,
  pageScript,
  shown,
  startApp,
  useDisplayAndDataFolder,
  waitFor,
  xdotool,
} from './support.mjs';
import { startSite } from './site/site.mjs';

const env = useDisplayAndDataFolder({ site: startSite });

// Collects the browser's events in the page.
const listen = (driver) =>
  collectEvents(driver, [
    'gc-browser-tabs-changed',
    'gc-browser-progress',
    'gc-browser-download-blocked',
    'gc-browser-gpx-downloaded',
    'gc-browser-zip-no-gpx',
    'gc-browser-csv-downloaded',
  ]);

async function nextEvent(driver, name, seen) {
  return waitFor(
    async () => {
      const list = await eventsOf(driver, name);
      return list.length > seen ? list[seen] : null;
    },
    { timeout: 60000, what: name },
  );
}

async function lastTabs(driver) {
  const list = await eventsOf(driver, 'gc-browser-tabs-changed');
  return list[list.length - 1];
}

async function views(driver) {
  const answer = await invoke(driver, 'e2e_browser_views');
  assert.ok(answer.ok, JSON.stringify(answer));
  return answer.ok;
}

const view = (all, label) => all.views.find((v) => v.label === label);

const tabEval = (driver, label, body) => pageScript(driver, body, { tab: label });

// Waits until the tab's page has loaded (the tab record says so) at an address that passes `match`.
async function loaded(driver, id, match) {
  return waitFor(
    async () => {
      const tabs = await lastTabs(driver);
      const tab = tabs?.tabs.find((t) => t.id === id);
      return tab && !tab.loading && match(tab.url) ? tab : null;
    },
    { timeout: 60000, what: `tab ${id} loaded` },
  );
}

test('tabs over the main page, downloads, new tabs and a closed door to the application', async () => {
  const app = await startApp(env.display, env.xdg, env.site.env);
  const { driver } = app;
  try {
    await listen(driver);
    // The page has its start-up status (no database) before the database is made behind its back, so it
    // handles every download below without one.
    await shown(driver, By.css('[data-empty="no-db"]'));
    assert.ok((await invoke(driver, 'create_database', { name: 'Browser' })).ok);

    // Shown: tab 1 below the band of 120 pixels over the whole width, the main page shrunk to the band.
    assert.deepEqual(await invoke(driver, 'gc_browser_sync', { visible: true, topOffset: 120 }), { ok: null });
    await loaded(driver, 1, (u) => u === 'http://www.gc.test/');
    let all = await views(driver);
    const width = all.contentBox.width;
    assert.ok(width > 0);
    assert.deepEqual(
      { ...view(all, 'gc-browser-tab-1') },
      { label: 'gc-browser-tab-1', x: 0, y: 120, width, height: all.contentBox.height - 120, visible: true, mapped: true },
    );
    assert.equal(view(all, 'main').height, 120);
    assert.equal(view(all, 'main').width, width);
    await waitFor(async () => (await lastTabs(driver)).tabs[0].title === 'Geocaching', { what: 'the page title' });

    // Hidden: the main page gets the whole window back; shown again at y = max(top, 1).
    await invoke(driver, 'gc_browser_sync', { visible: false, topOffset: 120 });
    await waitFor(async () => view(await views(driver), 'main').height === all.contentBox.height, { what: 'main restored' });
    assert.equal(view(await views(driver), 'gc-browser-tab-1').visible, false);
    await invoke(driver, 'gc_browser_sync', { visible: true, topOffset: 0 });
    await waitFor(async () => view(await views(driver), 'gc-browser-tab-1').y === 1, { what: 'tab at y 1' });

    // A resize lays the area out again.
    await invoke(driver, 'gc_browser_sync', { visible: true, topOffset: 120 });
    const win = mainWindowId(env.display);
    xdotool(env.display, 'windowsize', win, '1300', '820');
    await waitFor(
      async () => {
        const now = await views(driver);
        const tab = view(now, 'gc-browser-tab-1');
        return now.contentBox.width !== width && tab.width === now.contentBox.width && tab.height === now.contentBox.height - 120;
      },
      { what: 'tab re-laid after the resize' },
    );

    // A cache page: its quick add downloads the GPX file, with the page's favourite points, for an import
    // without asking.
    await invoke(driver, 'gc_browser_open_url', { url: 'http://www.gc.test/geocache/GC12ABC' });
    await waitFor(async () => (await lastTabs(driver)).tabs.length === 2, { what: 'the cache tab' });
    await loaded(driver, 2, (u) => u.endsWith('/geocache/GC12ABC'));
    assert.equal((await lastTabs(driver)).tabs[1].gcCode, 'GC12ABC');
    // The page scan's summary says what the quick add offers.
    await waitFor(async () => (await lastTabs(driver)).tabs[1].quickAddKind === 'cache', { what: 'the page summary' });
    assert.equal((await lastTabs(driver)).tabs[1].hasGpxDownload, true);
    assert.deepEqual(await invoke(driver, 'gc_browser_quick_add_cache'), { ok: null });
    const gpx = await nextEvent(driver, 'gc-browser-gpx-downloaded', 0);
    assert.equal(gpx.autoImport, true);
    assert.equal(gpx.fromZip, false);
    assert.equal(gpx.fileName, 'GC12ABC.gpx');
    assert.equal(gpx.pageFavoritePoints, 1234);
    assert.equal(gpx.pageFavoriteGcCode, 'GC12ABC');
    assert.match(path.basename(gpx.paths[0]), /^\d+_GC12ABC\.gpx$/);
    assert.equal(path.dirname(gpx.paths[0]), path.join(dataDir(env.xdg), 'browser_downloads'));
    // The page handles the download (without a database in the page: a notice) and removes it.
    await waitFor(async () => !fs.existsSync(gpx.paths[0]), { what: 'the page tidied the download up' });

    // A list page: its GPX button gives a ZIP archive, unpacked for the import.
    await invoke(driver, 'gc_browser_open_url', { url: 'http://www.gc.test/plan/lists/BM1' });
    await loaded(driver, 3, (u) => u.endsWith('/plan/lists/BM1'));
    await waitFor(async () => (await lastTabs(driver)).tabs[2].quickAddKind === 'list', { what: 'the list summary' });
    await invoke(driver, 'gc_browser_quick_add_list');
    const zip = await nextEvent(driver, 'gc-browser-gpx-downloaded', 1);
    assert.equal(zip.fromZip, true);
    assert.equal(zip.autoImport, true);
    assert.deepEqual(zip.gpxNames, ['BM1.gpx']);
    assert.equal(zip.pageFavoritePoints, null);
    const downloads = path.join(dataDir(env.xdg), 'browser_downloads');
    assert.ok(!fs.readdirSync(downloads).some((n) => n.endsWith('.zip')), 'the archive is gone');
    // The page handles the list (a notice) and removes the extraction folder.
    await waitFor(async () => !fs.existsSync(zip.cleanupPath), { what: 'the list imported and tidied up' });

    // The Project-GC site's CSV export ("export.php" with "CSV" in the query).
    await invoke(driver, 'gc_browser_new_tab', { url: 'http://pgcsite.test/' });
    await loaded(driver, 4, (u) => u === 'http://pgcsite.test/');
    await tabEval(driver, 'gc-browser-tab-4', "document.getElementById('csv-link').click(); return true;");
    const csv = await nextEvent(driver, 'gc-browser-csv-downloaded', 0);
    assert.equal(csv.fileName, 'export.php');
    assert.match(csv.path, /_export\.php\.csv$/);
    // The page handles it (without a database in the page: a notice) and removes it.
    await waitFor(async () => !fs.existsSync(csv.path), { what: 'the page tidied the CSV up' });

    // A PDF is refused.
    await invoke(driver, 'gc_browser_select_tab', { tabId: 2 });
    await tabEval(driver, 'gc-browser-tab-2', "document.getElementById('pdf-link').click(); return true;");
    const blocked = await nextEvent(driver, 'gc-browser-download-blocked', 0);
    assert.deepEqual(blocked, { fileName: 'manual.pdf', url: 'http://www.gc.test/files/manual.pdf' });
    assert.ok(!fs.readdirSync(downloads).some((n) => n.endsWith('.pdf')));

    // window.open opens a tab of its own; a mail address opens nothing.
    await tabEval(driver, 'gc-browser-tab-2', "window.open('mailto:someone@example.org'); return true;");
    await tabEval(driver, 'gc-browser-tab-2', "window.open('http://www.gc.test/geocache/GC55555'); return true;");
    await waitFor(async () => (await lastTabs(driver)).tabs.some((t) => t.url.endsWith('GC55555')), { what: 'window.open tab' });
    assert.equal((await lastTabs(driver)).tabs.length, 5);

    // The probe page finds neither the bridge nor the trvn scheme, and no command runs.
    const statusBefore = (await invoke(driver, 'get_db_status')).ok;
    await invoke(driver, 'gc_browser_open_url', { url: 'http://www.gc.test/probe' });
    await waitFor(() => env.site.reports.length > 0, { timeout: 60000, what: 'the probe report' });
    assert.deepEqual(env.site.reports[0], {
      messageHandlers: false,
      trvnHandler: false,
      bridge: false,
      posted: false,
      fetched: false,
      frameReadable: false,
    });
    assert.deepEqual((await invoke(driver, 'get_db_status')).ok, statusBefore);
    const probeTab = (await lastTabs(driver)).activeTabId;
    // The tab goes to the application's own address: its load fails and an error document takes the page's
    // place, where neither the bridge nor the message handlers are.
    await pageScript(driver, "setTimeout(() => { location.href = 'trvn://localhost/index.html'; }, 0); return true;", {
      tab: `gc-browser-tab-${probeTab}`,
      navigates: true,
    });
    const navigated = await tabEval(driver, `gc-browser-tab-${probeTab}`, 'return { bridge: typeof window.__TRVN__, handlers: !!(window.webkit && window.webkit.messageHandlers) };');
    assert.deepEqual(navigated, { bridge: 'undefined', handlers: false });

    // 16 new tabs leave 15 open.
    for (let i = 0; i < 16; i++) await invoke(driver, 'gc_browser_new_tab', { url: `http://www.gc.test/geocache/GC1000${i}` });
    await waitFor(async () => (await lastTabs(driver)).tabs.length === 15, { what: '15 tabs' });
    // A change of the tabs still to come would be sent before an event sent now.
    await driver.executeScript("window.__marks = 0; window.__TRVN__.listen('e2e-mark', () => (window.__marks += 1));");
    await invoke(driver, 'e2e_emit_event', { target: 'main', event: 'e2e-mark' });
    await waitFor(async () => (await driver.executeScript('return window.__marks')) === 1, { what: 'the later event' });
    assert.equal((await lastTabs(driver)).tabs.length, 15);
    assert.equal((await views(driver)).views.filter((v) => v.label.startsWith('gc-browser-tab-')).length, 15);

    // Signed in before the restart.
    await invoke(driver, 'gc_browser_open_url', { url: 'http://www.gc.test/login' });
    await waitFor(() => env.site.requests.some((r) => r.url === 'http://www.gc.test/login'), { what: 'the login page' });
    // The session cookie is in the tabs' cookie store on disk.
    const cookies = path.join(dataDir(env.xdg), 'browser_profile', 'cookies.sqlite');
    const stored = () =>
      ['', '-wal', '-journal'].some((suffix) => {
        try {
          return fs.readFileSync(cookies + suffix).includes('fixture-user');
        } catch {
          return false;
        }
      });
    await waitFor(stored, { what: 'the stored session cookie' });
  } finally {
    await app.quit();
  }

  const again = await startApp(env.display, env.xdg, env.site.env);
  try {
    await listen(again.driver);
    await invoke(again.driver, 'gc_browser_open_url', { url: 'http://www.gc.test/whoami' });
    await invoke(again.driver, 'gc_browser_sync', { visible: true, topOffset: 100 });
    const request = await waitFor(() => env.site.requests.find((r) => r.url === 'http://www.gc.test/whoami'), {
      timeout: 60000,
      what: 'the whoami request',
    });
    assert.match(request.cookie ?? '', /gcsession=fixture-user/);
    await waitFor(async () => (await lastTabs(again.driver))?.tabs[0]?.title === 'Signed in again', { what: 'title' });
  } finally {
    await again.quit();
  }
  assert.ok(env.site.requests.every((r) => r.host && r.host.endsWith('.test')), 'only fixture hosts were asked');
});
