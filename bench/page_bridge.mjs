// Figures of the real window under Xvfb (WebKitGTK): the round trip of a command call from the page, the
// cache list's transport from the page's get_caches call to the parsed list, the first table rows after
// the process starts and after a database switch, and the web process's memory over ten list loads.
import { benchDatabases, invoke, mb, median, msFigures, pageWaitFor, report, startSession, startWith, webProcessRss }
  from './support/webkit_page.mjs';

const RUNS = 5;
const databases = benchDatabases();
const big = databases.get(100000);
const small = databases.get(10000);

// get_caches: from the page's call to the parsed list, beside the C++ time of the same answer and a bare
// JSON.parse of its JSON text in the page.
async function cacheListFigures(app, count, path) {
  const opened = await invoke(app.driver, 'open_database', { path });
  if (opened.err) throw new Error(`open_database: ${opened.err}`);
  const result = await app.driver.executeAsyncScript(function (runs) {
    const done = arguments[arguments.length - 1];
    (async () => {
      const times = [];
      const native = [];
      const parses = [];
      const stages = {};
      let length = 0;
      let bytes = 0;
      for (let k = 0; k < runs; ++k) {
        let direct = await window.__TRVN__.invoke('e2e_command_text', { name: 'get_caches', args: {} });
        native.push(direct.ms);
        bytes = direct.text.length;
        const p = performance.now();
        JSON.parse(direct.text);
        parses.push(performance.now() - p);
        direct = null;
        const t = performance.now();
        const list = await window.__TRVN__.invoke('get_caches', {});
        times.push(performance.now() - t);
        length = list.length;
        const stage = (name) => performance.getEntriesByName('trvn:answer-' + name).map((e) => e.duration)[0] ?? NaN;
        for (const name of ['list', 'fetch', 'build']) (stages[name] ??= []).push(stage(name));
      }
      return { times, native, parses, length, bytes, stages };
    })().then(done, (e) => done(String(e)));
  }, RUNS);
  if (typeof result === 'string') throw new Error(`get_caches: ${result}`);
  if (result.length !== count) throw new Error(`get_caches answered ${result.length} of ${count} caches`);
  const total = median(result.times);
  const parts = median(result.native) + median(result.parses);
  report(
    `get_caches of ${count} caches (JSON text ${(result.bytes / 1e6).toFixed(0)} MB), page call to parsed list`,
    `${msFigures(result.times)}; C++ answer ${msFigures(result.native)}; bare JSON.parse in the page ` +
      `${msFigures(result.parses)}; page call / (C++ + JSON.parse) = ${(total / parts).toFixed(2)}`,
    count === 100000 ? '2000 ms and 1.3×' : '',
  );
  const stage = (name) => median(result.stages[name]).toFixed(0);
  report(
    `get_caches of ${count} caches, stages in the page (median ms from the call)`,
    `list of parts ${stage('list')}, last part read and parsed ${stage('fetch')}; ` +
      `reading parts in the column form ${stage('build')} (summed over the parts)`,
  );
}

// The page's state on every frame: the table's row count and first row (`partial` while they are the
// first part of the list on its way), or the loading state.
const TABLE_STATE = `
  const table = document.querySelector('table.cache-table');
  const first = document.querySelector('tbody tr[data-gc-code]');
  const loading = !!document.querySelector('[data-loading]');
  return { rows: table ? Number(table.getAttribute('aria-rowcount')) - 1 : -1, first: first ? first.getAttribute('data-gc-code') : null, loading, partial: !!(table && table.hasAttribute('data-partial')) };`;

// The table's layout of a database back to the default (sorted by GC code, ascending: the answer's
// order, whose first part the table shows while the rest arrives); other benches sort by name.
async function defaultTableLayout(session, path) {
  const app = await startWith(session, path);
  try {
    const saved = await invoke(app.driver, 'save_table_columns', { configJson: '' });
    if (saved.err) throw new Error(`save_table_columns: ${saved.err}`);
  } finally {
    await app.quit();
  }
}

async function startFigures(session) {
  await defaultTableLayout(session, big);
  const starts = [];
  const firstRows = [];
  const wholeList = [];
  for (let i = 0; i < RUNS; ++i) {
    const app = await startWith(session, big);
    try {
      const started = (await invoke(app.driver, 'e2e_process_started_at')).ok;
      const painted = await app.driver.executeAsyncScript(function () {
        const done = arguments[arguments.length - 1];
        const look = () => {
          const paint = performance.getEntriesByType('paint').find((e) => e.name === 'first-contentful-paint') ||
            performance.getEntriesByType('paint')[0];
          if (paint) done(performance.timeOrigin + paint.startTime);
          else requestAnimationFrame(look);
        };
        look();
      });
      starts.push(painted - started);
      const row = await pageWaitFor(app.driver, `return document.querySelector('tbody tr[data-gc-code]');`);
      if (row.timeout) throw new Error('no table row after the start');
      firstRows.push(row.epoch - started);
      const all = await pageWaitFor(
        app.driver,
        `const s = (() => { ${TABLE_STATE} })(); return s.rows === 100000 && !s.partial;`,
      );
      if (all.timeout) throw new Error('no whole list after the start');
      wholeList.push(all.epoch - started);
    } finally {
      await app.quit();
    }
  }
  report('process start to first render', msFigures(starts));
  report('process start to first table row, 100,000 caches (sorted by GC code)', msFigures(firstRows), '2500 ms');
  report('process start to the whole list in the table, 100,000 caches', msFigures(wholeList));
}

// Switches with the top bar's switcher; records the table's state on every frame from the click until the
// new database's rows show. Answers the time to them and the frames that showed other rows.
function switchTo(driver, path, expected) {
  return driver.executeAsyncScript(
    `const [path, expected] = arguments;
    const done = arguments[arguments.length - 1];
    const state = () => { ${TABLE_STATE} };
    document.querySelector('.db-switcher-btn').click();
    const pick = () => {
      const entry = [...document.querySelectorAll('.recent-db')].find((e) => e.title === path);
      if (!entry) return requestAnimationFrame(pick);
      const states = [];
      const t0 = performance.now();
      let firstRows = null;
      entry.click();
      const look = () => {
        const s = state();
        states.push(s);
        // Rows of the new list (a first part's or all): the loading state came first, at the click.
        if (s.first && firstRows === null && states.some((x) => x.loading && !x.first)) firstRows = performance.now() - t0;
        if (s.rows === expected && s.first && !s.partial) done({ ms: performance.now() - t0, firstRows, states });
        else if (performance.now() - t0 > 240000) done({ timeout: true, states: states.slice(-5) });
        else requestAnimationFrame(look);
      };
      look();
    };
    pick();`,
    path,
    expected,
  );
}

async function switchFigures(session) {
  await defaultTableLayout(session, big);
  const app = await startWith(session, small, [small, big]);
  try {
    const ready = await pageWaitFor(app.driver, `const s = (() => { ${TABLE_STATE} })(); return s.rows === 10000 && s.first;`);
    if (ready.timeout) throw new Error('no rows of the 10,000-cache database');
    const toBig = [];
    const toSmall = [];
    const toBigFirst = [];
    const toSmallFirst = [];
    const rss = [];
    let oldFrames = 0;
    let frames = 0;
    for (let i = 0; i < 10; ++i) {
      const there = await switchTo(app.driver, big, 100000);
      if (there.timeout) throw new Error(`switch to 100,000 caches: ${JSON.stringify(there.states)}`);
      toBig.push(there.ms);
      toBigFirst.push(there.firstRows);
      frames += there.states.length;
      oldFrames += there.states.filter((s) => s.first && !s.partial && s.rows !== 100000).length;
      // What the web process holds once the page is idle after the load: the lowest of its sizes over 8 s
      // (the engine frees the garbage of a load some seconds later, not at once).
      let settled = Infinity;
      for (let k = 0; k < 16; ++k) {
        await new Promise((r) => setTimeout(r, 500));
        settled = Math.min(settled, webProcessRss(app));
      }
      rss.push(settled);
      const back = await switchTo(app.driver, small, 10000);
      if (back.timeout) throw new Error(`switch to 10,000 caches: ${JSON.stringify(back.states)}`);
      toSmall.push(back.ms);
      toSmallFirst.push(back.firstRows);
      frames += back.states.length;
      oldFrames += back.states.filter((s) => s.first && !s.partial && s.rows !== 10000).length;
    }
    report('switch 10,000 → 100,000 caches, click to the first new rows', msFigures(toBigFirst.slice(0, RUNS)), '2500 ms');
    report('switch 10,000 → 100,000 caches, click to the whole new list', msFigures(toBig.slice(0, RUNS)));
    report('switch 100,000 → 10,000 caches, click to the first new rows', msFigures(toSmallFirst.slice(0, RUNS)), '2500 ms');
    report('switch 100,000 → 10,000 caches, click to the whole new list', msFigures(toSmall.slice(0, RUNS)));
    report('frames showing the previous database\'s rows during 20 switches', `${oldFrames} of ${frames}`, '0');
    report(
      'web process after ten loads of the 100,000-cache list (lowest size over 8 s idle after each)',
      `${mb(rss[rss.length - 1])} after the tenth, ${mb(rss[0])} after the first ` +
        `(${(rss[rss.length - 1] / rss[0]).toFixed(2)}×; ${rss.map(mb).join(', ')})`,
      '1.5×',
    );
  } finally {
    await app.quit();
  }
}

// `node bench/page_bridge.mjs SECTION…` runs the named sections (calls, list, start, switch; all without a
// name).
const wanted = new Set(process.argv.slice(2));
const runs = (name) => wanted.size === 0 || wanted.has(name);
const session = await startSession();
try {
  const app = await startWith(session, null);
  try {
    for (const [label, cmd, args] of !runs('calls') ? [] : [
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
      report(
        `bridge round trip, 1000 calls of ${label}`,
        `median ${median(result.groups).toFixed(2)} ms, mean ${(result.total / 1000).toFixed(3)} ms, ` +
          `slowest group of 10 ${Math.max(...result.groups).toFixed(2)} ms/call`,
      );
    }
    if (runs('list'))
      for (const [count, path] of [...databases].sort((a, b) => a[0] - b[0])) await cacheListFigures(app, count, path);
  } finally {
    await app.quit();
  }
  if (big && runs('start')) await startFigures(session);
  if (big && small && runs('switch')) await switchFigures(session);
} finally {
  session.stop();
}
