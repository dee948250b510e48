// Figures of the in-app browser's downloads in the real window under Xvfb: a 20 MB ZIP archive with one
// GPX file from the click in the tab to gc-browser-gpx-downloaded, beside the tab's bare fetch of the same
// file through the loopback proxy and the extraction alone ("extracting" to the announcement); and the
// longest callback of the tabs on the main thread. Target: click to announcement within fetch +
// extraction + 100 ms; the longest callback at most 5 ms.
import fs from 'node:fs';
import { invoke, startApp, startDisplay, tempDataHome, waitFor } from '../tests/e2e/support.mjs';
import { startSite } from '../tests/e2e/site/site.mjs';

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

const screen = await startDisplay();
const xdg = tempDataHome();
const site = await startSite({ bigGpxBytes: 20 * 1024 * 1024 });
const app = await startApp(screen.display, xdg, site.env);
const { driver } = app;
try {
  await driver.executeScript(() => {
    window.__benchEvents = [];
    for (const name of ['gc-browser-progress', 'gc-browser-gpx-downloaded'])
      window.__TRVN__.listen(name, (payload) => window.__benchEvents.push({ name, payload, at: performance.now() }));
  });
  await invoke(driver, 'gc_browser_open_url', { url: 'http://www.gc.test/pocket/big' });
  await invoke(driver, 'gc_browser_sync', { visible: true, topOffset: 120 });
  await waitFor(async () => site.requests.some((r) => r.url === 'http://www.gc.test/pocket/big'), { what: 'page' });
  const eval_ = (script) => invoke(driver, 'e2e_tab_eval', { label: 'gc-browser-tab-1', script });
  await waitFor(async () => (await eval_('return document.readyState;')).ok === 'complete', { what: 'loaded' });

  const total = [];
  const fetchMs = [];
  const extraction = [];
  for (let round = 0; round < 3; round++) {
    const bare = await eval_(
      "const t = performance.now(); const b = await (await fetch('/pocket/big.zip', {cache: 'no-store'})).arrayBuffer();" +
        ' return { ms: performance.now() - t, bytes: b.byteLength };',
    );
    fetchMs.push(bare.ok.ms);
    const seen = await driver.executeScript(() => window.__benchEvents.length);
    const start = await driver.executeScript(() => performance.now());
    await eval_("document.getElementById('big').click(); return true;");
    const done = await waitFor(
      async () => {
        const events = await driver.executeScript(() => window.__benchEvents);
        const fresh = events.slice(seen);
        const announced = fresh.find((e) => e.name === 'gc-browser-gpx-downloaded');
        const extracting = fresh.find((e) => e.name === 'gc-browser-progress' && e.payload.stage === 'extracting');
        return announced && extracting ? { announced, extracting } : null;
      },
      { timeout: 60000, what: 'the announcement' },
    );
    total.push(done.announced.at - start);
    extraction.push(done.announced.at - done.extracting.at);
    await invoke(driver, 'cleanup_browser_download', { path: done.announced.payload.cleanupPath });
  }
  const views = (await invoke(driver, 'e2e_browser_views')).ok;
  console.log(
    `browser download of a 20 MB ZIP (one GPX), click to gc-browser-gpx-downloaded: median ${median(total).toFixed(0)} ms ` +
      `(${total.map((t) => t.toFixed(0)).join(', ')})`,
  );
  console.log(`  bare fetch of the same file in the tab: median ${median(fetchMs).toFixed(0)} ms`);
  console.log(`  extraction alone (extracting to announcement): median ${median(extraction).toFixed(0)} ms`);
  console.log(
    `  target: at most ${(median(fetchMs) + median(extraction) + 100).toFixed(0)} ms (fetch + extraction + 100 ms)`,
  );
  console.log(`longest main-thread callback of the tabs: ${views.longestCallbackMs.toFixed(2)} ms (target 5 ms)`);
} finally {
  await app.quit();
  screen.stop();
  await site.stop();
  fs.rmSync(xdg, { recursive: true, force: true });
}
