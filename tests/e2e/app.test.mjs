// The real application under Xvfb: page hosting, the command bridge, events, and refusals of web views
// that are not app views.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import {
  dataDir,
  dragOnto,
  focusedDialog,
  invoke,
  mainWindowId,
  sleep,
  useDisplayAndDataFolder,
  waitFor,
  windowIds,
  xdotool,
} from './support.mjs';

const env = useDisplayAndDataFolder({ app: true });

test('the page is served by the trvn scheme with a strict content security policy', async () => {
  const url = await env.app.driver.getCurrentUrl();
  assert.match(url, /^trvn:\/\/localhost\/(index\.html)?$/);
  assert.equal(await env.app.driver.executeScript('return !!document.getElementById("root")'), true);
  // No eval under script-src 'self'.
  const evalBlocked = await env.app.driver.executeScript(
    'try { (0, eval)("1"); return false; } catch (e) { return e instanceof EvalError || /unsafe-eval|Content Security/i.test(String(e)); }',
  );
  assert.equal(evalBlocked, true);
  // An unknown path is answered with the index page.
  await env.app.driver.get('trvn://localhost/no/such/asset.js');
  assert.equal(await env.app.driver.executeScript('return document.contentType'), 'text/html');
  assert.equal(await env.app.driver.executeScript('return !!document.getElementById("root")'), true);
  await env.app.driver.get('trvn://localhost/index.html');
  await waitFor(() => env.app.driver.executeScript('return !!window.__TRVN__'), { what: 'the bridge' });
});

test('bridge calls reach the dispatcher and answer with the result or the error text', async () => {
  const unknown = await invoke(env.app.driver, 'no_such_command_here');
  assert.deepEqual(unknown, { err: 'command no_such_command_here not found' });
  const bad = await invoke(env.app.driver, 'e2e_emit_event', { event: 5 });
  assert.match(bad.err, /^invalid args `event` for command `e2e_emit_event`: /);
  const op = await invoke(env.app.driver, '__trvn:no_such_op');
  assert.ok(op.err);
});

// The envelope of a call as the platform answers it, before the bridge reads it.
const rawEnvelope = (driver, cmd, args) =>
  driver.executeAsyncScript(
    function (cmd, args) {
      const done = arguments[arguments.length - 1];
      window.__TRVN__.__envelope(cmd, args).then(
        (text) => {
          try {
            done(JSON.parse(text));
          } catch {
            done({ error: 'no envelope: ' + text });
          }
        },
        (e) => done({ error: String(e) }),
      );
    },
    cmd,
    args,
  );
const fetchStatus = (driver, id) =>
  driver.executeAsyncScript(function (id) {
    const done = arguments[arguments.length - 1];
    fetch('trvn://localhost/__answer/' + id, { cache: 'no-store' }).then(
      (r) => r.text().then((t) => done({ status: r.status, length: t.length, type: r.headers.get('Content-Type') })),
      (e) => done({ error: String(e) }),
    );
  }, id);

test('large answers reach the page whole and byte for byte through the fetched parts', async () => {
  // About 14 MB: several parts.
  const answer = await env.app.driver.executeAsyncScript(function () {
    const done = arguments[arguments.length - 1];
    Promise.all([
      window.__TRVN__.invoke('e2e_large_answer', { count: 400000 }),
      window.__TRVN__.invoke('e2e_command_text', { name: 'e2e_large_answer', args: { count: 400000 } }),
    ]).then(
      ([list, direct]) =>
        done({ length: list.length, last: list[list.length - 1], same: JSON.stringify(list) === direct.text, bytes: direct.text.length }),
      (e) => done({ error: String(e) }),
    );
  });
  assert.deepEqual(answer, { length: 400000, last: { i: 399999, name: 'Cache ä "399999"' }, same: true, bytes: answer.bytes });
  assert.ok(answer.bytes > 8 * 1024 * 1024, String(answer.bytes));
  // The first part's elements reach onFirstPart before the whole array: the array's first elements.
  const first = await env.app.driver.executeAsyncScript(function () {
    const done = arguments[arguments.length - 1];
    let part = null;
    window.__TRVN__
      .invoke('e2e_large_answer', { count: 400000 }, { onFirstPart: (elements) => (part = elements) })
      .then(
        (list) =>
          done({
            before: part !== null,
            length: part && part.length,
            same: !!part && JSON.stringify(part) === JSON.stringify(list.slice(0, part.length)),
          }),
        (e) => done({ error: String(e) }),
      );
  });
  assert.equal(first.error, undefined);
  assert.ok(first.before && first.same, JSON.stringify(first));
  assert.ok(first.length > 0 && first.length < 400000, String(first.length));
  // A large answer that is no array comes in parts too (the text of e2e_command_text is one long string).
  const text = await env.app.driver.executeAsyncScript(function () {
    const done = arguments[arguments.length - 1];
    window.__TRVN__.invoke('e2e_command_text', { name: 'e2e_large_answer', args: { count: 20000 } }).then(
      (r) => done(JSON.parse(r.text).length),
      (e) => done(String(e)),
    );
  });
  assert.equal(text, 20000);
  // A small answer still comes in the reply itself.
  assert.deepEqual(await rawEnvelope(env.app.driver, 'e2e_large_answer', { count: 2 }), {
    ok: [{ i: 0, name: 'Cache ä "0"' }, { i: 1, name: 'Cache ä "1"' }],
  });
  // Errors stay errors, with their text.
  assert.deepEqual(await invoke(env.app.driver, 'e2e_command_text', { name: 'no_such_command_here' }), {
    err: 'command no_such_command_here not found',
  });
});

// Calls `cmd` through the bridge and as plain JSON text at once; answers the envelope's transport (join,
// parts), the list's length, the text's size and whether the bridge's values and key orders equal JSON.parse
// of the text. The bridge's list stays in window.__e2eBridgeList for further checks.
function bridgeAndText(driver, cmd, args) {
  return driver.executeAsyncScript(
    function (cmd, args) {
      const done = arguments[arguments.length - 1];
      Promise.all([
        window.__TRVN__.invoke(cmd, args),
        window.__TRVN__.invoke('e2e_command_text', { name: cmd, args }),
        window.__TRVN__.__envelope(cmd, args),
      ]).then(
        ([list, direct, envelope]) => {
          const parsed = JSON.parse(direct.text);
          // Values equal as Object.is tells them (-0 too), keys in the same order.
          const sameValues = (a, b) => {
            if (!a || !b || typeof a !== 'object' || typeof b !== 'object') return Object.is(a, b);
            const ka = Object.keys(a);
            const kb = Object.keys(b);
            return Array.isArray(a) === Array.isArray(b) && ka.length === kb.length &&
              ka.every((k, i) => k === kb[i] && sameValues(a[k], b[k]));
          };
          const keys = (v) => (v && typeof v === 'object' ? [Object.keys(v), ...Object.values(v).map(keys)] : []);
          window.__e2eBridgeList = list;
          done({
            join: JSON.parse(envelope).join,
            parts: JSON.parse(envelope).fetch?.length,
            length: list.length,
            bytes: direct.text.length,
            same: sameValues(list, parsed),
            sameKeys: JSON.stringify(keys(list)) === JSON.stringify(keys(parsed)),
          });
        },
        (e) => done({ error: String(e) }),
      );
    },
    cmd,
    args,
  );
}

test('a large answer in parts reads as the same values JSON.parse gives of its text', async () => {
  // Records of several key lists, nested and empty values, escapes, a "__proto__" key and a key twice, a
  // lone surrogate.
  const answer = await bridgeAndText(env.app.driver, 'e2e_large_answer', { count: 200000, varied: true });
  const picked = await env.app.driver.executeScript(() => {
    const list = window.__e2eBridgeList;
    return {
      first: list[0],
      negativeZero: Object.is(list[0].zero, -0),
      proto: Object.getPrototypeOf(list[2]) === Object.prototype && Object.hasOwn(list[2], '__proto__'),
      second: list[1],
      third: JSON.stringify(list[2]),
      fourth: list[3],
      lone: list[100000].lone === '\ud800 \udc00',
    };
  });
  assert.equal(answer.error, undefined);
  assert.equal(answer.join, 'list');
  assert.ok(answer.parts > 1, String(answer.parts));
  assert.equal(answer.length, 200000);
  assert.ok(answer.same && answer.sameKeys);
  assert.deepEqual(picked.first, {
    i: 0,
    lat: -0.00125,
    big: 12345678901234567000,
    zero: 0,
    note: null,
    name: 'Mühle "0" ä\u{1F332} \u{1F332}\\/',
    logs: [{ d: '2024-01-01', t: 'Found it' }, {}],
    e: [],
  });
  assert.ok(picked.negativeZero);
  assert.ok(picked.proto);
  assert.equal(picked.third, '{"__proto__":{"polluted":2},"i":"twice"}');
  assert.deepEqual(picked.fourth, { i: 3 });
  assert.deepEqual(picked.second, {
    name: 'b1',
    i: 1,
    logs: [],
    flags: [true, false, null, [[]]],
    empty: '',
    marks: '\ufeff\u0000\n\t"',
    n: [0, -1, 2147483648, 1.5, 1e300],
  });
  assert.ok(picked.lone);
});

test('a fetched part is served once, by its unguessable id, to the view that asked only', async () => {
  const envelope = await rawEnvelope(env.app.driver, 'e2e_large_answer', { count: 400000 });
  assert.equal(envelope.join, 'list');
  assert.ok(Array.isArray(envelope.fetch) && envelope.fetch.length > 1, JSON.stringify(envelope));
  for (const id of envelope.fetch) assert.match(id, /^[0-9a-f]{32}$/);
  const [first, second] = envelope.fetch;
  assert.equal((await fetchStatus(env.app.driver, first)).status, 200);
  const again = await fetchStatus(env.app.driver, first);
  assert.ok(again.error || again.status !== 200, JSON.stringify(again));
  const guessed = await fetchStatus(env.app.driver, '0'.repeat(32));
  assert.ok(guessed.error || guessed.status !== 200, JSON.stringify(guessed));
  // Views that are no app views cannot fetch it; it stays there for the page.
  const probed = await invoke(env.app.driver, 'e2e_probe_foreign_views', { answerId: second });
  assert.ok(probed.ok, JSON.stringify(probed));
  for (const view of [probed.ok.ownContext, probed.ok.appContext]) {
    assert.ok(view.script.answerError || view.script.answerStatus !== 200, JSON.stringify(view));
  }
  const mine = await fetchStatus(env.app.driver, second);
  assert.equal(mine.status, 200);
  assert.equal(mine.type, 'application/json; charset=utf-8');
  assert.ok(mine.length > 1000000);
});

test('log_frontend_error through the bridge writes the line to error.log', async (t) => {
  const answer = await invoke(env.app.driver, 'log_frontend_error', {
    source: 'window.error',
    message: 'e2e boom',
    details: 'Location: x.js:1:2',
  });
  if (answer.err === 'command log_frontend_error not found') {
    t.skip('the error log commands are not built in yet');
    return;
  }
  assert.deepEqual(answer, { ok: null });
  const log = path.join(dataDir(env.xdg), 'error.log');
  const text = await waitFor(() => fs.existsSync(log) && fs.readFileSync(log, 'utf8').includes('e2e boom') && fs.readFileSync(log, 'utf8'), { what: 'error.log' });
  assert.match(text, /\[ERROR\] \[v0\.4\.20-alpha \| linux\] \[window\.error\] e2e boom\n  Location: x\.js:1:2/);
});

test('an event sent by the back end reaches the page listener', async () => {
  await env.app.driver.executeScript(function () {
    window.__e2eEvents = [];
    window.__TRVN__.listen('e2e-ping', (p) => window.__e2eEvents.push(p));
    window.__TRVN__.ready();
  });
  const sent = await invoke(env.app.driver, 'e2e_emit_event', { target: 'main', event: 'e2e-ping', payload: { n: 1, s: 'ä"\u2028' } });
  assert.deepEqual(sent, { ok: null });
  await invoke(env.app.driver, 'e2e_emit_event', { target: 'detached-map', event: 'e2e-ping', payload: 2 });
  await invoke(env.app.driver, 'e2e_emit_event', { event: 'e2e-ping', payload: 3 });
  const events = await waitFor(async () => {
    const got = await env.app.driver.executeScript('return window.__e2eEvents');
    return got.length >= 2 && got;
  }, { what: 'the events' });
  assert.deepEqual(events, [{ n: 1, s: 'ä"\u2028' }, 3]);
  // emitTo between app views: to itself here.
  await env.app.driver.executeAsyncScript(function () {
    const done = arguments[arguments.length - 1];
    window.__TRVN__.emitTo('main', 'e2e-ping', 'self').then(done, done);
  });
  await waitFor(async () => (await env.app.driver.executeScript('return window.__e2eEvents')).length === 3, { what: 'emitTo' });
  const badName = await env.app.driver.executeAsyncScript(function () {
    const done = arguments[arguments.length - 1];
    window.__TRVN__.emitTo('main', 'bad name!', 1).then(() => done('resolved'), (e) => done(String(e)));
  });
  assert.match(badName, /invalid event name/);
});

test('events sent before the page is ready are queued until it calls ready()', async () => {
  await env.app.driver.navigate().refresh();
  await waitFor(() => env.app.driver.executeScript('return !!window.__TRVN__'), { what: 'the reloaded bridge' });
  await env.app.driver.executeScript(function () {
    window.__e2eEvents = [];
    window.__TRVN__.listen('e2e-queued', (p) => window.__e2eEvents.push(p));
  });
  await invoke(env.app.driver, 'e2e_emit_event', { target: 'main', event: 'e2e-queued', payload: 'early' });
  const before = await env.app.driver.executeScript('return window.__e2eEvents.length');
  await env.app.driver.executeScript('window.__TRVN__.ready()');
  const events = await waitFor(async () => {
    const got = await env.app.driver.executeScript('return window.__e2eEvents');
    return got.length > 0 && got;
  }, { what: 'the queued event' });
  // Held back until ready() unless the page had said ready itself already; delivered once either way.
  assert.ok(before === 0 || before === 1);
  // An event sent now comes after any second delivery of the early one.
  await invoke(env.app.driver, 'e2e_emit_event', { target: 'main', event: 'e2e-queued', payload: 'late' });
  await waitFor(async () => (await env.app.driver.executeScript('return window.__e2eEvents')).includes('late'), {
    what: 'the later event',
  });
  assert.deepEqual(await env.app.driver.executeScript('return window.__e2eEvents'), ['early', 'late']);
  assert.deepEqual(events, ['early']);
});

test('web views that are not app views reach neither the bridge nor the scheme', async () => {
  const answer = await invoke(env.app.driver, 'e2e_probe_foreign_views');
  assert.ok(answer.ok, JSON.stringify(answer));
  const { ownContext, appContext } = answer.ok;
  assert.equal(ownContext.script.hasBridge, false);
  assert.equal(ownContext.script.hasApi, false);
  assert.ok(ownContext.script.fetchError, JSON.stringify(ownContext));
  assert.equal(appContext.loadFailed, true, JSON.stringify(appContext));
  assert.match(appContext.loadError, /application's own windows/);
  assert.equal(appContext.script.hasBridge, false);
  assert.equal(appContext.script.hasApi, false);
});

test('the opener refuses addresses other than http, https, mailto and tel', async () => {
  const refused = await env.app.driver.executeAsyncScript(function () {
    const done = arguments[arguments.length - 1];
    window.__TRVN__.openUrl('javascript:alert(1)').then(() => done('opened'), (e) => done(String(e)));
  });
  assert.equal(refused, 'Adresse wird nicht geöffnet: javascript:alert(1)');
});

test('link clicks with target _blank or Ctrl are taken from the page; plain ones are not', async () => {
  const result = await env.app.driver.executeScript(function () {
    const make = (attrs) => {
      const a = document.createElement('a');
      Object.assign(a, attrs);
      a.textContent = 'link';
      document.body.appendChild(a);
      return a;
    };
    const seen = [];
    const spy = (e) => seen.push(e.defaultPrevented);
    window.addEventListener('click', spy);
    make({ href: 'tel:+4912345', target: '_blank' }).click();
    make({ href: 'tel:+4912345' }).dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, ctrlKey: true }));
    make({ href: 'tel:+4912345' }).dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, altKey: true, ctrlKey: true }));
    const inner = make({ href: 'trvn://localhost/index.html#x', target: '_blank' });
    inner.click();
    const handled = make({ href: 'tel:+4912345', target: '_blank' });
    handled.addEventListener('click', (e) => e.preventDefault());
    handled.click();
    window.removeEventListener('click', spy);
    document.querySelectorAll('a').forEach((a) => a.remove());
    return { seen, url: location.href };
  });
  // _blank taken, Ctrl taken, Alt not, a non-web scheme not, already handled stays handled by the page.
  assert.deepEqual(result.seen, [true, true, false, false, true]);
  assert.match(result.url, /^trvn:\/\/localhost\//);
});

test('window.confirm is a native OK/Cancel box answered asynchronously; Return cancels', async () => {
  await env.app.driver.executeScript(function () {
    window.__confirmAnswer = 'pending';
    const answer = window.confirm('Wirklich löschen?');
    window.__confirmIsPromise = answer instanceof Promise;
    answer.then((v) => (window.__confirmAnswer = v));
  });
  assert.equal(await env.app.driver.executeScript('return window.__confirmIsPromise'), true);
  await focusedDialog(env.display);
  xdotool(env.display, 'key', 'Return');
  const answer = await waitFor(async () => {
    const v = await env.app.driver.executeScript('return window.__confirmAnswer');
    return v !== 'pending' && { v };
  }, { what: 'the answer of the box' });
  assert.equal(answer.v, false);
});

test('the native open dialog answers the chosen file, or null when cancelled', async () => {
  const file = path.join(env.xdg, 'pick me.gpx');
  fs.writeFileSync(file, '<gpx/>');
  const start = (opts) =>
    env.app.driver.executeScript(function (opts) {
      window.__dialog = 'pending';
      window.__TRVN__.openDialog(opts).then((v) => (window.__dialog = v), (e) => (window.__dialog = 'error: ' + e));
    }, opts);
  const answer = () =>
    waitFor(async () => {
      const v = await env.app.driver.executeScript('return window.__dialog');
      return v !== 'pending' && { v };
    }, { what: 'the dialog answer' });

  // The dialog's buttons speak the interface language.
  const buttons = async (title) => {
    const [texts = []] = (await invoke(env.app.driver, 'e2e_window_texts', { title })).ok;
    return ['Abbrechen', 'Öffnen', 'Cancel', 'Open'].filter((label) => texts.includes(label));
  };
  await start({ title: 'GPX öffnen', filters: [{ name: 'GPX', extensions: ['gpx'] }] });
  await focusedDialog(env.display, 'GPX öffnen');
  assert.deepEqual(await buttons('GPX öffnen'), ['Abbrechen', 'Öffnen']);
  xdotool(env.display, 'key', 'Escape');
  assert.deepEqual(await answer(), { v: null });
  const settings = (await invoke(env.app.driver, 'get_app_settings')).ok;
  await invoke(env.app.driver, 'save_app_settings', { settings: { ...settings, language: 'en' } });
  try {
    await start({ title: 'Open GPX' });
    await focusedDialog(env.display, 'Open GPX');
    assert.deepEqual(await buttons('Open GPX'), ['Cancel', 'Open']);
    xdotool(env.display, 'key', 'Escape');
    assert.deepEqual(await answer(), { v: null });
  } finally {
    await invoke(env.app.driver, 'save_app_settings', { settings });
  }

  await start({ defaultPath: env.xdg });
  await focusedDialog(env.display);
  xdotool(env.display, 'key', 'ctrl+l');
  await sleep(200);
  xdotool(env.display, 'type', '--delay', '5', file);
  await sleep(200);
  xdotool(env.display, 'key', 'Return');
  assert.deepEqual(await answer(), { v: file });
});

test('a file dragged onto the window reaches the page as paths', async () => {
  const file = path.join(env.xdg, 'dropped file.gpx');
  fs.writeFileSync(file, '<gpx/>');
  await env.app.driver.executeScript(function () {
    window.__drags = [];
    for (const name of ['trvn://drag-enter', 'trvn://drag-over', 'trvn://drag-leave', 'trvn://drag-drop'])
      window.__TRVN__.listen(name, (p) => window.__drags.push([name, p.paths]));
    window.__TRVN__.ready();
  });
  assert.deepEqual(await invoke(env.app.driver, 'e2e_open_drag_source', { path: file }), { ok: null });
  const source = await waitFor(() => windowIds(env.display, '^e2e drag source$')[0], { what: 'the drag source' });
  const main = mainWindowId(env.display);
  await dragOnto(env.display, source, main, async () =>
    (await env.app.driver.executeScript('return window.__drags')).some(([name]) => name === 'trvn://drag-over'),
  );
  const drags = await waitFor(async () => {
    const got = await env.app.driver.executeScript('return window.__drags');
    return got.some(([name]) => name === 'trvn://drag-drop') && got;
  }, { what: 'the drop' });
  assert.equal(drags[0][0], 'trvn://drag-enter');
  assert.deepEqual(drags.at(-1), ['trvn://drag-drop', [file]]);
  assert.ok(drags.slice(0, -1).every(([, paths]) => paths.length === 0));
  assert.match(await env.app.driver.getCurrentUrl(), /^trvn:\/\/localhost\//);
});

test("a database's cache list reads through the bridge as JSON.parse gives of its text", async () => {
  // An empty list: one part of no records.
  assert.ok((await invoke(env.app.driver, 'create_database', { name: 'Leer' })).ok);
  const empty = await bridgeAndText(env.app.driver, 'get_caches', {});
  assert.deepEqual(empty, { join: 'list', parts: 1, length: 0, bytes: 2, same: true, sameKeys: true });
  // Caches of the fixture files (names, hints and logs with non-ASCII text, attributes, nulls), one made
  // here with numbers beyond int32, -0 and fractions, and enough bare ones to make the list come in parts.
  const fixtures = path.resolve(import.meta.dirname, '../fixtures/gpx');
  assert.ok((await invoke(env.app.driver, 'create_database', { name: 'Spalten' })).ok);
  const gpx = ['GC7FA4.gpx', 'GCGCA8.gpx', 'GCGCA8_nasty.gpx'].map((name) => path.join(fixtures, name));
  const imported = await invoke(env.app.driver, 'import_gpx_files', { paths: gpx });
  assert.ok(imported.ok, JSON.stringify(imported));
  const made = await invoke(env.app.driver, 'create_cache', {
    data: {
      gcCode: 'GCZAHL', name: 'Zahlen „Ü“ 🌲', cacheType: 'Traditional Cache', container: 'Micro', difficulty: 1.5,
      terrain: 4.5, favoritePoints: 2 ** 40, lat: -0, lon: -179.123456789012, elevation: -0.25, available: true,
      archived: false, found: false, attributes: [{ attributeId: 42, inc: true, name: 'a' }, { attributeId: 7, inc: false, name: 'b' }],
    },
  });
  assert.ok(made.ok, JSON.stringify(made));
  const codes = Array.from({ length: 600 }, (_, i) => `GC${(i + 46656).toString(36).toUpperCase()}`);
  assert.ok((await invoke(env.app.driver, 'import_gc_codes', { gcCodes: codes, userData1: 'Zwölf 🌲' })).ok);
  const answer = await bridgeAndText(env.app.driver, 'get_caches', {});
  const picked = await env.app.driver.executeScript(() => {
    const list = window.__e2eBridgeList;
    const made = list.find((c) => c.gcCode === 'GCZAHL');
    return {
      withLogs: list.filter((c) => c.recentLogs.length > 0).length,
      withAttributes: list.filter((c) => c.attributes.length > 0).length,
      favoritePoints: made.favoritePoints,
      elevation: made.elevation,
    };
  });
  assert.equal(answer.error, undefined);
  assert.equal(answer.join, 'list');
  assert.ok(answer.parts > 1, String(answer.parts));
  assert.ok(answer.bytes > 256 * 1024, String(answer.bytes));
  assert.ok(answer.length >= 603 && picked.withLogs > 0 && picked.withAttributes > 1, JSON.stringify({ answer, picked }));
  assert.deepEqual([picked.favoritePoints, picked.elevation], [2 ** 40, -0.25]);
  assert.ok(answer.same && answer.sameKeys);
});
