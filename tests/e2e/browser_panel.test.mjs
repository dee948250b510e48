// The geocaching tab of the real window under Xvfb, driven through the page: the chrome drawn by the page
// and the native tab view placed below it, tabs opened, switched and closed from the tab strip, a listing
// opened from the table, quick adds of a cache and of a list imported into the database, a dialog and a
// notice over the view, and a refused download. Every tab talks only to the fixture proxy (tests/e2e/site).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { By, Key } from 'selenium-webdriver';
import {
  dataDir,
  focusedDialog,
  invoke,
  pageScript,
  shown,
  startWithDatabase,
  useDisplayAndDataFolder,
  waitFor,
  xdotool,
} from './support.mjs';
import { CACHE_GPX, startSite } from './site/site.mjs';

let gpx;

const downloads = () => path.join(dataDir(env.xdg), 'browser_downloads');
const debugLog = () => {
  try {
    return fs.readFileSync(path.join(dataDir(env.xdg), 'browser_debug.log'), 'utf8');
  } catch {
    return '';
  }
};
const leftInDownloads = () => (fs.existsSync(downloads()) ? fs.readdirSync(downloads()) : []);

async function views(driver) {
  const answer = await invoke(driver, 'e2e_browser_views');
  assert.ok(answer.ok, JSON.stringify(answer));
  return answer.ok;
}

const tabView = (all, id) => all.views.find((v) => v.label === `gc-browser-tab-${id}`);
const chromeBottom = (driver) =>
  driver.executeScript('return Math.ceil(document.querySelector(".browser-chrome").getBoundingClientRect().bottom)');
const activeTabId = (driver) =>
  driver.executeScript('return Number(document.querySelector(".browser-tab.active[data-tab-id]")?.dataset.tabId ?? 0)');
const tabIds = (driver) =>
  driver.executeScript('return [...document.querySelectorAll(".browser-tab[data-tab-id]")].map((e) => Number(e.dataset.tabId))');
const text = (driver, css) => driver.executeScript(`return document.querySelector(${JSON.stringify(css)})?.textContent ?? null`);
const click = async (driver, css) => (await shown(driver, By.css(css))).click();

// The active tab's view, once it is shown right below the chrome across the window.
async function placedBelowChrome(driver, what) {
  return waitFor(
    async () => {
      const id = await activeTabId(driver);
      if (!id) return null;
      const all = await views(driver);
      const v = tabView(all, id);
      const top = await chromeBottom(driver);
      const ok =
        v && v.visible && v.mapped && v.x === 0 && v.y === top && v.width === all.contentBox.width && v.height === all.contentBox.height - top;
      return ok ? { id, top, view: v } : null;
    },
    { timeout: 60000, what },
  );
}

// Every tab view hidden and the main page back at the window's full size.
async function allHidden(driver) {
  const all = await views(driver);
  const main = all.views.find((v) => v.label === 'main');
  const full = main.height === all.contentBox.height && (await driver.executeScript('return window.innerHeight')) === main.height;
  return full && all.views.filter((v) => v.label.startsWith('gc-browser-tab-')).every((v) => !v.visible);
}

// Waits until the active tab's label reads `label` (its page has loaded).
const activeLabel = (driver, label) =>
  waitFor(async () => (await text(driver, '.browser-tab.active .browser-tab-label')) === label, { timeout: 60000, what: `tab "${label}"` });

const tabEval = (driver, id, body) => pageScript(driver, body, { tab: `gc-browser-tab-${id}` });

function visibleWindow(title) {
  try {
    const out = execFileSync('xdotool', ['search', '--onlyvisible', '--name', `^${title}$`], {
      env: { ...process.env, DISPLAY: env.display },
    });
    return out.toString().trim() !== '';
  } catch {
    return false;
  }
}

// Answers the native question titled `title` with `keys` (Return alone is the cancelling button).
async function answer(title, keys) {
  await focusedDialog(env.display, title);
  xdotool(env.display, 'key', ...keys);
  await waitFor(() => !visibleWindow(title), { what: `the question "${title}" to close` });
}

const quickAddEnabled = (driver) => driver.executeScript('return !document.querySelector(".browser-quick-add").disabled');
const cacheCount = async (driver) => (await invoke(driver, 'get_db_status')).ok.cacheCount;

const env = useDisplayAndDataFolder({
  site: startSite,
  prepare: async () => {
    // One cache whose listing lies on the fixture site.
    gpx = path.join(env.xdg, 'GC5TEST.gpx');
    const text = fs
      .readFileSync(CACHE_GPX, 'utf8')
      .replaceAll('GC7FA4', 'GC5TEST')
      .replace(/<url>http:\/\/www\.geocaching\.com\/seek\/[^<]*<\/url>/, '<url>http://www.gc.test/geocache/GC5TEST</url>');
    fs.writeFileSync(gpx, text);
  },
});

test('the geocaching tab: chrome, placed view, tabs, listings, quick adds, overlays and a notice', async () => {
  const app = await startWithDatabase(env, { name: 'Panel', gpx: [gpx], appEnv: env.site.env, row: 'GC5TEST' });
  const { driver } = app;
  try {
    // The tab shows the chrome; the first tab opens on the start page right below it.
    await click(driver, '[data-tab="geocaching"]');
    await activeLabel(driver, 'Geocaching');
    const first = await placedBelowChrome(driver, 'tab 1 below the chrome');
    assert.equal(first.id, 1);
    assert.ok(first.top > 40, `chrome bottom ${first.top}`);

    // Quick add on a cache page reached by a link imports without a question; the page's code names the
    // cache (the file holds another one).
    await tabEval(driver, 1, "setTimeout(() => document.getElementById('cache-link').click(), 0); return true;");
    await activeLabel(driver, 'GC12ABC Fixture cache');
    await waitFor(() => quickAddEnabled(driver), { timeout: 60000, what: 'the quick add on GC12ABC' });
    const before = await cacheCount(driver);
    await click(driver, '.browser-quick-add');
    await waitFor(async () => (await text(driver, '[data-pill="success"]')) === 'GC12ABC zu „Panel“ hinzugefügt', {
      timeout: 60000,
      what: 'the success pill',
    });
    assert.equal(await cacheCount(driver), before + 1);
    await waitFor(() => leftInDownloads().length === 0, { what: 'the downloads folder empty after the cache' });

    // Leaving the tab hides the view.
    await click(driver, '[data-tab="caches"]');
    await waitFor(() => allHidden(driver), { what: 'views hidden on the caches tab' });

    // The drawer's listing button opens the listing in a new tab of the geocaching tab; again selects it.
    await click(driver, 'tr[data-gc-code="GC5TEST"] td[data-col="name"]');
    await click(driver, '.detail-drawer button[title="Listing öffnen"]');
    await activeLabel(driver, 'GC5TEST Fixture cache');
    const listing = await placedBelowChrome(driver, 'the listing tab below the chrome');
    assert.deepEqual(await tabIds(driver), [1, listing.id]);
    await click(driver, '.browser-tab[data-tab-id="1"]');
    await waitFor(async () => (await activeTabId(driver)) === 1, { what: 'tab 1 selected' });
    await click(driver, '[data-tab="caches"]');
    await click(driver, '.detail-drawer button[title="Listing öffnen"]');
    await waitFor(async () => (await activeTabId(driver)) === listing.id, { what: 'the listing tab selected again' });
    assert.deepEqual(await tabIds(driver), [1, listing.id]);
    await placedBelowChrome(driver, 'the listing tab shown again');

    // Its quick add brings the file's cache again: updated, named by the listing's code.
    await waitFor(() => quickAddEnabled(driver), { timeout: 60000, what: 'the quick add on the listing' });
    await click(driver, '.browser-quick-add');
    await waitFor(async () => (await text(driver, '[data-pill="success"]')) === 'GC5TEST in „Panel“ aktualisiert', {
      timeout: 60000,
      what: 'the updated pill',
    });
    assert.equal(await cacheCount(driver), before + 1);

    // A list: the quick add asks first; declined, nothing is downloaded; accepted, the list is imported.
    const listTab = listing.id;
    await tabEval(driver, listTab, "setTimeout(() => { location.href = '/plan/lists/BM1'; }, 0); return true;");
    await activeLabel(driver, 'Fixture list');
    await waitFor(() => quickAddEnabled(driver), { timeout: 60000, what: 'the quick add on the list' });
    const listRequests = () => env.site.requests.filter((r) => r.url.endsWith('/plan/lists/BM1/gpx')).length;
    const listRuns = () => debugLog().split('gc_browser_quick_add_list invoked').length - 1;
    const runsBefore = listRuns();
    await click(driver, '.browser-quick-add');
    await answer('Liste importieren', ['Return']);
    await click(driver, '.browser-quick-add');
    await answer('Liste importieren', ['Tab', 'Return']);
    await waitFor(async () => (await cacheCount(driver)) === before + 2, { timeout: 60000, what: 'the list imported' });
    // Of the two questions only the accepted one started a download, and it is done.
    assert.equal(listRuns(), runsBefore + 1);
    assert.equal(listRequests(), 1);
    await waitFor(() => leftInDownloads().length === 0, { what: 'the downloads folder empty after the list' });

    // A GPX link clicked in the page (no quick add): the question, then the import and its summary, which
    // hides the view until it is closed.
    await tabEval(driver, listTab, "setTimeout(() => { location.href = '/geocache/GC12ABC'; }, 0); return true;");
    await activeLabel(driver, 'GC12ABC Fixture cache');
    await tabEval(driver, listTab, "document.getElementById('ctl00_ContentBody_lnkGpxDownload').click(); return true;");
    await answer('GPX-Datei importieren', ['Tab', 'Return']);
    await shown(driver, By.css('.import-summary-dialog'));
    await waitFor(() => allHidden(driver), { what: 'the view hidden under the summary' });
    await waitFor(() => leftInDownloads().length === 0, { what: 'the downloads folder empty after the link' });
    await click(driver, '.import-summary-dialog .modal-header .icon-btn');
    await placedBelowChrome(driver, 'the view back after the summary');

    // The settings dialog hides the view and shows the paused placeholder; closing it restores the view.
    const shownBefore = await placedBelowChrome(driver, 'the view before the dialog');
    await click(driver, 'button[title="Einstellungen"], button[aria-label="Einstellungen"]');
    await shown(driver, By.css('[data-placeholder="paused"]'));
    await waitFor(() => allHidden(driver), { what: 'the view hidden under the dialog' });
    await driver.actions().sendKeys(Key.ESCAPE).perform();
    const shownAfter = await placedBelowChrome(driver, 'the view back after the dialog');
    assert.deepEqual(shownAfter, shownBefore);

    // A refused PDF gives a notice above the view, which moves down by the notice's height.
    await tabEval(driver, listTab, "setTimeout(() => { location.href = '/geocache/GC12ABC'; }, 0); return true;");
    await activeLabel(driver, 'GC12ABC Fixture cache');
    const plain = await placedBelowChrome(driver, 'the view without a notice');
    await tabEval(driver, listTab, "document.getElementById('pdf-link').click(); return true;");
    await shown(driver, By.css('[data-notice="warning"]'));
    assert.match(await text(driver, '.browser-notice-text'), /^Download von „manual\.pdf“ blockiert/);
    const noticeHeight = await driver.executeScript(
      'const n = document.querySelector(".browser-notice"); const s = getComputedStyle(n);' +
        ' return n.getBoundingClientRect().height + parseFloat(s.marginTop) + parseFloat(s.marginBottom);',
    );
    const moved = await placedBelowChrome(driver, 'the view below the notice');
    assert.ok(Math.abs(moved.top - plain.top - noticeHeight) <= 1, `moved ${moved.top - plain.top}, notice ${noticeHeight}`);
    assert.deepEqual(leftInDownloads(), []);
    await click(driver, '.browser-notice button');
    await waitFor(async () => (await placedBelowChrome(driver, 'the view back up')).top === plain.top, { what: 'the view back up' });

    // The tab strip: a new tab, a switch and closes; the last tab has no close button.
    await click(driver, '.browser-new-tab');
    await waitFor(async () => (await tabIds(driver)).length === 3, { what: 'the new tab' });
    const third = (await tabIds(driver))[2];
    await waitFor(async () => (await activeTabId(driver)) === third, { what: 'the new tab active' });
    await activeLabel(driver, 'Geocaching');
    await click(driver, '.browser-tab[data-tab-id="1"]');
    await waitFor(async () => (await placedBelowChrome(driver, 'tab 1 shown')).id === 1, { what: 'tab 1 active' });
    const all = await views(driver);
    assert.equal(tabView(all, third).visible, false);
    await click(driver, `.browser-tab[data-tab-id="${third}"] .browser-tab-close`);
    await click(driver, `.browser-tab[data-tab-id="${listTab}"] .browser-tab-close`);
    await waitFor(async () => JSON.stringify(await tabIds(driver)) === '[1]', { what: 'one tab left' });
    assert.equal(await driver.executeScript('return document.querySelectorAll(".browser-tab-close").length'), 0);
    await placedBelowChrome(driver, 'the last tab shown');
  } finally {
    await app.quit();
  }
  assert.ok(env.site.requests.every((r) => r.host && r.host.endsWith('.test')), 'only fixture hosts were asked');
});
