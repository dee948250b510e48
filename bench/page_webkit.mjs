// Page benchmarks in the product's engine: the real window (trevanto-test, WebKitGTK under Xvfb) with the
// generated database of 100,000 caches. `node bench/page_webkit.mjs SECTION…` runs the named sections
// (list, filter, edit, macro, tour, stats; all without a name); each prints its figures beside the goals
// the headless-Chromium benchmarks of the same work print.
import { benchDatabases, invoke, msFigures, pageWaitFor, report, startSession, startWith }
  from './support/webkit_page.mjs';

const databases = benchDatabases();
const big = databases.get(100000);
if (!big) throw new Error('no generated database of 100,000 caches (TREVANTO_BENCH_CACHE_DBS)');

// Runs `body` (an async function body; `arguments[0]` is `arg`) in the page and answers its result.
function inPage(driver, body, arg = null) {
  return driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
    (async (arg) => { ${body} })(arguments[0]).then(done, (e) => done({ error: String(e && e.message || e) + ' ' + String(e && e.stack || '') }));`,
    arg,
  );
}

async function must(driver, body, arg) {
  const result = await inPage(driver, body, arg);
  if (result && result.error) throw new Error(result.error);
  return result;
}

// In-page helpers: a frame, waiting for a selector (or its absence), a click on a selector.
const HELPERS = `
  const frame = () => new Promise((ok) => requestAnimationFrame(() => setTimeout(ok, 0)));
  const until = async (check, what) => {
    const end = performance.now() + 120000;
    for (;;) {
      const v = check();
      if (v) return v;
      if (performance.now() > end) throw new Error('timed out waiting for ' + what);
      await new Promise((ok) => requestAnimationFrame(ok));
    }
  };
  const shown = (css) => until(() => document.querySelector(css), css);
  const gone = (css) => until(() => !document.querySelector(css), 'no ' + css);
  const click = async (css) => (await shown(css)).click();
  const escape = () => document.activeElement.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
  const setValue = (input, value) => {
    const proto = input instanceof HTMLSelectElement ? HTMLSelectElement.prototype
      : input instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
    Object.getOwnPropertyDescriptor(proto, 'value').set.call(input, value);
    input.dispatchEvent(new Event(input instanceof HTMLSelectElement ? 'change' : 'input', { bubbles: true }));
  };
`;

async function withBigList(session, run) {
  const app = await startWith(session, big);
  try {
    const rows = await pageWaitFor(app.driver, `return document.querySelector('tbody tr[data-gc-code]');`);
    if (rows.timeout) throw new Error('no table rows');
    await run(app.driver);
  } finally {
    await app.quit();
  }
}

const describeFrames = (frames) => {
  const sorted = [...frames].sort((a, b) => a - b);
  const mean = sorted.reduce((s, x) => s + x, 0) / sorted.length;
  const p95 = sorted[Math.floor(sorted.length * 0.95)];
  const over = sorted.filter((f) => f > 1000 / 60 + 2).length;
  return `mean ${mean.toFixed(2)} ms (${(1000 / mean).toFixed(1)} fps), p95 ${p95.toFixed(2)} ms, frames over 18.7 ms: ${over} of ${frames.length}`;
};

const sections = {
  // The caches tab: scrolling frame intervals and a sort by name (the first rows: page_bridge).
  async list(session) {
    await withBigList(session, async (driver) => {
      const frames = await must(driver, `${HELPERS}
        const el = document.querySelector('.cache-table-scroll');
        const times = [];
        let last = performance.now();
        await new Promise((finish) => {
          const step = (now) => {
            times.push(now - last);
            last = now;
            el.scrollTop += 132;
            if (times.length < 305) requestAnimationFrame(step);
            else finish();
          };
          requestAnimationFrame(step);
        });
        el.scrollTop = 0;
        return times.slice(5);`);
      report('caches tab, 100,000 caches, scrolling 132 px per frame', describeFrames(frames), '60 fps');
      const sorts = await must(driver, `${HELPERS}
        const times = [];
        for (let i = 0; i < 5; i++) {
          await frame();
          const first = document.querySelector('tbody tr[data-gc-code]').getAttribute('data-gc-code');
          const t0 = performance.now();
          document.querySelector('th[data-col="name"]').click();
          await until(() => document.querySelector('tbody tr[data-gc-code]').getAttribute('data-gc-code') !== first, 'sorted rows');
          await new Promise((ok) => requestAnimationFrame(ok));
          times.push(performance.now() - t0);
        }
        return times;`);
      report('caches tab, 100,000 caches, sort by name (click to painted rows)', msFigures(sorts));
    });
  },

  async filter(session) {
    await withBigList(session, async (driver) => {
      const result = await must(driver, `${HELPERS}
        const opening = [];
        for (let i = 0; i < 5; i++) {
          await frame();
          const t0 = performance.now();
          document.querySelector('[data-action="open-filter"]').click();
          await shown('.filter-preview');
          opening.push(performance.now() - t0);
          escape();
          await gone('.filter-dialog');
        }
        await click('[data-action="open-filter"]');
        await shown('.filter-preview');
        const edits = [];
        const owner = await shown('.filter-dialog [data-field="ownerQuery"] input');
        for (const value of ['Owner1', 'Owner12', 'Owner123', 'Owner1234', 'Owner123', 'Owner12', 'Owner1', 'Owner2', 'Owner3']) {
          await frame();
          const preview = document.querySelector('.filter-preview');
          const before = preview.textContent;
          const t0 = performance.now();
          setValue(owner, value);
          await until(() => document.querySelector('.filter-preview').textContent !== before, 'the preview');
          await new Promise((ok) => requestAnimationFrame(ok));
          edits.push(performance.now() - t0);
        }
        escape();
        await gone('.filter-dialog');
        const health = [];
        for (let i = 0; i < 3; i++) {
          await click('[data-action="tools-menu"]');
          await frame();
          const t0 = performance.now();
          await click('[data-menu="tools"] [data-action="db-health"]');
          await shown('.health-summary-title');
          health.push(performance.now() - t0);
          escape();
          await gone('.health-dialog');
        }
        return { opening, edits, health };`);
      report('filter dialog, 100,000 caches, opens', msFigures(result.opening), '150 ms');
      report('filter dialog, 100,000 caches, preview count after one edit', msFigures(result.edits), '50 ms');
      report('health check, 100,000 caches, opens', msFigures(result.health), '200 ms');
    });
  },

  // An edit save: the click on save until the table row shows the new name (the back end's update_cache
  // included: the bridge of the real window cannot be wrapped to note its answer).
  async edit(session) {
    await withBigList(session, async (driver) => {
      const saves = await must(driver, `${HELPERS}
        const code = document.querySelector('tbody tr[data-gc-code]').getAttribute('data-gc-code');
        const cell = 'tr[data-gc-code="' + code + '"] td[data-col="name"]';
        await click(cell);
        const times = [];
        for (let i = 0; i < 5; i++) {
          const name = 'Bench name ' + i + ' ' + Date.now();
          await click('.detail-drawer[data-gc-code="' + code + '"] header button[title="Bearbeiten"]');
          const input = await shown('.cache-edit-dialog input[name="name"]');
          // The dialog fills its form in an effect after it shows: typed until the name stays.
          for (;;) {
            await frame();
            setValue(input, name);
            await frame();
            if (input.value === name) break;
          }
          const t0 = performance.now();
          document.querySelector('.cache-edit-dialog button[data-action="save-cache"]').click();
          await until(() => document.querySelector(cell)?.textContent.includes(name), 'the repainted row');
          await new Promise((ok) => requestAnimationFrame(ok));
          times.push(performance.now() - t0);
          await gone('.cache-edit-dialog');
        }
        return times;`);
      report('edit save, 100,000 caches, save click to the repainted row (update_cache included)', msFigures(saves), '100 ms after the answer');
    });
  },

  async macro(session) {
    const macroOf = (lines) =>
      Array.from({ length: lines }, (_, i) => `local v${i} = get_cache("GC${i}") -- ${i}`).join('\n') + '\n';
    const app = await startWith(session, null);
    try {
      const lines = [];
      for (const [name, code] of [['Bench5000', macroOf(5000)], ['Bench500', macroOf(500)], ['BenchFind', 'a a a a a a a a a a\n'.repeat(1000)]]) {
        const saved = await invoke(app.driver, 'save_macro', { name, code });
        if (saved.err) throw new Error(`save_macro: ${saved.err}`);
        lines.push([name, code.length]);
      }
      const result = await must(app.driver, `${HELPERS}
        await click('.tab-btn[data-tab="macros"]');
        const open = async (name, length) => {
          await click('.macro-list-item[data-macro="' + name + '"] .macro-list-open');
          await until(() => document.querySelector('.macro-textarea')?.value.length === length, name);
        };
        const setArea = (area, value) => {
          Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set.call(area, value);
          area.dispatchEvent(new Event('input', { bubbles: true }));
        };
        // Keystrokes at the first line's end; the macro's text is put back after them (unchanged, the
        // next macro opens without the question about unsaved changes).
        const keystrokes = async () => {
          const area = document.querySelector('.macro-textarea');
          const original = area.value;
          const times = [];
          for (let i = 0; i < 15; i++) {
            await frame();
            const at = area.value.indexOf('\\n');
            const t0 = performance.now();
            Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set.call(area, area.value.slice(0, at) + 'x' + area.value.slice(at));
            area.setSelectionRange(at + 1, at + 1);
            area.dispatchEvent(new Event('input', { bubbles: true }));
            await Promise.resolve();
            void document.querySelector('.macro-syntax-layer').getBoundingClientRect();
            void document.querySelector('.macro-gutter').offsetHeight;
            void area.scrollHeight;
            times.push(performance.now() - t0);
          }
          setArea(area, original);
          await until(() => ![...document.querySelectorAll('.macro-list-name')].some((n) => n.textContent.endsWith(' •')), 'the text put back');
          await frame();
          return times;
        };
        const [[n5000, l5000], [n500, l500], [nFind, lFind]] = arg;
        await open(n5000, l5000);
        const big = await keystrokes();
        await open(n500, l500);
        const small = await keystrokes();
        const search = [];
        const input = await shown('.macro-reference-input');
        for (const q of ['s', 'se', 'set', 'set_', 'set_n', 'set_na', 'set_nam', 'set_name', '', 'b', 'br', 'bro']) {
          await frame();
          const t0 = performance.now();
          setValue(input, q);
          void document.querySelector('.macro-reference-body').offsetHeight;
          search.push(performance.now() - t0);
        }
        await open(nFind, lFind);
        document.querySelector('.macro-textarea').focus();
        document.querySelector('.macro-textarea').dispatchEvent(new KeyboardEvent('keydown', { key: 'f', ctrlKey: true, bubbles: true }));
        const find = await shown('.macro-find-input');
        const matches = [];
        for (let i = 0; i < 3; i++) {
          setValue(find, '');
          await frame();
          const t0 = performance.now();
          setValue(find, 'a');
          await until(() => (document.querySelector('.macro-find-counter')?.textContent ?? '').endsWith('/ 10000') && document.querySelector('.macro-find-match'), 'the matches');
          matches.push(performance.now() - t0);
        }
        return { big, small, search, matches };`, lines);
      report('macro editor keystroke, 5,000-line macro', msFigures(result.big), '50 ms');
      report('macro editor keystroke, 500-line macro', msFigures(result.small), '16 ms');
      report('macro reference search keystroke (layout)', msFigures(result.search), '5 ms');
      report('macro editor, 10,000 find matches shown', msFigures(result.matches), '100 ms');
    } finally {
      await app.quit();
    }
  },

  // The tour planner opening with 200 stops (the first 200 of the filtered list).
  async tour(session) {
    await withBigList(session, async (driver) => {
      const times = await must(driver, `${HELPERS}
        const open = async () => {
          await click('[data-action="tools-menu"]');
          await frame();
          const t0 = performance.now();
          await click('[data-menu="tools"] [data-action="tour-planner"]');
          await shown('.tour-dialog');
          return t0;
        };
        await open();
        await click('[data-action="tour-load-filtered"]');
        await until(() => document.querySelectorAll('[data-stop]').length === 200, '200 stops');
        escape();
        await gone('.tour-dialog');
        const times = [];
        for (let i = 0; i < 5; i++) {
          const t0 = await open();
          await until(() => document.querySelectorAll('[data-stop]').length === 200, '200 stops');
          times.push(performance.now() - t0);
          escape();
          await gone('.tour-dialog');
        }
        return times;`);
      report('tour planner with 200 stops opens (100,000 caches loaded)', msFigures(times), '300 ms');
    });
  },

  // The statistics tab over 100,000 caches: the tools entry until its key figures show.
  async stats(session) {
    await withBigList(session, async (driver) => {
      const times = await must(driver, `${HELPERS}
        const times = [];
        for (let i = 0; i < 5; i++) {
          await click('[data-action="tools-menu"]');
          await frame();
          const t0 = performance.now();
          await click('[data-action="found-stats"]');
          await shown('[data-view="stats"] [data-kpi="found"] .stats-kpi-value');
          await new Promise((ok) => requestAnimationFrame(ok));
          times.push(performance.now() - t0);
          await click('.tab-btn[data-tab="caches"]');
          await shown('tbody tr[data-gc-code]');
        }
        return times;`);
      report('statistics tab, 100,000 caches, tools entry to the key figures', msFigures(times));
    });
  },
};

const wanted = process.argv.slice(2);
const session = await startSession();
try {
  for (const name of wanted.length ? wanted : Object.keys(sections)) {
    if (!sections[name]) throw new Error(`no section ${name}`);
    try {
      await sections[name](session);
    } catch (e) {
      // One section's failure leaves the others' figures.
      report(`${name}: not measured`, String(e.message).split('\n')[0]);
      process.exitCode = 1;
    }
  }
} finally {
  session.stop();
}
