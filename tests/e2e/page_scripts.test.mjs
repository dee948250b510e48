// The page scripts of the in-app browser in real WebKit tabs (trevanto-test under Xvfb, fixture proxy):
// the page scan's summary, the new-tab link hooks, the debounced rescans, the profile message, timers of
// hidden tabs, and the refusal of an oversized download.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { test } from 'node:test';
import { invoke, pageScript, useDisplayAndDataFolder, waitFor } from './support.mjs';
import { startSite } from './site/site.mjs';

let app;

const TAB = 'gc-browser-tab-1';
const tab = (body) => pageScript(app.driver, body, { tab: TAB });
const eventsNamed = (name) =>
  app.driver.executeScript((n) => window.__e2eEvents.filter((e) => e.name === n).map((e) => e.payload), name);

// Waits until no message is on show in the title (the last one's timer has put the page's title back).
const titleFree = () =>
  waitFor(async () => !(await tab('return document.title;')).startsWith('__TRVN_'), { what: 'the title given back' });

// Waits until the tab's record says its page at an address ending in `suffix` has loaded, and the page has
// put its own title back after the load's scans.
async function loadedAt(suffix) {
  await waitFor(
    async () => {
      const list = await eventsNamed('gc-browser-tabs-changed');
      const t = list[list.length - 1]?.tabs.find((x) => x.id === 1);
      return t && !t.loading && t.url.endsWith(suffix);
    },
    { timeout: 60000, what: `the page ${suffix}` },
  );
  await titleFree();
}

// Sends the tab to `url` and waits for the new page.
async function goTo(url) {
  // The navigation starts after the script has answered, so the answer never waits on the leaving page.
  await pageScript(app.driver, `setTimeout(() => { location.href = ${JSON.stringify(url)}; }, 0); return true;`, {
    tab: TAB,
    navigates: true,
    url,
  });
  await loadedAt(url.slice('http://'.length));
}

// Replaces the page's body and runs a forced scan; answers the scan's result and the marked title.
const scan = (html) =>
  tab(`document.title = 'Other page';
       document.body.innerHTML = ${JSON.stringify(html)};
       const found = window.__trvnScanPage(true);
       return { found, title: document.title };`);

const env = useDisplayAndDataFolder({
  site: startSite,
  app: true,
  prepare: async () => {
    app = env.app;
    await app.driver.executeScript(() => {
      window.__e2eEvents = [];
      for (const name of ['gc-browser-tabs-changed', 'gc-browser-progress', 'gc-browser-gpx-downloaded', 'gc-browser-user-profile'])
        window.__TRVN__.listen(name, (payload) => window.__e2eEvents.push({ name, payload }));
    });
    await invoke(app.driver, 'gc_browser_open_url', { url: 'http://www.gc.test/geocache/GC12ABC' });
    await invoke(app.driver, 'gc_browser_sync', { visible: true, topOffset: 100 });
    await loadedAt('/geocache/GC12ABC');
  },
});

test('the forced scan sends the page summary and restores the title', async () => {
  const first = await tab('const found = window.__trvnScanPage(true); return { found, title: document.title };');
  assert.deepEqual(first, { found: true, title: '__TRVN_PAGE__:1,234|GC12ABC|cache|' });
  await titleFree();
  assert.equal(await tab('return document.title;'), 'GC12ABC Fixture cache');

  const cases = [
    [`<span class="favorite-value">n/a</span><span class="favorite-value"> 12'345 </span>`, "12'345||none|"],
    [`<span class="favorite-value">–</span>`, '||none|'],
    [`<div id="viewCacheNote">Click To Enter A Note</div>`, '||none|'],
    [`<div id="viewCacheNote" class="note Empty">solved</div>`, '||none|'],
    [`<div id="viewCacheNote">N 52° 31.000 | E 13°</div>`, `||none|${encodeURIComponent('N 52° 31.000 | E 13°')}`],
    [`<div id="viewCacheNote">${'ä'.repeat(3000)}</div>`, `||none|${encodeURIComponent('ä'.repeat(2000))}`],
    [`<div id="viewCacheNote">${'a'.repeat(1999)}😀</div>`, `||none|${'a'.repeat(1999)}`],
    [`<button type="button" title="GPX herunterladen">x</button>`, '||list|'],
    [`<button type="button" title="Download GPX" disabled>x</button>`, '||none|'],
    [`<span id="ctl00_ContentBody_CoordInfoLinkControl1_uxCoordInfoCode"> gc-1a 2b </span>`, '|GC1A2B|none|'],
  ];
  for (const [html, payload] of cases) {
    await tab("history.replaceState(null, '', '/plan/other'); return true;");
    const r = await scan(html);
    assert.equal(r.title, `__TRVN_PAGE__:${payload}`, html);
    await titleFree();
  }
});

test('without a code element the address, the canonical address and the title give the code', async () => {
  await tab("history.replaceState(null, '', '/plan/other'); return true;");
  const r = await tab(`document.head.insertAdjacentHTML('beforeend', '<link rel="canonical" href="https://x.test/geocache/gc77abc_x">');
    document.body.innerHTML = '';
    document.title = 'Other page';
    window.__trvnScanPage(true);
    return document.title;`);
  assert.equal(r, '__TRVN_PAGE__:|GC77ABC|none|');
  await titleFree();
  // Unchanged and not forced: nothing is sent.
  const again = await tab('window.__trvnScanPage(false); return document.title;');
  assert.doesNotMatch(again, /^__TRVN_/);
});

test('link hooks: new-tab clicks are turned into requests once, other clicks are left to the page', async () => {
  await tab(`document.body.innerHTML = '<a id="plain" href="/geocache/GC1">a</a><a id="js" href="javascript:void 0">b</a>' +
      '<a id="blank" href="/geocache/GC2" target="_blank">c</a><a id="named" href="/geocache/GC3" target="other">d</a>' +
      '<a id="self" href="/geocache/GC4" target="_self">e</a>';
    window.__titles = [];
    new MutationObserver(() => window.__titles.push(document.title))
      .observe(document.querySelector('title'), { childList: true, characterData: true, subtree: true });
    window.__seen = [];
    document.addEventListener('click', (ev) => { window.__seen.push(ev.defaultPrevented); ev.preventDefault(); });
    document.addEventListener('auxclick', (ev) => { window.__seen.push(ev.defaultPrevented); ev.preventDefault(); });
    return true;`);
  const click = (id, init, type = 'click') =>
    tab(`window.__titles = []; window.__seen = [];
      const ev = new MouseEvent(${JSON.stringify(type)}, Object.assign({ bubbles: true, cancelable: true }, ${JSON.stringify(init)}));
      document.getElementById(${JSON.stringify(id)}).dispatchEvent(ev);
      // The observer's records, queued at each change of the title, come before this microtask.
      await new Promise((r) => queueMicrotask(r));
      return { prevented: ev.defaultPrevented, seen: window.__seen, titles: window.__titles };`);

  const plain = await click('plain', { button: 0 });
  assert.deepEqual(plain, { prevented: true, seen: [false], titles: [] }); // prevented by our own listener only
  for (const [id, init, type] of [
    ['plain', { button: 0, ctrlKey: true }],
    ['plain', { button: 0, metaKey: true }],
    ['blank', { button: 0 }],
    ['named', { button: 0 }],
    ['plain', { button: 1 }, 'auxclick'],
  ]) {
    const r = await click(id, init, type);
    assert.deepEqual(r.seen, [], `${id} ${JSON.stringify(init)}: stopped before the page`);
    assert.equal(r.titles.length, 1, `${id}: one request, whatever the number of evaluations`);
    assert.match(r.titles[0], /^__TRVN_OPEN_TAB__:\d+\|http:\/\/www\.gc\.test\/geocache\/GC\d$/);
    await titleFree();
  }
  const self = await click('self', { button: 0 });
  assert.deepEqual(self.seen, [false]);
  const js = await click('js', { button: 1 }, 'auxclick');
  assert.deepEqual(js, { prevented: true, seen: [false], titles: [] });
});

test('page changes cause one scan 350 ms after the last of them', async () => {
  // Two changes, the second while the scan of the first is still pending, then the one scan. A machine so
  // busy that the first scan came before the second change gives another sequence: that attempt is tried
  // again.
  const r = await tab(`const original = window.__trvnScanPage;
    const calls = [];
    window.__trvnScanPage = (force) => { calls.push({ force, at: performance.now() }); return original(force); };
    try {
      for (let attempt = 0; attempt < 5; attempt++) {
        calls.length = 0;
        document.body.appendChild(document.createElement('p'));
        await new Promise((r) => setTimeout(r, 100));
        if (calls.length > 0) continue;
        const second = performance.now();
        document.body.appendChild(document.createElement('p'));
        while (calls.length === 0) await new Promise((r) => setTimeout(r, 25));
        return { calls, second, attempt };
      }
      return { calls, second: null };
    } finally {
      window.__trvnScanPage = original;
    }`);
  assert.notEqual(r.second, null, 'the second change never came before the first scan');
  assert.equal(r.calls.length, 1);
  assert.equal(r.calls[0].force, false);
  assert.ok(r.calls[0].at - r.second >= 340, `${r.calls[0].at - r.second} ms after the second change`);
});

test('the scan stays away from the Project-GC and Adventure Lab sites', async () => {
  for (const url of ['http://pgcsite.test/', 'http://labs.gc.test/']) {
    await goTo(url);
    const r = await tab('return { found: window.__trvnScanPage(true), title: document.title };');
    assert.equal(r.found, false);
    assert.doesNotMatch(r.title, /^__TRVN_/);
  }
});

test('a hidden tab keeps its timers', async () => {
  await invoke(app.driver, 'gc_browser_sync', { visible: false, topOffset: 100 });
  await waitFor(
    async () => {
      const { ok } = await invoke(app.driver, 'e2e_browser_views');
      return ok?.views.some((v) => v.label === TAB && !v.visible && !v.mapped);
    },
    { what: 'the tab hidden' },
  );
  const ms = await tab(`const start = performance.now();
    for (let i = 0; i < 20; i++) await new Promise((r) => setTimeout(r, 35));
    return performance.now() - start;`);
  // Throttled, twenty steps would take ten seconds or more; unthrottled they take 0.7 s on a quiet machine.
  assert.ok(ms < 6000, `${ms} ms for twenty 35 ms steps`);
  await invoke(app.driver, 'gc_browser_sync', { visible: true, topOffset: 100 });
});

test('the search page sends the signed-in user once the title is free', async () => {
  const before = (await eventsNamed('gc-browser-user-profile')).length;
  await goTo('http://www.gc.test/play/search');
  const profile = await waitFor(async () => (await eventsNamed('gc-browser-user-profile'))[before], {
    timeout: 60000,
    what: 'the user profile',
  });
  assert.deepEqual(profile, { username: 'Fixture Cacher', homeLat: 52.5, homeLon: 13.4 });
  // The message's title is gone and the page's own is back; the profile came once.
  await waitFor(async () => (await tab('return document.title;')) === 'Search', { what: 'the title Search' });
  assert.equal((await eventsNamed('gc-browser-user-profile')).length, before + 1);
});

test('a download announced above 1 GiB is cancelled and handled as failed', async () => {
  const seen = await app.driver.executeScript(() => window.__e2eEvents.length);
  await tab(`location.href = 'http://www.gc.test/files/huge.gpx'; return true;`);
  const events = await waitFor(
    async () => {
      const list = (await app.driver.executeScript(() => window.__e2eEvents)).slice(seen);
      return list.some((e) => e.name === 'gc-browser-progress' && e.payload.stage === 'idle') ? list : null;
    },
    { timeout: 60000, what: 'the end of the download' },
  );
  assert.ok(!events.some((e) => e.name === 'gc-browser-gpx-downloaded'));
  const downloads = `${env.xdg}/com.trevanto.app/browser_downloads`;
  await waitFor(() => !fs.existsSync(downloads) || !fs.readdirSync(downloads).some((n) => n.endsWith('huge.gpx')), {
    what: 'no part of huge.gpx left',
  });
  const log = fs.readFileSync(`${env.xdg}/com.trevanto.app/browser_debug.log`, 'utf8');
  assert.match(log, /download of \d+ bytes over the limit cancelled: http:\/\/www\.gc\.test\/files\/huge\.gpx/);
});
