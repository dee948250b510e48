// Figures of the page-script runner in the real window under Xvfb, measured through run_macro: the round
// trip of a one-chunk answer (browser_eval), browser_text of 10, 100 and 250 kB, and the time per title
// chunk beside the template's 35 ms pacing, with the tab shown and with the browser area hidden. A run's
// own cost (an empty macro) is taken off. Targets: round trip at most 80 ms; at most 40 ms per chunk,
// hidden as shown; 100 kB within 6.5 s.
import { invoke, startApp, startDisplay, tempDataHome, waitFor } from '../tests/e2e/support.mjs';
import { startSite } from '../tests/e2e/site/site.mjs';

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

// The number of title chunks of a text answer of `chars` ASCII characters.
const chunksFor = (chars) => {
  const json = JSON.stringify({ ok: true, value: 'x'.repeat(chars) }).length;
  return Math.ceil((2 + 4 * Math.ceil(json / 3)) / 800);
};

const screen = await startDisplay();
const xdg = tempDataHome();
const site = await startSite();
const app = await startApp(screen.display, xdg, site.env);
const { driver } = app;
// A 250 kB answer takes about 15 s; the page's call waits for the whole run.
await driver.manage().setTimeouts({ script: 120000 });

async function run(code) {
  const answer = await invoke(driver, 'run_macro', {
    code,
    dryRun: true,
    filteredGcCodes: [],
    selectedGcCodes: [],
    allowBrowserControl: true,
  });
  if (!answer.ok) throw new Error(JSON.stringify(answer));
  if (!answer.ok.success) return { ms: answer.ok.durationMs, error: answer.ok.error };
  return { ms: answer.ok.durationMs, output: answer.ok.output };
}

try {
  if (!(await invoke(driver, 'create_database', { name: 'Bench' })).ok) throw new Error('create_database');
  await invoke(driver, 'gc_browser_sync', { visible: true, topOffset: 120 });
  const sizes = [10000, 100000, 250000];
  const empty = [];
  for (let i = 0; i < 5; i++) empty.push((await run('')).ms);
  const overhead = median(empty);
  console.log(`run_macro of an empty macro: median ${overhead} ms (taken off the figures below)`);

  for (const mode of ['shown', 'hidden']) {
    await invoke(driver, 'gc_browser_sync', { visible: mode === 'shown', topOffset: 120 });
    const opened = await run(
      `browser_open('http://www.gc.test/channel/macro?sizes=${sizes.join(',')}') print(browser_wait_load(30000))`,
    );
    if (!opened.output || opened.output[0] !== 'true') throw new Error(`page not loaded: ${JSON.stringify(opened)}`);

    const trips = [];
    for (let i = 0; i < 10; i++) trips.push((await run("browser_eval('1')")).ms - overhead);
    const trip = median(trips);
    console.log(`${mode} tab: one-chunk round trip (browser_eval) median ${trip.toFixed(0)} ms (target <= 80 ms)`);

    for (const size of sizes) {
      const result = await run(`print(#browser_text('#big-${size}'))`);
      if (!result.error && result.output[0] !== String(size)) throw new Error(`read ${result.output[0]} of ${size} characters`);
      const chunks = chunksFor(size);
      if (result.error) {
        console.log(`${mode} tab: ${size / 1000} kB text (${chunks} chunks): ${result.error} after ${result.ms - overhead} ms`);
        continue;
      }
      const ms = result.ms - overhead;
      const perChunk = chunks > 1 ? (ms - trip) / (chunks - 1) : 0;
      console.log(
        `${mode} tab: ${size / 1000} kB text, ${chunks} chunks: ${(ms / 1000).toFixed(2)} s, ` +
          `${perChunk.toFixed(1)} ms per chunk beside the 35 ms pacing (target <= 40 ms` +
          (size === 100000 ? '; 100 kB within 6.5 s)' : ')'),
      );
    }
  }
} finally {
  await app.quit();
  screen.stop();
  await site.stop();
}
