// Figures of the found-Labs import in the real window under Xvfb against the fixture's log pages: 200 pages
// of 50 stages at the largest page size, with the run's fixed pauses at 0 (polls and the page script
// runner's title pacing stay). Prints the time per page and the save of the 10,000 stages beside the
// product's floor of 4 s of fixed pauses per page (500 pages: about 33 min). Targets: at most 0.6 s per
// page; the save at most 0.3 s.
import { invoke, startApp, startDisplay, tempDataHome, waitFor } from '../tests/e2e/support.mjs';
import { startSite } from '../tests/e2e/site/site.mjs';

const screen = await startDisplay();
const xdg = tempDataHome();
const site = await startSite();
const app = await startApp(screen.display, xdg, { ...site.env });
const { driver } = app;

try {
  if (!(await invoke(driver, 'create_database', { name: 'Bench' })).ok) throw new Error('create_database');
  await invoke(driver, 'e2e_labs_pauses', { ms: 0 });
  // Signed in.
  await invoke(driver, 'gc_browser_open_url', { url: 'http://www.gc.test/login' });
  await invoke(driver, 'gc_browser_sync', { visible: true, topOffset: 120 });
  await driver.executeScript(() => {
    window.__labs = [];
    window.__TRVN__.listen('gc-browser-labs-status', (payload) => window.__labs.push({ at: performance.now(), payload }));
  });
  site.labs.sections = 10000;
  site.labs.hydrateMs = 300;
  const started = Date.now();
  const answer = await invoke(driver, 'gc_browser_start_labs_import');
  if (!('ok' in answer)) throw new Error(JSON.stringify(answer));
  const events = await waitFor(
    async () => {
      const list = await driver.executeScript(() => window.__labs);
      return list.some((e) => !e.payload.active) ? list : null;
    },
    { timeout: 900000, interval: 500, what: 'the end of the run' },
  );
  const last = events[events.length - 1].payload;
  if (last.stage !== 'done') throw new Error(JSON.stringify(last));
  const scraping = events.filter((e) => e.payload.stage === 'scraping');
  const saving = events.find((e) => e.payload.stage === 'saving');
  const done = events[events.length - 1];
  const perPage = (scraping[scraping.length - 1].at - scraping[0].at) / (scraping.length - 1);
  console.log(
    `labs run: ${last.pagesVisited} pages, ${last.scrapedCount} stages, ${last.importedCount} imported in ` +
      `${((Date.now() - started) / 1000).toFixed(1)} s`,
  );
  console.log(`labs run: ${perPage.toFixed(0)} ms per page with the fixed pauses at 0 (target <= 600 ms)`);
  console.log(
    `labs run: the product adds at least 4000 ms of fixed pauses per page (500 pages: about ` +
      `${((500 * (4000 + perPage)) / 60000).toFixed(0)} min)`,
  );
  console.log(`labs run: save of ${last.scrapedCount} stages ${(done.at - saving.at).toFixed(0)} ms (target <= 300 ms)`);
} finally {
  await app.quit();
  screen.stop();
  await site.stop();
}
