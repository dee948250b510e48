// Figures of the geocaching tab in the real window under Xvfb, the page driving the in-app browser over the
// fixture proxy:
// - a notice appearing above the view (a refused download) to the tab view's new allocation, read through
//   e2e_browser_views from the page, printed beside that command's own round trip and the 16.7 ms frame;
//   target: within 2 frames (33 ms);
// - a quick add on a cache page from the click to the success pill, beside import_gpx_files of the same
//   file; target: the import plus 1 s.
import fs from 'node:fs';
import path from 'node:path';
import { invoke, startApp, startDisplay, tempDataHome, waitFor } from '../tests/e2e/support.mjs';
import { CACHE_GPX, startSite } from '../tests/e2e/site/site.mjs';

const ROUNDS = 10;
const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const figures = (xs) => `median ${median(xs).toFixed(1)} ms, max ${Math.max(...xs).toFixed(1)} ms over ${xs.length}`;

// In the page: clicks the tab's PDF link, notes when the notice is in the page, then asks for the views
// until the tab's view has moved; answers both times. The notice is dismissed afterwards.
function noticeToAllocation(tabId, done) {
  const label = `gc-browser-tab-${tabId}`;
  const viewOf = async () => (await window.__TRVN__.invoke('e2e_browser_views')).views.find((v) => v.label === label);
  (async () => {
    const before = (await viewOf()).y;
    let shownAt = null;
    const observer = new MutationObserver(() => {
      if (shownAt === null && document.querySelector('.browser-notice')) shownAt = performance.now();
    });
    observer.observe(document.body, { childList: true, subtree: true });
    await window.__TRVN__.invoke('e2e_tab_eval', { label, script: "document.getElementById('pdf-link').click(); return true;" });
    for (;;) {
      const v = await viewOf();
      if (shownAt !== null && v.y !== before) {
        const placedAt = performance.now();
        observer.disconnect();
        document.querySelector('.browser-notice button').click();
        for (;;) {
          if ((await viewOf()).y === before) break;
          await new Promise((r) => setTimeout(r, 5));
        }
        done({ ms: placedAt - shownAt, moved: v.y - before });
        return;
      }
    }
  })().catch((e) => done({ error: String(e) }));
}

// In the page: the quick-add button's click to the success pill (the click clears the last round's pill;
// only a pill that comes after that counts).
function quickAddToPill(done) {
  const pill = () => document.querySelector('[data-pill="success"]');
  let cleared = false;
  const start = performance.now();
  document.querySelector('.browser-quick-add').click();
  const check = () => {
    if (!pill()) cleared = true;
    if (cleared && pill()) done({ ms: performance.now() - start, text: pill().textContent });
    else requestAnimationFrame(check);
  };
  check();
}

// The web view's clock has 1 ms steps: the round trip is the mean over a run of calls one after another.
function roundTrips(n, done) {
  (async () => {
    const t = performance.now();
    for (let i = 0; i < n; i++) await window.__TRVN__.invoke('e2e_browser_views');
    done((performance.now() - t) / n);
  })();
}

const screen = await startDisplay();
const xdg = tempDataHome();
const site = await startSite();
let app = await startApp(screen.display, xdg, site.env);
try {
  if (!(await invoke(app.driver, 'create_database', { name: 'Bench' })).ok) throw new Error('create_database');
} finally {
  await app.quit();
}
app = await startApp(screen.display, xdg, site.env);
const { driver } = app;
await driver.manage().setTimeouts({ script: 60000 });
const activeLabel = () => driver.executeScript('return document.querySelector(".browser-tab.active .browser-tab-label")?.textContent');
try {
  await driver.executeScript('document.querySelector(\'[data-tab="geocaching"]\').click()');
  await waitFor(async () => (await activeLabel()) === 'Geocaching', { timeout: 20000, what: 'the start page' });
  await invoke(driver, 'e2e_tab_eval', { label: 'gc-browser-tab-1', script: "location.href = '/geocache/GC12ABC'; return true;" });
  await waitFor(async () => (await activeLabel()) === 'GC12ABC Fixture cache', { timeout: 20000, what: 'the cache page' });
  await waitFor(() => driver.executeScript('return !document.querySelector(".browser-quick-add").disabled'), {
    timeout: 20000,
    what: 'the quick add',
  });

  const trips = [];
  for (let i = 0; i < 5; i++) trips.push(await driver.executeAsyncScript(roundTrips, 200));
  const moves = [];
  let moved = 0;
  for (let i = 0; i < ROUNDS; i++) {
    const r = await driver.executeAsyncScript(noticeToAllocation, 1);
    if (r.error) throw new Error(r.error);
    moves.push(r.ms);
    moved = r.moved;
  }
  console.log(
    `e2e_browser_views round trip from the page: median ${median(trips).toFixed(2)} ms ` +
      `(5 runs of 200 calls, max ${Math.max(...trips).toFixed(2)} ms)`,
  );
  console.log(
    `notice in the page to the tab view moved down ${moved} px: ${figures(moves)} ` +
      `(frame 16.7 ms; target within 2 frames, 33 ms)`,
  );

  const adds = [];
  for (let i = 0; i < 5; i++) {
    await waitFor(() => driver.executeScript('return !document.querySelector(".browser-quick-add").disabled'), {
      what: 'the quick add ready',
    });
    const r = await driver.executeAsyncScript(quickAddToPill);
    if (r.text !== 'GC12ABC zu „Bench“ hinzugefügt' && r.text !== 'GC12ABC in „Bench“ aktualisiert') {
      throw new Error(`success pill: ${r.text}`);
    }
    adds.push(r.ms);
  }
  const copy = path.join(xdg, 'GC7FA4.gpx');
  fs.copyFileSync(CACHE_GPX, copy);
  const imports = [];
  for (let i = 0; i < 5; i++) {
    const t = performance.now();
    const answer = await invoke(driver, 'import_gpx_files', { paths: [copy] });
    if (!answer.ok) throw new Error(JSON.stringify(answer));
    imports.push(performance.now() - t);
  }
  console.log(`quick add on the cache page, click to success pill: ${figures(adds)}`);
  console.log(
    `import_gpx_files of the same file from the test: ${figures(imports)} ` +
      `(target: quick add within the import plus 1000 ms)`,
  );
} finally {
  await app.quit();
  screen.stop();
  await site.stop();
}
