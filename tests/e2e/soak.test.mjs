// A soak of the real window: for TREVANTO_SOAK_SECONDS (60 unless set; scripts/soak.sh runs it for
// minutes) the page runs mixed, interleaved work through the bridge while this side answers the native
// questions: get_caches of a 10,000-cache database, database switches, the filter dialog opened and
// closed, native questions answered with Return and with Escape, a file dialog closed with Escape, the
// pocket-query, Labs and Project-GC jobs started and cancelled with the fixture site reachable and then
// not, browser tabs opened and closed, and the detached map opened and docked. It passes when the process
// is alive, error.log has no panic line and every bridge call was answered.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { test } from 'node:test';
import { dataDir, focusedDialog, invoke, sleep, startApp, useDisplayAndDataFolder, waitFor } from './support.mjs';
import { startSite } from './site/site.mjs';

const SECONDS = Number(process.env.TREVANTO_SOAK_SECONDS || 60);
const CACHES = 10000;
const QUESTION_TITLE = 'Soak-Frage';
const QUIET_MS = 12000; // one call held through a bridge without calls, longer than WebKit's 10 s
const QUIET_EVERY_MS = 60000;
const FILE_TITLE = 'Soak-Datei';

// A relay in front of the fixture site, which the test takes down and up: down, every connection is
// refused at once, as an unreachable site.
function startRelay(target) {
  const sockets = new Set();
  let up = true;
  const server = net.createServer((socket) => {
    if (!up) {
      socket.destroy();
      return;
    }
    const upstream = net.connect(target, '127.0.0.1');
    sockets.add(socket).add(upstream);
    const drop = () => {
      socket.destroy();
      upstream.destroy();
      sockets.delete(socket);
      sockets.delete(upstream);
    };
    socket.on('error', drop).on('close', drop);
    upstream.on('error', drop).on('close', drop);
    socket.pipe(upstream).pipe(socket);
  });
  return new Promise((resolve) =>
    server.listen(0, '127.0.0.1', () =>
      resolve({
        port: server.address().port,
        get up() {
          return up;
        },
        set(value) {
          up = value;
          if (!up) for (const s of sockets) s.destroy();
        },
        stop: () => new Promise((ok) => server.close(ok)),
      }),
    ),
  );
}

// The fixture site behind the relay, which the application's tabs go through.
async function startRelayedSite() {
  const site = await startSite();
  const relay = await startRelay(site.port);
  return {
    env: { ...site.env, TREVANTO_BROWSER_PROXY: `http://127.0.0.1:${relay.port}` },
    relay,
    async stop() {
      await relay.stop();
      await site.stop();
    },
  };
}

const env = useDisplayAndDataFolder({ site: startRelayedSite });

function xdo(...args) {
  try {
    return execFileSync('xdotool', args, {
      env: { ...process.env, DISPLAY: env.display },
      stdio: ['ignore', 'pipe', 'ignore'], // a window may go between search and key
    })
      .toString()
      .trim();
  } catch {
    return ''; // xdotool ends with 1 when no window matches
  }
}

function panics() {
  const file = path.join(dataDir(env.xdg), 'error.log');
  if (!fs.existsSync(file)) return [];
  return fs
    .readFileSync(file, 'utf8')
    .split('\n')
    .filter((line) => line.includes('[panic]'));
}

// The page's side: actors that loop until told to stop, each call counted when sent and when answered.
function startActors(config) {
  const soak = (window.__soak = {
    stop: false,
    paused: false,
    busy: 0,
    running: 0,
    sent: 0,
    answered: 0,
    counts: {},
    errors: {},
    failures: [],
    jobCycles: 0,
    questions: 0,
    lastEnds: {},
  });
  const note = (key) => (soak.counts[key] = (soak.counts[key] || 0) + 1);
  const call = async (cmd, args) => {
    soak.sent += 1;
    try {
      return { ok: await window.__TRVN__.invoke(cmd, args) };
    } catch (err) {
      const text = String(err).slice(0, 160);
      soak.errors[`${cmd}: ${text}`] = (soak.errors[`${cmd}: ${text}`] || 0) + 1;
      return { err: text };
    } finally {
      soak.answered += 1;
    }
  };
  const until = async (check, what, ms = 90000) => {
    const end = Date.now() + ms;
    for (;;) {
      if (await check()) return true;
      if (Date.now() > end) {
        soak.failures.push(`timed out waiting for ${what}`);
        return false;
      }
      await new Promise((r) => setTimeout(r, 50));
    }
  };
  const actor = (name, body) => {
    soak.running += 1;
    (async () => {
      try {
        while (!soak.stop) {
          while (soak.paused && !soak.stop) await new Promise((r) => setTimeout(r, 50));
          soak.busy += 1;
          try {
            await body();
          } finally {
            soak.busy -= 1;
          }
        }
      } catch (err) {
        soak.failures.push(`${name}: ${String(err)}`);
      } finally {
        soak.running -= 1;
      }
    })();
  };
  soak.tabs = [];
  window.__TRVN__.listen('gc-browser-tabs-changed', (payload) => (soak.tabs = (payload && payload.tabs) || []));
  for (const job of ['pq', 'labs', 'pgc'])
    window.__TRVN__.listen(`gc-browser-${job}-status`, (status) => {
      if (status && status.active === false) soak.lastEnds[job] = (soak.lastEnds[job] || 0) + 1;
    });

  actor('caches', async () => {
    const r = await call('get_caches', {});
    if (r.ok && r.ok.length !== config.caches && r.ok.length !== config.smallCaches)
      soak.failures.push(`get_caches answered ${r.ok.length} rows`);
    note('get_caches');
  });
  actor('databases', async () => {
    for (const p of [config.small, config.big]) {
      await call('open_database', { path: p });
      note('database switch');
      await call('get_db_status', {});
    }
  });
  actor('filter dialog', async () => {
    const open = document.querySelector('[data-action="open-filter"]');
    if (!open) {
      await call('e2e_echo_arguments', { waiting: 'toolbar' });
      return;
    }
    open.click();
    if (!(await until(() => document.querySelector('.filter-dialog'), 'the filter dialog'))) return;
    document.querySelector('.filter-dialog .filter-close').click();
    await until(() => !document.querySelector('.filter-dialog'), 'the filter dialog to close');
    note('filter dialog');
  });
  actor('native questions', async () => {
    soak.questions += 1;
    const n = soak.questions;
    await window.__TRVN__
      .ask(`Frage ${n}`, { title: config.questionTitle })
      .catch((e) => soak.failures.push(String(e)));
    note('question answered');
    await window.__TRVN__.openDialog({ title: config.fileTitle }).catch((e) => soak.failures.push(String(e)));
    note('file dialog closed');
  });
  actor('browser tabs', async () => {
    await call('gc_browser_sync', { visible: true, topOffset: 120 });
    const newest = Math.max(0, ...soak.tabs.map((t) => t.id));
    await call('gc_browser_new_tab', { url: null });
    await until(() => soak.tabs.some((t) => t.id > newest), 'the new tab');
    // Every tab but the oldest closes again, the jobs' tabs too.
    const ids = soak.tabs.map((t) => t.id).sort((a, b) => a - b);
    for (const id of ids.slice(1)) await call('gc_browser_close_tab', { tabId: id });
    await call('gc_browser_sync', { visible: false, topOffset: 116 });
    note('tab opened and closed');
  });
  actor('detached map', async () => {
    await call('open_detached_map_window', {});
    await until(async () => (await call('is_detached_map_open', {})).ok === true, 'the map window');
    await call('close_detached_map_window', {});
    await until(async () => (await call('is_detached_map_open', {})).ok === false, 'the map window to dock');
    note('map opened and docked');
  });
  actor('site jobs', async () => {
    const jobs = [
      ['pq', 'gc_browser_start_pq_import', { settings: {} }, 'gc_browser_cancel_pq_import'],
      ['labs', 'gc_browser_start_labs_import', {}, 'gc_browser_cancel_labs_import'],
      [
        'pgc',
        'gc_browser_start_pgc_vgps_import',
        { listName: 'Soak', gcCodes: ['GC12ABC', 'GC7FA4'] },
        'gc_browser_cancel_pgc_vgps_import',
      ],
    ];
    for (const [job, start, args, cancel] of jobs) {
      const ends = soak.lastEnds[job] || 0;
      const started = await call(start, args);
      await call(cancel, {});
      if (started.ok !== undefined) await until(() => (soak.lastEnds[job] || 0) > ends, `the ${job} job to end`);
      note(`${job} started and cancelled`);
    }
    soak.jobCycles += 1;
  });
}

test(
  `the real window stays whole through ${SECONDS} s of mixed work`,
  { timeout: (SECONDS + 600) * 1000 },
  async () => {
    const app = await startApp(env.display, env.xdg, env.site.env);
    const { driver } = app;
    try {
      const small = await invoke(driver, 'create_database', { name: 'Klein' });
      assert.ok(small.ok, JSON.stringify(small));
      assert.ok(
        (
          await invoke(driver, 'import_gc_codes', {
            gcCodes: ['GC12ABC', 'GC7FA4'],
            userData1: null,
          })
        ).ok,
      );
      const big = await invoke(driver, 'create_database', { name: 'Gross' });
      assert.ok(big.ok, JSON.stringify(big));
      const codes = Array.from({ length: CACHES }, (_, i) => `GC${(i + 46656).toString(36).toUpperCase()}`);
      const imported = await invoke(driver, 'import_gc_codes', {
        gcCodes: codes,
        userData1: null,
      });
      assert.equal(imported.ok?.totalInDb, CACHES, JSON.stringify(imported).slice(0, 300));
      const config = {
        small: small.ok.activePath,
        big: big.ok.activePath,
        caches: CACHES,
        smallCaches: 2,
        questionTitle: QUESTION_TITLE,
        fileTitle: FILE_TITLE,
      };
      await driver.executeScript(startActors, config);

      // This side answers the native dialogs (Return and Escape by turns), takes the site down and up
      // after each round of the jobs, and watches that the process answers.
      const deadline = Date.now() + SECONDS * 1000;
      let keys = 0;
      let cycles = 0;
      let siteDowns = 0;
      // Each native dialog is brought forward (the map window and the tabs come and go meanwhile) and gets
      // its key once it has the keyboard.
      const answerDialogs = async () => {
        for (const title of [QUESTION_TITLE, FILE_TITLE]) {
          const id = xdo('search', '--onlyvisible', '--name', `^${title}$`).split('\n')[0];
          if (!id) continue;
          xdo('windowactivate', '--sync', id);
          try {
            await focusedDialog(env.display, title, { timeout: 2000 });
          } catch {
            continue; // it went, or another window took the focus: the next round tries again
          }
          const key = title === FILE_TITLE || keys % 2 === 1 ? 'Escape' : 'Return';
          xdo('key', '--clearmodifiers', key);
          keys += 1;
        }
      };
      const state = () => driver.executeScript('return window.__soak');
      // A quiet phase: every actor stops between steps, and one call waits longer than WebKit keeps its
      // idle JavaScript context (10 s), as a question a user leaves open; then the work goes on.
      let quietPhases = 0;
      const quiet = async () => {
        await driver.executeScript('window.__soak.paused = true');
        await waitFor(
          async () => {
            await answerDialogs();
            return (await state()).busy === 0;
          },
          { timeout: 180000, interval: 100, what: 'the actors to pause' },
        );
        await driver.executeScript(function (ms) {
          window.__soak.held = 'waiting';
          window.__TRVN__.invoke('e2e_hold_app_state_lock', { ms }).then(
            () => (window.__soak.held = 'answered'),
            (e) => (window.__soak.held = String(e)),
          );
        }, QUIET_MS);
        const held = await waitFor(
          async () => {
            const h = (await state()).held;
            return h !== 'waiting' && h;
          },
          { timeout: QUIET_MS + 60000, interval: 200, what: 'the held call' },
        );
        assert.equal(held, 'answered');
        quietPhases += 1;
        await driver.executeScript('window.__soak.paused = false');
      };
      let nextQuiet = Date.now() + QUIET_EVERY_MS / 2;
      for (;;) {
        await answerDialogs();
        if (Date.now() > nextQuiet && Date.now() + QUIET_MS < deadline) {
          await quiet();
          nextQuiet = Date.now() + QUIET_EVERY_MS;
        }
        const s = await state();
        if (s.jobCycles !== cycles) {
          cycles = s.jobCycles;
          env.site.relay.set(!env.site.relay.up);
          if (!env.site.relay.up) siteDowns += 1;
        }
        if (Date.now() > deadline) break;
        await sleep(100); // the pace of this watcher, not a wait for a state
      }
      await driver.executeScript('window.__soak.stop = true');
      await waitFor(
        async () => {
          await answerDialogs();
          return (await state()).running === 0;
        },
        { timeout: 180000, interval: 100, what: 'the actors to finish' },
      );
      const s = await state();
      console.log(
        JSON.stringify(
          {
            seconds: SECONDS,
            quietPhases,
            sent: s.sent,
            answered: s.answered,
            keys,
            siteDowns,
            counts: s.counts,
            errors: s.errors,
          },
          null,
          1,
        ),
      );
      assert.deepEqual(s.failures, []);
      assert.equal(s.answered, s.sent);
      for (const key of [
        'get_caches',
        'database switch',
        'filter dialog',
        'question answered',
        'file dialog closed',
        'tab opened and closed',
        'map opened and docked',
        'pq started and cancelled',
        'labs started and cancelled',
        'pgc started and cancelled',
      ])
        assert.ok(s.counts[key] > 0, `${key} ran`);
      // Nothing of the page waits in the back end any more but this call.
      await waitFor(async () => (await invoke(driver, 'e2e_pending_replies', { label: 'main' })).ok === 1, {
        what: 'no pending calls',
      });
      assert.deepEqual((await invoke(driver, 'e2e_echo_arguments', { alive: true })).ok, { alive: true });
      assert.deepEqual(panics(), []);
    } finally {
      await app.quit();
    }
  },
);
