// Figures of the real window under Xvfb: the round trip of a command call from the page, and the time
// from process start to the page's first render.
import fs from 'node:fs';
import { invoke, startApp, startDisplay, tempDataHome } from '../tests/e2e/support.mjs';

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

// get_caches on the generated databases: from the page's call to the parsed list, beside the C++ time of
// the same answer and a bare JSON.parse of its bytes in the page.
async function cacheListFigures(app) {
  const lines = (process.env.TREVANTO_BENCH_CACHE_DBS || '').split('\n').filter(Boolean);
  await app.driver.manage().setTimeouts({ script: 280000 });
  for (const line of lines) {
    const [count, ...rest] = line.split(' ');
    const opened = await invoke(app.driver, 'open_database', { path: rest.join(' ') });
    if (opened.err) throw new Error(`open_database: ${opened.err}`);
    const result = await app.driver.executeAsyncScript(function () {
      const done = arguments[arguments.length - 1];
      (async () => {
        const times = [];
        const native = [];
        const parses = [];
        let length = 0;
        for (let k = 0; k < 3; ++k) {
          const direct = await window.__TRVN__.invoke('e2e_command_text', { name: 'get_caches', args: {} });
          native.push(direct.ms);
          const p = performance.now();
          JSON.parse(direct.text);
          parses.push(performance.now() - p);
          const t = performance.now();
          const list = await window.__TRVN__.invoke('get_caches', {});
          times.push(performance.now() - t);
          length = list.length;
        }
        return { times, native, parses, length };
      })().then(done, (e) => done(String(e)));
    });
    if (typeof result === 'string') throw new Error(`get_caches: ${result}`);
    if (result.length !== Number(count)) throw new Error(`get_caches answered ${result.length} of ${count} caches`);
    const total = median(result.times);
    const parts = median(result.native) + median(result.parses);
    const list = (xs) => xs.map((t) => t.toFixed(0)).join(', ');
    console.log(
      `get_caches, ${count} caches: page call to parsed list median ${total.toFixed(0)} ms (${list(result.times)}); ` +
        `C++ answer median ${median(result.native).toFixed(0)} ms (${list(result.native)}); ` +
        `bare JSON.parse in the page median ${median(result.parses).toFixed(0)} ms (${list(result.parses)}); ` +
        `page call / (C++ + JSON.parse) = ${(total / parts).toFixed(2)}`,
    );
  }
}

const screen = await startDisplay();
const xdg = tempDataHome();
try {
  const starts = [];
  for (let i = 0; i < 5; ++i) {
    const app = await startApp(screen.display, xdg);
    const started = (await invoke(app.driver, 'e2e_process_started_at')).ok;
    const painted = await app.driver.executeAsyncScript(function () {
      const done = arguments[arguments.length - 1];
      const look = () => {
        const paint = performance.getEntriesByType('paint').find((e) => e.name === 'first-contentful-paint') ||
          performance.getEntriesByType('paint')[0];
        if (paint) done(performance.timeOrigin + paint.startTime);
        else setTimeout(look, 10);
      };
      look();
    });
    starts.push(painted - started);

    if (i === 0) {
      for (const [label, cmd, args] of [
        ['echo (test command, sync)', 'e2e_echo_arguments', { gcCode: 'GC12345' }],
        ['get_error_log_info (sync)', 'get_error_log_info', {}],
      ]) {
        // performance.now() is coarsened to whole milliseconds in the web view: the 1000 calls are timed in
        // groups of 10, whose median gives the per-call median at a tenth of that resolution.
        const result = await app.driver.executeAsyncScript(
          function (cmd, args) {
            const done = arguments[arguments.length - 1];
            (async () => {
              const groups = [];
              const begin = performance.now();
              for (let g = 0; g < 100; ++g) {
                const t = performance.now();
                for (let k = 0; k < 10; ++k) await window.__TRVN__.invoke(cmd, args);
                groups.push((performance.now() - t) / 10);
              }
              return { groups, total: performance.now() - begin };
            })().then(done, (e) => done(String(e)));
          },
          cmd,
          args,
        );
        if (typeof result === 'string') throw new Error(`${cmd}: ${result}`);
        console.log(
          `bridge round trip, 1000 calls of ${label}: median ${median(result.groups).toFixed(2)} ms, ` +
            `mean ${(result.total / 1000).toFixed(3)} ms, slowest group of 10 ${Math.max(...result.groups).toFixed(2)} ms/call`,
        );
      }
    }
    if (i === 0) await cacheListFigures(app);
    await app.quit();
  }
  console.log(
    `process start to first render (5 starts): median ${median(starts).toFixed(0)} ms, ` +
      `min ${Math.min(...starts).toFixed(0)} ms, max ${Math.max(...starts).toFixed(0)} ms`,
  );
} finally {
  screen.stop();
  fs.rmSync(xdg, { recursive: true, force: true });
}
