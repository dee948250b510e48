// Shared helpers of the end-to-end tests: a private X display with a window manager, the real
// trevanto-test binary started by WebKitWebDriver with its own data folder, and small waits.
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { after, before } from 'node:test';
import { Builder } from 'selenium-webdriver';

export const binary = process.env.TREVANTO_TEST_BIN;
export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// How long a wait for a state may take before the test counts it as hung: a busy machine is slow.
export const WAIT_LIMIT = 60000;

export async function waitFor(check, { timeout = WAIT_LIMIT, interval = 25, what = 'condition' } = {}) {
  const end = Date.now() + timeout;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(interval);
  }
}

// The scripts of the tests never run into a navigation. `pageScript` runs one in the main window's current
// document (selenium's executeScript, or executeAsyncScript with `async`), or with `tab` in that browser tab's
// page (e2e_tab_eval, a function body that may await, no `args`). It runs the script only in a loaded document
// (readyState "complete"; with `url`, at that address: a string is the whole address, a RegExp matches it), and
// runs it again when it failed only because its document was unloaded. With `navigates: true` the script
// leaves its document (location.reload(), a click on a link): it runs once, and the call ends when the next
// document is loaded (at `url`, when given); `navigates` may also be an async function that makes the
// document go (a command), called once the script has run. startApp's driver sends every executeScript and
// executeAsyncScript through it.
const NOT_READY = '__e2e_not_ready__';
const rawScripts = new WeakMap();

function unloadedError(err) {
  const text = `${err?.name ?? ''} ${err?.message ?? err}`;
  return /NoSuchFrame|no such frame|unload|navigat|context (was )?destroyed|frame was detached/i.test(text);
}

// A tab script whose document went away before it answered is never answered: e2e_tab_eval gives up.
const lostTabScript = (err) => /tab script timed out/.test(String(err?.message ?? err));

// The script's body behind a check of its document; the check's parameters are the script's first argument.
function guardedBody(script, async) {
  const body = typeof script === 'function' ? `return (${script}).apply(null, arguments);` : String(script);
  const notReady = async ? `rest[rest.length - 1](${JSON.stringify(NOT_READY)}); return;` : `return ${JSON.stringify(NOT_READY)};`;
  return `var guard = arguments[0], rest = Array.prototype.slice.call(arguments, 1);
if (document.readyState !== 'complete' || window.__e2eLeaving ||
    (guard.url !== null && !(guard.re ? new RegExp(guard.url, guard.flags).test(location.href) : location.href === guard.url))) {
  ${notReady}
}
if (guard.leaving) window.__e2eLeaving = true;
return (function () {
${body}
}).apply(this, rest);`;
}

function tabBody(body, guard) {
  return `const guard = ${JSON.stringify(guard)};
if (document.readyState !== 'complete' || window.__e2eLeaving ||
    (guard.url !== null && !(guard.re ? new RegExp(guard.url, guard.flags).test(location.href) : location.href === guard.url)))
  return ${JSON.stringify(NOT_READY)};
if (guard.leaving) window.__e2eLeaving = true;
${body}`;
}

export async function pageScript(driver, script, options = {}) {
  const { args = [], async = false, tab = null, url = null, navigates = false, timeout = 60000 } = options;
  const raw = rawScripts.get(driver) ?? {
    sync: driver.executeScript.bind(driver),
    async: driver.executeAsyncScript.bind(driver),
  };
  // The script that leaves a document runs in whichever is loaded; `url` is the address of the next one.
  const guard = (leaving) => {
    const at = navigates && leaving ? null : url;
    return {
      url: at === null ? null : at instanceof RegExp ? at.source : String(at),
      re: at instanceof RegExp,
      flags: at instanceof RegExp ? at.flags : '',
      leaving,
    };
  };
  const once = async (body, leaving) => {
    if (tab !== null) {
      if (args.length) throw new Error('pageScript: a tab script takes no args');
      const answer = await raw.async(INVOKE_SCRIPT, 'e2e_tab_eval', { label: tab, script: tabBody(body, guard(leaving)) });
      if ('err' in answer) throw new Error(answer.err);
      return answer.ok;
    }
    return (async ? raw.async : raw.sync)(guardedBody(body, async), guard(leaving), ...args);
  };
  const end = Date.now() + timeout;
  let last = 'the document was not loaded';
  // `idempotent`: a script that may run twice, run again when its answer was lost to a navigation.
  const run = async (body, leaving, idempotent = false) => {
    for (;;) {
      try {
        const value = await once(body, leaving);
        if (value !== NOT_READY) return value;
      } catch (err) {
        if (!unloadedError(err) && !(idempotent && tab !== null && lostTabScript(err))) throw err;
        last = String(err?.message ?? err);
      }
      if (Date.now() > end) throw new Error(`pageScript: timed out waiting for a loaded document${url ? ` at ${url}` : ''} (${last})`);
      await sleep(25);
    }
  };
  if (!navigates) return run(script, false);
  let value;
  if (typeof navigates === 'function') {
    value = await run(script, true);
    await navigates();
  } else {
    for (;;) {
      try {
        value = await once(script, true);
        if (value !== NOT_READY) break;
      } catch (err) {
        // The document unloaded under the script: the navigation it started.
        if (!unloadedError(err) && !(tab !== null && lostTabScript(err))) throw err;
        break;
      }
      if (Date.now() > end) throw new Error('pageScript: timed out waiting for a loaded document to leave');
      await sleep(25);
    }
  }
  await run('return true;', false, true);
  return value;
}

// The first element `locator` finds, once there is one: the page renders what a click opens a moment later.
export function shown(driver, locator, { timeout = WAIT_LIMIT } = {}) {
  return waitFor(async () => (await driver.findElements(locator))[0], { timeout, what: String(locator) });
}

// A free port on the loopback: nothing listens there until a server takes it.
export function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// Xvfb on a free display number, with openbox. Openbox now and then fails to open a display that has just
// come up (several starting side by side): it is started again until it runs the display.
export async function startDisplay() {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', process.env.TREVANTO_E2E_SCREEN ?? '1600x1000x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  let xvfbEnded = null;
  xvfb.once('exit', (code) => (xvfbEnded = code));
  const number = await new Promise((resolve, reject) => {
    let text = '';
    xvfb.stdio[3].on('data', (d) => {
      text += d;
      if (text.includes('\n')) resolve(text.trim());
    });
    xvfb.once('exit', (code) => reject(new Error(`Xvfb ended with ${code}`)));
  });
  const display = `:${number}`;
  const env = { ...process.env, DISPLAY: display };
  // The window manager is up once it names its check window on the root window.
  const managed = () => {
    try {
      const out = execFileSync('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], { env, stdio: ['ignore', 'pipe', 'ignore'] });
      return /window id # 0x[0-9a-f]+/i.test(out.toString());
    } catch {
      return false;
    }
  };
  let wm = null;
  let starts = 0;
  try {
    await waitFor(
      () => {
        if (xvfbEnded !== null) throw new Error(`Xvfb on ${display} ended with ${xvfbEnded}`);
        if (wm === null || wm.exitCode !== null || wm.signalCode !== null) {
          if (++starts > 10) throw new Error(`openbox did not stay up on ${display}`);
          wm = spawn('openbox', [], { env, stdio: 'ignore' });
          return false;
        }
        return managed();
      },
      { timeout: 60000, interval: 50, what: `the window manager on ${display}` },
    );
  } catch (err) {
    wm?.kill();
    xvfb.kill();
    throw err;
  }
  return {
    display,
    stop() {
      wm.kill();
      xvfb.kill();
    },
  };
}

export function tempDataHome() {
  return fs.mkdtempSync(path.join(os.tmpdir(), 'trevanto-e2e-'));
}

export function dataDir(xdg) {
  return path.join(xdg, 'com.trevanto.app');
}

// Starts trevanto-test through WebKitWebDriver; resolves once the page's bridge is there. `extraEnv` adds
// variables to the application's environment.
export async function startApp(display, xdg, extraEnv = {}) {
  const port = await freePort();
  const env = { ...process.env, DISPLAY: display, XDG_DATA_HOME: xdg, ...extraEnv };
  delete env.WAYLAND_DISPLAY;
  // Without a session bus GLib would start one through dbus-launch on the test display, which now and then
  // never answers on a busy machine and holds the application at its start: no bus, no wait.
  env.DBUS_SESSION_BUS_ADDRESS ??= 'unix:path=/nonexistent/trevanto-e2e-bus';
  // The application's output goes to a log beside its data folder, for failures.
  const log = fs.openSync(path.join(xdg, 'app-output.log'), 'a');
  const driverProcess = spawn('WebKitWebDriver', [`--port=${port}`], { env, stdio: ['ignore', log, log] });
  fs.closeSync(log);
  await waitFor(
    () =>
      new Promise((resolve) => {
        const socket = net.connect(port, '127.0.0.1', () => {
          socket.end();
          resolve(true);
        });
        socket.on('error', () => resolve(false));
      }),
    { what: 'WebKitWebDriver' },
  );
  const driver = await new Builder()
    .usingServer(`http://127.0.0.1:${port}`)
    .withCapabilities({ browserName: 'trevanto-test', 'webkitgtk:browserOptions': { binary, args: [] } })
    .build();
  rawScripts.set(driver, { sync: driver.executeScript.bind(driver), async: driver.executeAsyncScript.bind(driver) });
  driver.executeScript = (script, ...args) => pageScript(driver, script, { args });
  driver.executeAsyncScript = (script, ...args) => pageScript(driver, script, { args, async: true });
  await waitFor(() => driver.executeScript('return !!window.__TRVN__'), { what: 'the bridge' });
  return {
    driver,
    driverPid: driverProcess.pid,
    async quit() {
      const processes = descendants(driverProcess.pid);
      try {
        await driver.quit();
      } catch {
        // the application may be gone already
      }
      driverProcess.kill();
      // The application and its web processes still write into the data folder until they have ended.
      try {
        await waitFor(() => processes.every((pid) => !alive(pid)), { timeout: 30000, what: 'the application to end' });
      } catch {
        for (const pid of processes) if (alive(pid)) process.kill(pid, 'SIGKILL');
      }
    },
  };
}

// The processes below `pid` (read from every process's parent in /proc, so children of any thread count).
export function descendants(pid) {
  const parents = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      parents.set(Number(entry), parent);
    } catch {
      // ended meanwhile
    }
  }
  const below = (p) => [...parents].filter(([, parent]) => parent === p).flatMap(([child]) => [child, ...below(child)]);
  return below(pid);
}

function alive(pid) {
  try {
    // A zombie has ended: only its entry in the process table is left.
    return !/^\d+ \(.*\) Z/.test(fs.readFileSync(`/proc/${pid}/stat`, 'utf8'));
  } catch {
    return false;
  }
}

// The application started on a database that an earlier run of it made. The first run creates the database
// `name` (it becomes the active one), imports the GPX files `gpx` into it (the command answers once the
// import has ended; every file must be read without a warning), runs `prepare(driver, database)` for more
// set-up and quits. The second run, on the same data folder, is waited for until its table shows exactly
// `rows` rows, or with `row` the row of that GC code, or with neither until its top bar names the database.
// `at` holds the display and the data folder (useDisplayAndDataFolder's object will do); `appEnv` goes to
// both runs. Resolves with the second run's app, whose `database` is create_database's answer. A step that
// fails quits the app and names the step.
export async function startWithDatabase(at, { name, gpx = [], prepare = null, appEnv = {}, rows = null, row = null }) {
  const step = async (what, body) => {
    try {
      return await body();
    } catch (err) {
      throw new Error(`database "${name}", ${what}: ${err?.message ?? err}`, { cause: err });
    }
  };
  const answer = async (driver, cmd, args) => {
    const reply = await invoke(driver, cmd, args);
    if (!reply?.ok) throw new Error(`${cmd} answered ${JSON.stringify(reply)}`);
    return reply.ok;
  };
  let app = await step('the first start', () => startApp(at.display, at.xdg, appEnv));
  let database;
  try {
    database = await step('its creation', () => answer(app.driver, 'create_database', { name }));
    if (gpx.length > 0)
      await step(`the import of ${gpx.map((f) => path.basename(f)).join(', ')}`, async () => {
        // A file that cannot be read is a warning of a summary that is otherwise fine.
        const summary = await answer(app.driver, 'import_gpx_files', { paths: gpx });
        if (summary.filesProcessed !== gpx.length || summary.warnings.length > 0)
          throw new Error(`import_gpx_files read ${summary.filesProcessed} of ${gpx.length} files: ${summary.warnings.join('; ')}`);
      });
    if (prepare) await step('the first run’s set-up', () => prepare(app.driver, database));
  } finally {
    await app.quit();
  }
  app = await step('the start after the restart', () => startApp(at.display, at.xdg, appEnv));
  // The state the second run is waited for: what it is, how the page shows it, when it is reached.
  const page = (body) => () => app.driver.executeScript(body);
  const [what, read, reached] =
    rows !== null
      ? [`${rows} rows in the table`, page('return document.querySelectorAll("tbody tr[data-gc-code]").length'), (n) => n === rows]
      : row !== null
        ? [`the row of ${row} in the table`, page(`return !!document.querySelector('tbody tr[data-gc-code="${row}"]')`), (here) => here]
        : ['its name in the top bar', page('return document.querySelector(".db-switcher-name")?.textContent ?? null'), (text) => text === name];
  let seen;
  try {
    await step('after the restart', () =>
      waitFor(async () => reached((seen = await read())), { what }).catch((err) => {
        throw new Error(`${err.message} (the page showed ${JSON.stringify(seen)})`);
      }),
    );
  } catch (err) {
    await app.quit();
    throw err;
  }
  app.database = database;
  return app;
}

const INVOKE_SCRIPT = function (cmd, args) {
  const done = arguments[arguments.length - 1];
  window.__TRVN__.invoke(cmd, args).then(
    (ok) => done({ ok: ok === undefined ? null : ok }),
    (err) => done({ err: String(err) }),
  );
};

// Calls a command through the page's bridge; resolves with {ok} or {err}.
export function invoke(driver, cmd, args = {}) {
  return driver.executeAsyncScript(INVOKE_SCRIPT, cmd, args);
}

// Waits until the bridge of the view `label` is at rest: no call of its page unanswered but the one asking,
// before and after a round trip of a call from the main page. A call the page makes in answer to an earlier
// answer (a dialog's, say) has been made and answered by then.
export async function bridgeAtRest(driver, label = 'main') {
  const pending = async () => (await invoke(driver, 'e2e_pending_replies', { label })).ok;
  await waitFor(async () => (await pending()) === 1 && (await invoke(driver, 'e2e_echo_arguments', {})) && (await pending()) === 1, {
    what: `the bridge of ${label} at rest`,
  });
}

// Drags with the pointer, button 1 held, from (`x`, `y`) in the window `from` onto the window `onto` and
// drops there once `over()` says the drop target has seen the drag (the pointer is moved over it until then).
export async function dragOnto(display, from, onto, over, { x = 80, y = 60 } = {}) {
  xdotool(display, 'mousemove', '--window', from, String(x), String(y));
  xdotool(display, 'mousedown', '1');
  let step = 0;
  await waitFor(
    async () => {
      step += 1;
      xdotool(display, 'mousemove', '--window', onto, String(500 + (step % 2) * 20), String(400 + (step % 2) * 10));
      return over();
    },
    { timeout: 30000, interval: 50, what: 'the drag over the window' },
  );
  xdotool(display, 'mouseup', '1');
}

const MAIN_TITLE = '^Trevanto 0\\.4\\.20-alpha$';

export function mainWindowId(display) {
  const out = execFileSync('xdotool', ['search', '--onlyvisible', '--name', MAIN_TITLE], {
    env: { ...process.env, DISPLAY: display },
  }).toString();
  return out.trim().split('\n')[0];
}

export function xdotool(display, ...args) {
  execFileSync('xdotool', args, { env: { ...process.env, DISPLAY: display } });
}

// The ids of the visible windows whose title matches the regular expression `name`.
export function windowIds(display, name) {
  try {
    const out = execFileSync('xdotool', ['search', '--onlyvisible', '--name', name], {
      env: { ...process.env, DISPLAY: display },
    });
    return out.toString().trim().split('\n').filter(Boolean);
  } catch {
    return []; // xdotool ends with 1 when no window matches
  }
}

// The id of the window that has the input focus once it is a visible window titled `title` (the whole
// title), or without a title any window but the main one: a native dialog takes keys only then.
export function focusedDialog(display, title = null, { timeout = WAIT_LIMIT } = {}) {
  const env = { ...process.env, DISPLAY: display };
  const windows = (name) => windowIds(display, name);
  return waitFor(
    () => {
      let active;
      try {
        active = execFileSync('xdotool', ['getactivewindow'], { env }).toString().trim();
      } catch {
        return null;
      }
      if (title !== null) return windows(`^${title}$`).includes(active) ? active : null;
      return active && !windows(MAIN_TITLE).includes(active) ? active : null;
    },
    { timeout, what: title === null ? 'a dialog with the focus' : `the dialog "${title}" with the focus` },
  );
}

export function readConfig(xdg) {
  try {
    return JSON.parse(fs.readFileSync(path.join(dataDir(xdg), 'config.json'), 'utf8'));
  } catch {
    return null;
  }
}

// Records every replacement of config.json (a new inode or a new change time) with its time.
export function watchConfig(xdg) {
  const file = path.join(dataDir(xdg), 'config.json');
  const writes = [];
  let last = null;
  const stamp = () => {
    try {
      const st = fs.statSync(file, { bigint: true });
      return `${st.ino}:${st.ctimeNs}`;
    } catch {
      return null;
    }
  };
  last = stamp();
  const timer = setInterval(() => {
    const now = stamp();
    if (now !== null && now !== last) {
      writes.push({ at: Date.now(), config: readConfig(xdg) });
      last = now;
    }
  }, 5);
  // A watch a failed test never stopped must not keep the test process alive.
  timer.unref();
  return {
    writes,
    stop() {
      clearInterval(timer);
    },
  };
}

// The scaffold of a test file: registers `before` and `after` hooks that start a private display and make a
// fresh data folder (with `site`, a starter of a fixture server that resolves with `{ env, stop }`, such as
// the fixture site's, also start it; with `app: true`, start the application once for the whole file with
// the server's `env`; with `app` startWithDatabase's options, start it on that database, the server's `env`
// as `appEnv` unless they name one; then `prepare(env)`, the file's own set-up), then quit the application,
// stop the server and the display and remove the folder (kept when TREVANTO_E2E_KEEP is set, or with
// `keepable: false` never kept). The returned object's fields are set once `before` has run. (A file's own
// set-up goes into `prepare`, not into a `before` of its own: this Node runs a file's top-level `before`
// hooks side by side.)
export function useDisplayAndDataFolder({ app = false, keepable = true, site = null, prepare = null } = {}) {
  const env = { display: null, xdg: null, app: null, site: null };
  let screen = null;
  before(async () => {
    screen = await startDisplay();
    env.display = screen.display;
    env.xdg = tempDataHome();
    if (site) env.site = await site();
    if (app === true) env.app = await startApp(env.display, env.xdg, env.site?.env);
    else if (app) env.app = await startWithDatabase(env, { appEnv: env.site?.env, ...app });
    if (prepare) await prepare(env);
  });
  after(async () => {
    await env.app?.quit();
    await env.site?.stop();
    screen?.stop();
    if (!env.xdg) return;
    if (keepable && process.env.TREVANTO_E2E_KEEP) console.log('kept', env.xdg);
    else fs.rmSync(env.xdg, { recursive: true, force: true });
  });
  return env;
}

// Collects the page's events of the given names in `window.__e2eEvents` ({ name, payload, at }).
export function collectEvents(driver, names) {
  return driver.executeScript((list) => {
    window.__e2eEvents = [];
    for (const name of list)
      window.__TRVN__.listen(name, (payload) => window.__e2eEvents.push({ name, payload, at: performance.now() }));
  }, names);
}

// The payloads of the collected events of one name, in order.
export function eventsOf(driver, name) {
  return driver.executeScript((n) => window.__e2eEvents.filter((e) => e.name === n).map((e) => e.payload), name);
}
