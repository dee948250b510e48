// The pocket-query job in the real window against the fixture site (tests/e2e/site/pocket_pages.mjs): the
// dialog from the actions menu starts it and the browser panel shows its banner; signed out it waits for the sign-in, which the test makes
// through the site's form; two PQs are downloaded and imported (the waypoint file last), a missing cache is
// archived and an own cache left out; a cancelled run leaves the downloads folder empty.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { By } from 'selenium-webdriver';
import { dataDir, invoke, pageScript, shown, startApp, startWithDatabase, useDisplayAndDataFolder, waitFor } from './support.mjs';
import { startSite } from './site/site.mjs';

const env = useDisplayAndDataFolder({ site: startSite });

// Collects the job's status events and every text its banner shows.
async function listen(driver) {
  await driver.executeScript(() => {
    window.__pq = [];
    window.__pqBanners = [];
    window.__TRVN__.listen('gc-browser-pq-status', (payload) => window.__pq.push(payload));
    const note = () => {
      const text = document.querySelector('[data-banner="pq"] .browser-banner-text')?.textContent;
      if (text && window.__pqBanners[window.__pqBanners.length - 1] !== text) window.__pqBanners.push(text);
    };
    new MutationObserver(note).observe(document.body, { subtree: true, childList: true, characterData: true });
  });
}
const banners = (driver) => driver.executeScript(() => window.__pqBanners);
const statuses = (driver) => driver.executeScript(() => window.__pq);
const stages = async (driver) => (await statuses(driver)).map((s) => s.stage);
const finalStatus = (driver, timeout = 120000) =>
  waitFor(
    async () => {
      const all = await statuses(driver);
      const last = all[all.length - 1];
      return last && !last.active ? last : null;
    },
    { timeout, interval: 200, what: 'the job to end' },
  );
const downloadsFolder = () => path.join(dataDir(env.xdg), 'browser_downloads');
const jobTabLabel = async (driver) => {
  const tabs = await invoke(driver, 'e2e_browser_views');
  return tabs.ok.views.map((v) => v.label).filter((l) => l.startsWith('gc-browser-tab-')).pop();
};

test('the dialog starts the job, which waits for the sign-in, imports two PQs and archives a missing cache', async () => {
  const app = await startWithDatabase(env, {
    name: 'PQ',
    prepare: async (driver) => {
      assert.ok((await invoke(driver, 'import_gc_codes', { gcCodes: ['GC1OLD'], userData1: null })).ok);
    },
    appEnv: env.site.env,
    row: 'GC1OLD',
  });
  const { driver } = app;
  try {
    const settings = (await invoke(driver, 'get_app_settings')).ok;
    assert.ok((await invoke(driver, 'save_app_settings', { settings: { ...settings, cacherName: 'Fixture Cacher' } })).ok);
    await listen(driver);
    await shown(driver, By.css('tbody tr[data-gc-code="GC1OLD"]'));
    await (await shown(driver, By.css('[data-action="actions-menu"]'))).click();
    await (await shown(driver, By.css('[data-menu="actions"] [data-action="pq-housekeeping"]'))).click();
    const dialog = await shown(driver, By.css('.pq-dialog'));
    await waitFor(async () => (await dialog.findElement(By.css('button[name="pq-start"]')).isEnabled()), { what: 'loaded' });
    await (await dialog.findElement(By.css('input[name="pq-archive-missing"]'))).click();
    await (await dialog.findElement(By.css('input[name="pq-skip-own-import"]'))).click();
    await (await dialog.findElement(By.css('button[name="pq-start"]'))).click();
    await waitFor(async () => (await stages(driver)).includes('opening'), { what: 'opening' });

    await waitFor(async () => (await stages(driver)).includes('waiting_login'), { timeout: 30000, what: 'waiting_login' });
    const label = await jobTabLabel(driver);
    // In the sign-in page once it has loaded.
    const signedIn = await pageScript(
      driver,
      "document.getElementById('UsernameOrEmail').value = 'fixture'; document.getElementById('Password').value = 'x';" +
        " setTimeout(() => document.getElementById('signin').submit(), 50); return location.pathname;",
      { tab: label, url: /\/account\/signin/ },
    );
    assert.equal(signedIn, '/account/signin');

    const status = await finalStatus(driver);
    assert.equal(status.stage, 'done', JSON.stringify(status));
    assert.deepEqual(await stages(driver), [
      'opening',
      'waiting_login',
      'opening_tab',
      'downloading',
      'downloading',
      'importing',
      'done',
    ]);
    const all = await statuses(driver);
    assert.deepEqual(
      all.filter((s) => s.stage === 'downloading').map((s) => [s.currentPqIndex, s.totalPqs, s.currentPqName]),
      [
        [1, 2, 'Bayern Weekly'],
        [2, 2, 'Hessen'],
      ],
    );
    const summary = status.summary;
    assert.equal(summary.filesProcessed, 3);
    assert.equal(summary.imported, 2);
    assert.deepEqual(summary.warnings, []);
    assert.equal(summary.totalInDb, 3);
    assert.deepEqual(
      { ...summary.housekeeping },
      {
        pqsMatched: 2,
        pqsDownloaded: 2,
        missingCount: 1,
        archivedCount: 1,
        markedCount: 0,
        markUserField: null,
        markValue: null,
        movedFoundCount: 0,
        deletedFoundCount: 0,
        skippedOwnCount: 1,
      },
    );
    // The waypoint file came first in its archive but was read after the second PQ's caches.
    const waypoints = (await invoke(driver, 'get_waypoints', { parentGcCode: 'GCGCA8' })).ok;
    assert.ok(waypoints.some((w) => w.code === 'PKGCA8'), JSON.stringify(waypoints));
    const old = (await invoke(driver, 'get_cache_detail', { gcCode: 'GC1OLD' })).ok;
    assert.equal(old.archived, true);
    assert.ok((await invoke(driver, 'get_cache_detail', { gcCode: 'GCOWN1' })).err);
    assert.deepEqual(env.site.pocket.downloads, ['a', 'b']);
    assert.deepEqual(fs.readdirSync(downloadsFolder()), []);
    // The banner went through the stages; the summary dialog shows the run.
    const seen = await banners(driver);
    assert.ok(
      seen.includes('Pocket Queries: Bitte bei Geocaching.com einloggen – der Download startet danach automatisch.'),
      JSON.stringify(seen),
    );
    assert.ok(seen.some((t) => t.startsWith('Pocket Queries: Lade PQ 2 / 2')), JSON.stringify(seen));
    await shown(driver, By.css('.import-summary-dialog'));
    assert.equal(
      await driver.executeScript(() => document.querySelector('#import-summary-title')?.textContent),
      'Pocket Queries / Housekeeping Zusammenfassung',
    );
  } finally {
    await app.quit();
  }
});

test('a cancelled run ends as cancelled and leaves the downloads folder empty', async () => {
  env.site.pocket.variant = 'stall-second';
  env.site.pocket.downloads.length = 0;
  const app = await startApp(env.display, env.xdg, env.site.env);
  const { driver } = app;
  try {
    await listen(driver);
    await (await shown(driver, By.css('[data-action="actions-menu"]'))).click();
    await (await shown(driver, By.css('[data-menu="actions"] [data-action="pq-housekeeping"]'))).click();
    const dialog = await shown(driver, By.css('.pq-dialog'));
    await waitFor(async () => (await dialog.findElement(By.css('button[name="pq-start"]')).isEnabled()), { what: 'loaded' });
    await (await dialog.findElement(By.css('button[name="pq-start"]'))).click();
    await waitFor(
      async () => (await statuses(driver)).some((s) => s.stage === 'downloading' && s.currentPqIndex === 2),
      { timeout: 60000, what: 'the second download' },
    );
    // The first PQ lies extracted in the downloads folder while the second one hangs.
    await waitFor(() => fs.readdirSync(downloadsFolder()).length > 0, { what: 'the first PQ on disk' });
    // The banner's Cancel button stops the job.
    await (await shown(driver, By.css('[data-banner="pq"] button'))).click();
    await waitFor(
      async () => (await stages(driver)).filter((s) => s === 'cancelled').length === 2,
      { timeout: 60000, what: 'both cancelled statuses' },
    );
    assert.deepEqual(fs.readdirSync(downloadsFolder()), []);
    assert.deepEqual(env.site.pocket.downloads, ['a', 'stall']);
    await shown(driver, By.css('.browser-notice'));
    assert.equal(
      await driver.executeScript(() => document.querySelector('.browser-notice-text')?.textContent),
      'Pocket-Query-Download / Housekeeping wurde abgebrochen.',
    );
  } finally {
    await app.quit();
  }
});
