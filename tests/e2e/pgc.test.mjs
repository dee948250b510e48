// The Project-GC VirtualGPS job in the real window under Xvfb against the fixture site (pgcsite.test):
// a signed-out start waits for the sign-in, 2,500 codes arrive as one create and two add POSTs followed by
// the build click, a cancel stops every further POST, closing the job's tab cancels it, and a macro's
// send_to_project_gc starts a job under the database's name.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { collectEvents, dataDir, invoke, pageScript, shown, useDisplayAndDataFolder, waitFor } from './support.mjs';
import { By } from 'selenium-webdriver';
import { CACHE_GPX, startSite } from './site/site.mjs';

let driver;

const EVENTS = ['gc-browser-tabs-changed', 'gc-browser-pgc-status'];

const eventsOf = (name) =>
  driver.executeScript((n) => window.__e2eEvents.filter((e) => e.name === n).map((e) => e.payload), name);
const statuses = () => eventsOf('gc-browser-pgc-status');
const clearEvents = () => driver.executeScript(() => (window.__e2eEvents.length = 0));

const codes = (n, from = 0) => Array.from({ length: n }, (_, i) => `GC${(from + i).toString(36).toUpperCase().padStart(5, '0')}`);

// The final status of the job (the first event with active false).
function finalStatus(timeout = 60000) {
  return waitFor(async () => (await statuses()).find((s) => !s.active), { timeout, what: 'the final status' });
}

async function start(listName, gcCodes) {
  const answer = await invoke(driver, 'gc_browser_start_pgc_vgps_import', { listName, gcCodes });
  assert.deepEqual(answer, { ok: null });
}

const tabEval = (label, script) => pageScript(driver, script, { tab: label });

// The id of the tab on the Project-GC site that opened last.
async function jobTab() {
  const tabs = (await eventsOf('gc-browser-tabs-changed')).at(-1)?.tabs ?? [];
  return tabs.filter((t) => t.url.startsWith('http://pgcsite.test/')).at(-1)?.id;
}

const debugLog = () => fs.readFileSync(path.join(dataDir(env.xdg), 'browser_debug.log'), 'utf8');

const env = useDisplayAndDataFolder({
  site: startSite,
  // A database with one cache, opened again so that the page's table shows it.
  app: { name: 'Heimat', gpx: [CACHE_GPX], row: 'GC7FA4' },
  prepare: async () => {
    driver = env.app.driver;
    await collectEvents(driver, EVENTS);
    assert.deepEqual(await invoke(driver, 'gc_browser_sync', { visible: true, topOffset: 100 }), { ok: null });
  },
});

test('signed out, the job waits for the sign-in and then creates its list', async () => {
  await clearEvents();
  await start('Kleine Liste', [' gc1ab ', 'LAB00001', ...codes(4, 100)]);
  const waiting = await waitFor(async () => (await statuses()).find((s) => s.stage === 'waiting_login'), {
    timeout: 30000,
    what: 'waiting_login',
  });
  assert.equal(waiting.totalCodes, 5);
  assert.equal(env.site.pgc.posts.length, 0);
  const id = await jobTab();
  await tabEval(`gc-browser-tab-${id}`, "setTimeout(() => { location.href = '/User/Login'; }, 0); return true;");
  const end = await finalStatus();
  assert.equal(end.stage, 'done', JSON.stringify(end));
  assert.equal(end.importedCodes, 5);
  assert.deepEqual(env.site.pgc.posts, [{ action: 'create', name: 'Kleine Liste', codes: ['GC1AB', ...codes(4, 100)] }]);
  await waitFor(() => env.site.pgc.builds === 1, { what: 'the build click' });
  assert.equal((await statuses()).filter((s) => s.stage === 'waiting_login').length, 1);
});

test('2,500 codes: the create POST with 1000 codes, adds of 1000 and 500, and the build', async () => {
  await clearEvents();
  env.site.pgc.posts.length = 0;
  env.site.pgc.builds = 0;
  env.site.pgc.ignoreFirstMenuClicks = 1; // the menu ignores the first click: the script clicks again
  const all = codes(2500, 1000);
  const name = 'TRVN "Groß" \\ Liste';
  await start(name, all);
  const end = await finalStatus(120000);
  env.site.pgc.ignoreFirstMenuClicks = 0;
  assert.equal(end.stage, 'done', JSON.stringify(end));
  assert.deepEqual(
    env.site.pgc.posts.map((p) => [p.action, p.codes.length]),
    [
      ['create', 1000],
      ['add', 1000],
      ['add', 500],
    ],
  );
  assert.equal(env.site.pgc.posts[0].name, name);
  assert.deepEqual(env.site.pgc.posts.flatMap((p) => p.codes), all);
  await waitFor(() => env.site.pgc.builds === 1, { what: 'the build click' });
  // The messages leave the page's own title in place again.
  const id = await jobTab();
  await waitFor(async () => (await tabEval(`gc-browser-tab-${id}`, 'return document.title;')) === 'Virtual GPS - Project-GC', {
    what: "the page's own title",
  });
  const adding = (await statuses()).filter((s) => s.stage === 'adding');
  assert.ok(adding.some((s) => s.currentBatch === 3 && s.importedCodes === 2000), JSON.stringify(adding));
  assert.match(debugLog(), /pgc import finished & build-gpx triggered list='TRVN "Groß" \\ Liste' total=2500 detail=None\n/);
});

test('after a cancel no further POST arrives', async () => {
  await clearEvents();
  env.site.pgc.posts.length = 0;
  // The list's add icon is hidden until the job is cancelled: the add script of the second batch is under way
  // in the page and waits for it, so the cancel comes before that batch can be sent, however slow the test.
  env.site.pgc.hideAddIcon = true;
  try {
    await start('Abbruch', codes(2500, 5000));
    await waitFor(async () => (await statuses()).some((s) => s.stage === 'adding'), { timeout: 60000, what: 'adding' });
    assert.deepEqual(await invoke(driver, 'gc_browser_cancel_pgc_vgps_import'), { ok: null });
    const end = await finalStatus();
    assert.equal(end.stage, 'cancelled');
    const posts = env.site.pgc.posts.length;
    assert.equal(posts, 1);
    // A script of ours reaches the job tab after the cancel's: every step of the job's scripts left in that
    // page is dead by then (a new run id), and the job, gone, sends no more. The icon then shows: a step
    // still alive would now open the add form and send the batch.
    const id = await jobTab();
    await tabEval(`gc-browser-tab-${id}`, "document.querySelector('span.vgps-footer-add i').style.display = 'inline-block'; return true;");
    // No form the page sent before the cancel is under way: the tab has loaded what it was loading.
    await waitFor(
      async () => {
        const tab = (await eventsOf('gc-browser-tabs-changed')).at(-1)?.tabs.find((t) => t.id === id);
        return tab && !tab.loading;
      },
      { what: 'the job tab at rest' },
    );
    const formShown = await tabEval(`gc-browser-tab-${id}`, "return document.getElementById('vgps-add-form').style.display !== 'none';");
    assert.equal(formShown, false, 'the add form stays closed');
    assert.equal(env.site.pgc.posts.length, posts);
  } finally {
    env.site.pgc.hideAddIcon = false;
  }
});

test('a page whose jQuery requests never end counts as loaded after 8 s', async () => {
  await clearEvents();
  env.site.pgc.posts.length = 0;
  env.site.pgc.startPage = '/busy';
  try {
    await start('Geduld', codes(1, 7000));
    const clicked = await waitFor(async () => (await statuses()).filter((s) => s.stage === 'opening')[1], {
      timeout: 30000,
      what: 'clicked_vgps',
    });
    const first = await driver.executeScript(() => window.__e2eEvents.find((e) => e.name === 'gc-browser-pgc-status').at);
    const second = await driver.executeScript(
      () => window.__e2eEvents.filter((e) => e.name === 'gc-browser-pgc-status')[1].at,
    );
    assert.ok(second - first >= 8000, `${second - first} ms on the busy page`);
    assert.equal(clicked.listName, 'Geduld');
    assert.equal((await finalStatus()).stage, 'done');
    assert.equal(env.site.pgc.posts.length, 1);
  } finally {
    env.site.pgc.startPage = '/';
  }
});

test('closing the job tab cancels the job', async () => {
  const known = ((await eventsOf('gc-browser-tabs-changed')).at(-1)?.tabs ?? []).map((t) => t.id);
  await clearEvents();
  await start('Tab zu', codes(3, 9000));
  const id = await waitFor(
    async () => ((await eventsOf('gc-browser-tabs-changed')).at(-1)?.tabs ?? []).find((t) => !known.includes(t.id))?.id,
    { what: 'the job tab' },
  );
  assert.deepEqual(await invoke(driver, 'gc_browser_close_tab', { tabId: id }), { ok: null });
  const end = await finalStatus();
  assert.equal(end.stage, 'cancelled');
  assert.equal(end.listName, 'Tab zu');
  assert.equal(end.totalCodes, 3);
});

test("a macro's send_to_project_gc starts the job named after the database", async () => {
  await clearEvents();
  env.site.pgc.posts.length = 0;
  const answer = await invoke(driver, 'run_macro', {
    code: "send_to_project_gc({'gc7fa4', {gc_code = 'GC12ABC'}, 'LAB1'}) print('ok')",
    dryRun: false,
    filteredGcCodes: [],
    selectedGcCodes: [],
    allowBrowserControl: false,
  });
  assert.ok(answer.ok?.success, JSON.stringify(answer));
  const end = await finalStatus();
  assert.equal(end.stage, 'done', JSON.stringify(end));
  assert.equal(end.listName, 'TRVN_Heimat');
  assert.deepEqual(env.site.pgc.posts, [{ action: 'create', name: 'TRVN_Heimat', codes: ['GC7FA4', 'GC12ABC'] }]);
});

test("the page's Project-GC action sends the table's caches as TRVN_{db}", async () => {
  await clearEvents();
  env.site.pgc.posts.length = 0;
  await (await shown(driver, By.css('[data-tab="caches"]'))).click();
  await waitFor(async () => (await driver.executeScript('return document.querySelectorAll("tbody tr[data-gc-code]").length')) === 1, {
    what: 'the cache in the table',
  });
  await (await shown(driver, By.css('[data-action="actions-menu"]'))).click();
  await (await shown(driver, By.css('[data-action="project-gc-list"]'))).click();
  const end = await finalStatus();
  assert.equal(end.stage, 'done', JSON.stringify(end));
  assert.equal(end.listName, 'TRVN_Heimat');
  assert.deepEqual(env.site.pgc.posts, [{ action: 'create', name: 'TRVN_Heimat', codes: ['GC7FA4'] }]);
});
