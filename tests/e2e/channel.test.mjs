// The title-message channel and the macro browser functions in the real window under Xvfb: page
// summaries of cache pages into a real database, the settings that stop them, pages of other hosts that
// forge marked titles, the signed-in user's profile, ctrl-click new tabs, and macros that drive fixture
// pages through run_macro. Every tab talks only to the fixture proxy (tests/e2e/site).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { dataDir, invoke, pageScript, useDisplayAndDataFolder, waitFor } from './support.mjs';
import { CACHE_GPX, startSite } from './site/site.mjs';

let driver;

const EVENTS = [
  'gc-browser-tabs-changed',
  'gc-browser-user-profile',
  'gc-cache-favorites-updated',
  'gc-cache-personal-note-updated',
  'gc-macro-show-browser',
];

const eventsOf = (name) =>
  driver.executeScript((n) => window.__e2eEvents.filter((e) => e.name === n).map((e) => e.payload), name);

async function lastTabs() {
  const list = await eventsOf('gc-browser-tabs-changed');
  return list[list.length - 1];
}

// Waits until the tab shows a loaded page whose address passes `match`.
function loaded(id, match) {
  return waitFor(
    async () => {
      const tab = (await lastTabs())?.tabs.find((t) => t.id === id);
      return tab && !tab.loading && match(tab.url) ? tab : null;
    },
    { timeout: 60000, what: `tab ${id} loaded` },
  );
}

const tabEval = (label, script) => pageScript(driver, script, { tab: label });

async function settings(change) {
  const current = (await invoke(driver, 'get_app_settings')).ok;
  const saved = await invoke(driver, 'save_app_settings', { settings: { ...current, ...change } });
  assert.ok(saved.ok, JSON.stringify(saved));
}

// One macro run; its result record.
async function macro(code, allowBrowserControl = true) {
  const answer = await invoke(driver, 'run_macro', {
    code,
    dryRun: false,
    filteredGcCodes: [],
    selectedGcCodes: [],
    allowBrowserControl,
  });
  assert.ok(answer.ok, JSON.stringify(answer));
  return answer.ok;
}

async function output(code) {
  const result = await macro(code);
  assert.equal(result.success, true, JSON.stringify(result));
  return result.output;
}

const debugLog = () => {
  try {
    return fs.readFileSync(path.join(dataDir(env.xdg), 'browser_debug.log'), 'utf8');
  } catch {
    return '';
  }
};

// Loads an address into the active tab (as a macro does) and waits for the page.
async function go(url) {
  const lines = await output(`browser_open('${url}') print(browser_wait_load(60000))`);
  assert.deepEqual(lines, ['true']);
}

const cacheRow = async () => (await output("local c = get_cache('GC7FA4') print(c.favorite_points, c.personal_note)"))[0];

const env = useDisplayAndDataFolder({
  site: startSite,
  app: true,
  prepare: async () => {
    driver = env.app.driver;
    await driver.executeScript((names) => {
      window.__e2eEvents = [];
      for (const name of names) window.__TRVN__.listen(name, (payload) => window.__e2eEvents.push({ name, payload }));
    }, EVENTS);
    assert.ok((await invoke(driver, 'create_database', { name: 'Kanal' })).ok);
    const imported = await invoke(driver, 'import_gpx_files', { paths: [CACHE_GPX] });
    assert.ok(imported.ok, JSON.stringify(imported));
    await settings({ scrapeFavoritePoints: true, scrapePersonalNote: true });
    assert.deepEqual(await invoke(driver, 'gc_browser_sync', { visible: true, topOffset: 100 }), { ok: null });
    await loaded(1, (u) => u === 'http://www.gc.test/');
  },
});

test('a cache page fills its tab and writes favourite points and the note into the database', async () => {
  const url = 'http://www.gc.test/channel/cache?code=GC7FA4&fav=1.234&note=' + encodeURIComponent(' Meine Notiz ');
  await invoke(driver, 'gc_browser_open_url', { url });
  const favorites = await waitFor(async () => (await eventsOf('gc-cache-favorites-updated'))[0], {
    timeout: 60000,
    what: 'the favourite update',
  });
  assert.deepEqual(favorites, { gcCode: 'GC7FA4', favoritePoints: 1234 });
  const note = await waitFor(async () => (await eventsOf('gc-cache-personal-note-updated'))[0], {
    what: 'the note update',
  });
  assert.deepEqual(note, { gcCode: 'GC7FA4', personalNote: 'Meine Notiz' });
  const tab = await waitFor(async () => (await lastTabs()).tabs.find((t) => t.url.includes('/channel/cache') && t.quickAddKind), {
    what: 'the tab with its summary',
  });
  assert.equal(tab.gcCode, 'GC7FA4');
  assert.equal(tab.quickAddKind, 'cache');
  assert.equal(tab.hasGpxDownload, true);
  assert.equal(await cacheRow(), '1234\tMeine Notiz');
  assert.match(debugLog(), /\]\[gc-browser\] auto-updated favorite_points=1234 for existing cache GC7FA4\n/);

  // The same page again, and a page whose note is a placeholder: nothing more is written.
  await invoke(driver, 'gc_browser_reload');
  await go('http://www.gc.test/channel/cache?code=GC7FA4&fav=1.234&note=Click%20To%20Enter%20A%20Note');
  await go('http://www.gc.test/channel/cache?code=GC7FA4&fav=1.234&note=Text&noteClass=note%20Empty');
  // Both placeholder pages were scanned.
  await waitFor(
    () => (debugLog().match(/scraped page info: .*personal_note: None, gc_code: Some\("GC7FA4"\)/g) ?? []).length >= 2,
    { timeout: 60000, what: 'the scans of both placeholder pages' },
  );
  assert.equal((await eventsOf('gc-cache-favorites-updated')).length, 1);
  assert.equal((await eventsOf('gc-cache-personal-note-updated')).length, 1);
  assert.equal(await cacheRow(), '1234\tMeine Notiz');
});

test('with both settings off nothing is read, written or logged', async () => {
  await settings({ scrapeFavoritePoints: false, scrapePersonalNote: false });
  const logBefore = debugLog().length;
  const favoritesBefore = (await eventsOf('gc-cache-favorites-updated')).length;
  await go('http://www.gc.test/channel/cache?code=GC7FA4&fav=77&note=Anders');
  await waitFor(
    () => /scraped page info: PageScrapeResult \{ favorite: Some\(PageFavoriteSnapshot \{ favorite_points: 77/.test(debugLog().slice(logBefore)),
    { what: 'the scan of the page' },
  );
  assert.equal((await eventsOf('gc-cache-favorites-updated')).length, favoritesBefore);
  assert.equal(await cacheRow(), '1234\tMeine Notiz');
  assert.doesNotMatch(debugLog().slice(logBefore), /auto-update/);
  assert.equal((await eventsOf('gc-cache-personal-note-updated')).length, 1);
  await settings({ scrapeFavoritePoints: true, scrapePersonalNote: true });
});

test('pages of another host change nothing, and their forged results reach no run', async () => {
  const profilesBefore = (await eventsOf('gc-browser-user-profile')).length;
  const notesBefore = (await eventsOf('gc-cache-personal-note-updated')).length;
  const logBefore = debugLog().length;
  assert.deepEqual(await invoke(driver, 'gc_browser_new_tab', { url: 'http://evil.test/channel/evil' }), { ok: null });
  const evil = (
    await waitFor(async () => (await lastTabs()).tabs.find((t) => t.url.startsWith('http://evil.test/') && !t.loading), {
      timeout: 60000,
      what: 'the evil tab',
    })
  ).id;
  // The page has sent each of its forged titles a few times.
  await waitFor(async () => (await tabEval(`gc-browser-tab-${evil}`, 'return window.__forgedRounds ?? 0;')) >= 9, {
    what: 'the forged titles',
  });
  const evilTab = (await lastTabs()).tabs.find((t) => t.id === evil);
  assert.equal(evilTab.gcCode, null);
  assert.equal(evilTab.quickAddKind, null);
  assert.ok(!evilTab.title.startsWith('__TRVN_'), evilTab.title);
  assert.equal(await cacheRow(), '1234\tMeine Notiz');
  assert.equal((await eventsOf('gc-browser-user-profile')).length, profilesBefore);
  assert.equal((await eventsOf('gc-cache-personal-note-updated')).length, notesBefore);
  assert.doesNotMatch(debugLog().slice(logBefore), new RegExp(`tab=${evil} (scraped|detected|pgc)`));

  // The evil tab keeps forging chunks for the coming request ids while a run reads another tab.
  assert.deepEqual(await invoke(driver, 'gc_browser_select_tab', { tabId: 1 }), { ok: null });
  const lines = await output(
    "browser_open('http://www.gc.test/channel/macro') browser_wait_load(60000) " +
      "for i = 1, 5 do print(browser_eval(\"return 'echt'\")) end",
  );
  assert.deepEqual(lines, Array(5).fill('echt'));
  await invoke(driver, 'gc_browser_close_tab', { tabId: evil });
});

test('the search page sends the user profile unless both dismissals are set', async () => {
  const before = (await eventsOf('gc-browser-user-profile')).length;
  await invoke(driver, 'gc_browser_open_url', { url: 'http://www.gc.test/play/search' });
  const profile = await waitFor(async () => (await eventsOf('gc-browser-user-profile'))[before], {
    timeout: 60000,
    what: 'the profile event',
  });
  assert.deepEqual(profile, { username: 'Fixture Cacher', homeLat: 52.5, homeLon: 13.4 });
  assert.match(debugLog(), /detected GC user profile: username=Some\("Fixture Cacher"\) has_home=true/);
  const id = (await lastTabs()).activeTabId;
  const tab = `gc-browser-tab-${id}`;
  assert.equal(await pageScript(driver, 'return window.__trvnProfileQueued === true;', { tab }), true);

  await settings({ gcProfileSyncDismissedName: true, gcProfileSyncDismissedHome: true });
  const loads = () => debugLog().split(`tab=${id} page_load loading=false url=http://www.gc.test/play/search\n`).length;
  const loadsBefore = loads();
  await pageScript(driver, 'return true;', { tab, navigates: () => invoke(driver, 'gc_browser_reload') });
  // The end of the reload is handled (its scripts are sent) before a script of ours reaches the page: the
  // profile script, had it been sent, would have marked the page before this one runs.
  await waitFor(() => loads() > loadsBefore, { timeout: 60000, what: 'the end of the reload handled' });
  assert.equal(await pageScript(driver, 'return window.__trvnProfileQueued === true;', { tab }), false);
  assert.equal((await eventsOf('gc-browser-user-profile')).length, before + 1);
  await settings({ gcProfileSyncDismissedName: false, gcProfileSyncDismissedHome: false });
});

test('a ctrl-click on a link opens it in a new tab and leaves the page where it is', async () => {
  await invoke(driver, 'gc_browser_open_url', { url: 'http://www.gc.test/channel/cache?code=GC7FA4&fav=1.234' });
  const tabs = await lastTabs();
  const active = tabs.activeTabId;
  await loaded(active, (u) => u.includes('/channel/cache'));
  const count = tabs.tabs.length;
  await tabEval(
    `gc-browser-tab-${active}`,
    "document.getElementById('plain-link').dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, ctrlKey: true, button: 0 })); return true;",
  );
  const opened = await waitFor(async () => (await lastTabs()).tabs.find((t) => t.url === 'http://www.gc.test/channel/target'), {
    what: 'the new tab',
  });
  const now = await lastTabs();
  assert.equal(now.tabs.length, count + 1);
  assert.equal(now.activeTabId, opened.id);
  assert.ok(now.tabs.find((t) => t.id === active).url.includes('/channel/cache'));
  assert.match(debugLog(), /hook open_new_tab url=http:\/\/www\.gc\.test\/channel\/target\n/);
});

test('macros drive fixture pages', async () => {
  const lines = await output(`
    local id = browser_open('http://www.gc.test/channel/macro')
    print(math.type(id), browser_wait_load(60000), browser_url())
    print(browser_text('#heading'), browser_text('   ') ~= '')
    local t = browser_texts('li') print(#t, t[1], t[2], t[3] == '')
    print(browser_attr('#heading', 'data-kind'), browser_attr('#heading', 'nope') == '', browser_attr('#none', 'x') == '')
    print(browser_html('#link'))
    print(browser_click('#button'), browser_text('#clicked'), browser_click('#none'))
    print(browser_fill('#name', 'Anna'), browser_fill('#text', 'Zeile'), browser_fill('#choice', 'b'), browser_fill('#none', 'x'))
    print(browser_text('#events'))
    print(browser_eval('document.getElementById("heading").dataset.kind'), browser_eval('return 1 + 2'), browser_eval('1.5'), browser_eval('  ') == nil)
    local v = browser_eval("return { a: [1, 'x'], b: null }") print(v.a[1], v.a[2], v.b == null)
    local ok, e = pcall(browser_eval, 'throw new Error("kaputt")') print(ok, e)
    local found = false
    for _, t in ipairs(browser_tabs()) do
      if t.url == browser_url() then found = t.gc_code == '' and t.loading == false and t.title == browser_title() end
    end
    print(found)
  `);
  assert.deepEqual(lines, [
    'integer\ttrue\thttp://www.gc.test/channel/macro',
    'Überschrift ✓\ttrue',
    '3\teins\tzwei\ttrue',
    'fixture\ttrue\ttrue',
    '<a id="link" href="/channel/target" title="Ziel">Ziel</a>',
    'true\tgeklickt\tfalse',
    'true\ttrue\ttrue\tfalse',
    'name:input:Anna;name:change:Anna;text:input:Zeile;text:change:Zeile;choice:input:b;choice:change:b;',
    'fixture\t3\t1.5\ttrue',
    '1\tx\ttrue',
    'false\tBrowser-Skriptfehler: kaputt',
    'true',
  ]);

  // Privileged functions need the permission, checked when they are called.
  const denied = await macro("print(browser_url() ~= nil) _ENV['browser_' .. 'text']()", false);
  assert.equal(denied.success, false);
  assert.equal(denied.error, 'browser_text() erfordert eine ausdrückliche Freigabe zur Browser-Steuerung vor dem Ausführen.');
  assert.deepEqual(denied.output, ['true']);
});

test('wait_selector sees an element that appears after the load', async () => {
  const lines = await output(`
    browser_open('http://www.gc.test/channel/macro?late=1')
    browser_wait_load(60000)
    print(browser_wait_selector('#late', 5000))
    print(browser_eval('return Math.round(performance.timeOrigin + performance.now() - window.__lateAt)'))
  `);
  assert.equal(lines[0], 'true');
  // How soon is a figure of the machine's load (printed only); the answer never comes before the element.
  const after = Number(lines[1]);
  console.log(`wait_selector answered ${after} ms after the element appeared (probes 200 ms apart)`);
  assert.ok(after >= 0, `answered ${after} ms after the element appeared`);
});

test('an answer of about 1,600 characters comes as two titles 35 ms apart, then the title returns', async () => {
  await output("browser_open('http://www.gc.test/channel/macro') browser_wait_load(60000)");
  const active = (await lastTabs()).activeTabId;
  const label = `gc-browser-tab-${active}`;
  await tabEval(
    label,
    `window.__titles = [];
     new MutationObserver(() => window.__titles.push([performance.now(), document.title]))
       .observe(document.querySelector('title'), { childList: true, subtree: true, characterData: true });
     return true;`,
  );
  // The page summary of the load shows for 150 ms; the run starts once the page's own title is back.
  await waitFor(async () => (await tabEval(label, 'return document.title;')) === 'Macro page', { what: 'the page title' });
  const lines = await output("print(#browser_eval(\"return 'y'.repeat(1150)\"))");
  assert.deepEqual(lines, ['1150']);
  // The answer's titles, then the page's own title back.
  const isAnswer = ([, t]) => t.startsWith('__TRVN_MACRO_RES__:');
  const titles = await waitFor(
    async () => {
      const seen = await tabEval(label, 'return window.__titles;');
      return seen.filter(isAnswer).length >= 2 && seen.at(-1)[1] === 'Macro page' ? seen : null;
    },
    { what: 'the answer titles and the page title back' },
  );
  const marked = titles.filter(isAnswer);
  assert.equal(marked.length, 2, JSON.stringify(titles.map(([, t]) => t.slice(0, 40))));
  const [first, second] = marked.map(([at, t]) => ({ at, parts: t.split(':') }));
  assert.equal(first.parts[1], second.parts[1]);
  assert.deepEqual([first.parts[2], first.parts[3], second.parts[2], second.parts[3]], ['0', '2', '1', '2']);
  assert.equal(first.parts.slice(4).join(':').length, 800);
  const gap = second.at - first.at;
  assert.ok(gap >= 30, `chunks ${gap} ms apart`);
  const last = titles[titles.length - 1];
  assert.equal(last[1], 'Macro page');
  assert.ok(last[0] - second.at >= 45, `title back ${last[0] - second.at} ms after the last chunk`);
});
