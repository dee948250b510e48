// The found-Adventure-Labs import in the real window under Xvfb, against the fixture's geocaching and
// Adventure Lab pages (tests/e2e/site/labs_pages.mjs): a signed-out start that waits for the sign-in, three
// log pages read at the largest page size (one of them slow to appear), a second run that finds every
// stage stored, the runs that end on a repeated page and on a pager that wraps to the first page, and a
// run that the log page sends through the Adventure Lab sign-in first.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import {
  collectEvents,
  dataDir,
  eventsOf,
  invoke,
  pageScript,
  startApp,
  useDisplayAndDataFolder,
  waitFor,
} from './support.mjs';
import { startSite } from './site/site.mjs';

const env = useDisplayAndDataFolder({ site: startSite });

const listen = (driver) => collectEvents(driver, ['gc-browser-labs-status', 'gc-browser-tabs-changed']);
const statuses = (driver) => eventsOf(driver, 'gc-browser-labs-status');
const lastTabs = async (driver) => (await eventsOf(driver, 'gc-browser-tabs-changed')).at(-1);

// Waits for the run's last status (active false) after `seen` statuses, and gives the run's statuses.
async function finished(driver, seen) {
  return waitFor(
    async () => {
      const list = (await statuses(driver)).slice(seen);
      const last = list.findIndex((s) => !s.active && s.stage !== 'cancelled');
      return last >= 0 ? list.slice(0, last + 1) : null;
    },
    { timeout: 150000, interval: 200, what: 'the end of the Labs run' },
  );
}

const debugLog = () => fs.readFileSync(path.join(dataDir(env.xdg), 'browser_debug.log'), 'utf8');

test('found Adventure Labs: sign-in wait, three pages, a second run and the end-of-pages stops', async () => {
  const app = await startApp(env.display, env.xdg, env.site.env);
  const { driver } = app;
  try {
    await listen(driver);
    assert.ok((await invoke(driver, 'create_database', { name: 'Labs' })).ok);
    assert.deepEqual(await invoke(driver, 'e2e_labs_pauses', { ms: 100 }), { ok: null });
    assert.deepEqual(await invoke(driver, 'gc_browser_sync', { visible: true, topOffset: 120 }), { ok: null });
    await waitFor(async () => (await lastTabs(driver))?.tabs.length === 1, { what: 'the first tab' });

    env.site.labs.sections = 120;
    env.site.labs.slowFirstNext = true;
    assert.deepEqual(await invoke(driver, 'gc_browser_start_labs_import'), { ok: null });
    // Signed out: the run looks on the search page and then waits for the sign-in.
    await waitFor(async () => (await statuses(driver)).some((s) => s.stage === 'waiting_login'), {
      timeout: 60000,
      what: 'waiting_login',
    });
    await waitFor(async () => (await lastTabs(driver)).tabs.length === 2, { what: 'the job tab' });
    assert.ok(env.site.requests.some((r) => r.url === 'http://www.gc.test/play/search'));
    // The job has looked at the loaded search page: the sign-in below is the user's next step, not a race
    // with the job's own navigation.
    const job = await waitFor(
      async () => {
        const tab = (await lastTabs(driver)).tabs[1];
        return tab && !tab.loading && tab.url === 'http://www.gc.test/play/search' ? tab : null;
      },
      { what: 'the job tab on the loaded search page' },
    );
    await pageScript(driver, "setTimeout(() => { location.href = 'http://www.gc.test/login'; }, 0); return true;", {
      tab: `gc-browser-tab-${job.id}`,
    });

    let run = await finished(driver, 0);
    let last = run[run.length - 1];
    assert.equal(last.stage, 'done', JSON.stringify(run));
    assert.deepEqual(last, {
      active: false,
      stage: 'done',
      pagesVisited: 3,
      scrapedCount: 120,
      importedCount: 120,
      skippedCount: 0,
      error: null,
    });
    const stages = run.map((s) => s.stage);
    assert.equal(stages.filter((s) => s === 'waiting_login').length, 1, stages.join(','));
    assert.deepEqual(
      stages.filter((s) => s !== 'waiting_login'),
      ['opening', 'loading_labs', 'configuring_page_size', 'scraping', 'scraping', 'scraping', 'saving', 'done'],
    );
    assert.deepEqual(
      run.filter((s) => s.stage === 'scraping').map((s) => [s.pagesVisited, s.scrapedCount]),
      [
        [1, 50],
        [2, 100],
        [3, 120],
      ],
    );
    let log = debugLog();
    assert.match(log, /labs import selected max page size: 50/);
    assert.match(log, /labs import opened fresh Linux tab=\d+ for http:\/\/labs\.gc\.test\/logs\/index\//);
    assert.match(log, /labs import next button click: \{"clicked":false,"count":2,"reason":"disabled"\}/);
    const caches = (await invoke(driver, 'get_caches')).ok;
    const labs = caches.filter((c) => c.cacheType === 'Adventure Lab' && c.found);
    assert.equal(labs.length, 120, JSON.stringify(caches.slice(0, 2)));
    const first = labs.find((c) => c.name === 'Abenteuer 1: Station 1');
    assert.ok(first, 'the first stage');
    assert.match(first.gcCode, /^LAB\d{5}$/);
    assert.equal(first.foundDate, '2024-01-01T23:50:00Z');

    // A second run finds every stage stored; the pager's ends: a repeated page, a wrap to page 1.
    for (const afterLast of ['stop', 'repeat', 'wrap']) {
      env.site.labs.slowFirstNext = false;
      env.site.labs.afterLast = afterLast;
      const seen = (await statuses(driver)).length;
      assert.deepEqual(await invoke(driver, 'gc_browser_start_labs_import'), { ok: null });
      run = await finished(driver, seen);
      last = run[run.length - 1];
      assert.deepEqual(
        [last.stage, last.pagesVisited, last.scrapedCount, last.importedCount, last.skippedCount],
        ['done', 3, 120, 0, 120],
        `${afterLast}: ${JSON.stringify(run)}`,
      );
      assert.ok(!run.some((s) => s.stage === 'waiting_login'), afterLast);
    }

    // The log page sends the run through the Adventure Lab sign-in, which comes back by itself.
    env.site.labs.afterLast = 'stop';
    env.site.labs.accountDetour = true;
    const seen = (await statuses(driver)).length;
    assert.deepEqual(await invoke(driver, 'gc_browser_start_labs_import'), { ok: null });
    run = await finished(driver, seen);
    assert.deepEqual(
      run.map((s) => s.stage).filter((s) => s !== 'scraping'),
      ['opening', 'loading_labs', 'waiting_login', 'configuring_page_size', 'saving', 'done'],
    );
    assert.equal(run[run.length - 1].skippedCount, 120);
    assert.ok(env.site.requests.some((r) => r.url.startsWith('http://labs.gc.test/account/signin')));

    log = debugLog();
    assert.match(log, /labs import Step 2 not ready yet: tab=\d+ is_signin=true/);
    assert.match(log, /labs import page 4 identical to previous page; stopping cleanly/);
    assert.match(log, /labs import wrapped back to initial section on page 4; stopping cleanly/);
  } finally {
    await app.quit();
  }
});
