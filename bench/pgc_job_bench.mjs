// Figures of the Project-GC VirtualGPS job in the real window under Xvfb: 2,500 codes (a create and two
// adds) from gc_browser_start_pgc_vgps_import to the "done" status against the fixture site, signed in,
// beside the fixed delays of the page scripts on that road (settle times and the pauses before each
// message and click). Target: within those delays + 3 s.
import { invoke, startApp, startDisplay, tempDataHome, waitFor } from '../tests/e2e/support.mjs';
import { startSite } from '../tests/e2e/site/site.mjs';
import fs from 'node:fs';

// home: settle 500 + 150 before the navigation; create: settle 600 + 180 + 200 + 150; each add: settle
// 600 + 200 + 150; build: settle 2000 before its message.
const FIXED_MS = 500 + 150 + (600 + 180 + 200 + 150) + 2 * (600 + 200 + 150) + 2000;
const ROUNDS = 3;

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

const screen = await startDisplay();
const xdg = tempDataHome();
const site = await startSite();
const app = await startApp(screen.display, xdg, site.env);
const { driver } = app;
try {
  await driver.executeScript(() => {
    window.__benchEvents = [];
    window.__TRVN__.listen('gc-browser-pgc-status', (payload) => window.__benchEvents.push({ payload, at: performance.now() }));
  });
  await invoke(driver, 'gc_browser_sync', { visible: true, topOffset: 100 });
  await invoke(driver, 'gc_browser_open_url', { url: 'http://pgcsite.test/User/Login' });
  await waitFor(async () => site.requests.some((r) => r.url === 'http://pgcsite.test/'), { what: 'signed in' });
  const codes = Array.from({ length: 2500 }, (_, i) => `GC${i.toString(36).toUpperCase().padStart(5, '0')}`);
  const runs = [];
  for (let round = 0; round < ROUNDS; round++) {
    site.pgc.posts.length = 0;
    await driver.executeScript(() => (window.__benchEvents.length = 0));
    const started = await driver.executeScript(() => performance.now());
    const answer = await invoke(driver, 'gc_browser_start_pgc_vgps_import', { listName: `Bench ${round}`, gcCodes: codes });
    if (!('ok' in answer)) throw new Error(JSON.stringify(answer));
    const end = await waitFor(
      async () => (await driver.executeScript(() => window.__benchEvents)).find((e) => !e.payload.active),
      { timeout: 120000, what: 'the final status' },
    );
    if (end.payload.stage !== 'done' || site.pgc.posts.length !== 3) throw new Error(JSON.stringify(end.payload));
    runs.push(end.at - started);
  }
  const ms = median(runs);
  console.log(
    `pgc job, 2,500 codes (create + 2 adds + build), start to "done": median ${ms.toFixed(0)} ms over ${ROUNDS} runs ` +
      `(${runs.map((r) => r.toFixed(0)).join(', ')}); the scripts' fixed delays ${FIXED_MS} ms; ` +
      `overhead ${(ms - FIXED_MS).toFixed(0)} ms (target <= 3000 ms)`,
  );
} finally {
  await app.quit();
  screen.stop();
  await site.stop();
  fs.rmSync(xdg, { recursive: true, force: true });
}

