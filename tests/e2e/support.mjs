// Shared helpers of the end-to-end tests: a private X display with a window manager, the real
// trevanto-test binary started by WebKitWebDriver with its own data folder, and small waits.
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { after, before } from 'node:test';
import { Builder, By } from 'selenium-webdriver';

export const binary = process.env.TREVANTO_TEST_BIN;
export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export async function waitFor(check, { timeout = 15000, interval = 25, what = 'condition' } = {}) {
  const end = Date.now() + timeout;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(interval);
  }
}

// The first element `locator` finds, once there is one: the page renders what a click opens a moment later.
export function shown(driver, locator, { timeout = 15000 } = {}) {
  return waitFor(async () => (await driver.findElements(locator))[0], { timeout, what: String(locator) });
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// Xvfb on a free display number, with openbox.
export async function startDisplay() {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1600x1000x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  const number = await new Promise((resolve, reject) => {
    let text = '';
    xvfb.stdio[3].on('data', (d) => {
      text += d;
      if (text.includes('\n')) resolve(text.trim());
    });
    xvfb.once('exit', (code) => reject(new Error(`Xvfb ended with ${code}`)));
  });
  const display = `:${number}`;
  const wm = spawn('openbox', [], { env: { ...process.env, DISPLAY: display }, stdio: 'ignore' });
  await sleep(500);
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
  await waitFor(() => driver.executeScript('return !!window.__TRVN__'), { what: 'the bridge' });
  return {
    driver,
    driverPid: driverProcess.pid,
    async quit() {
      try {
        await driver.quit();
      } catch {
        // the application may be gone already
      }
      driverProcess.kill();
    },
  };
}

// Calls a command through the page's bridge; resolves with {ok} or {err}.
export function invoke(driver, cmd, args = {}) {
  return driver.executeAsyncScript(
    function (cmd, args) {
      const done = arguments[arguments.length - 1];
      window.__TRVN__.invoke(cmd, args).then(
        (ok) => done({ ok: ok === undefined ? null : ok }),
        (err) => done({ err: String(err) }),
      );
    },
    cmd,
    args,
  );
}

export function mainWindowId(display) {
  const out = execFileSync('xdotool', ['search', '--onlyvisible', '--name', '^Trevanto 0\\.4\\.20-alpha$'], {
    env: { ...process.env, DISPLAY: display },
  }).toString();
  return out.trim().split('\n')[0];
}

export function xdotool(display, ...args) {
  execFileSync('xdotool', args, { env: { ...process.env, DISPLAY: display } });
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
  return {
    writes,
    stop() {
      clearInterval(timer);
    },
  };
}

// The scaffold of a test file: registers `before` and `after` hooks that start a private display and make a
// fresh data folder (and, with `app: true`, start the application once for the whole file), then quit
// the application, stop the display and remove the folder (kept when TREVANTO_E2E_KEEP is set, or with
// `keep: false` never kept). The returned object's fields are set once `before` has run.
export function useDisplayAndDataFolder({ app = false, keepable = true } = {}) {
  const env = { display: null, xdg: null, app: null };
  let screen = null;
  before(async () => {
    screen = await startDisplay();
    env.display = screen.display;
    env.xdg = tempDataHome();
    if (app) env.app = await startApp(env.display, env.xdg);
  });
  after(async () => {
    await env.app?.quit();
    screen?.stop();
    if (!env.xdg) return;
    if (keepable && process.env.TREVANTO_E2E_KEEP) console.log('kept', env.xdg);
    else fs.rmSync(env.xdg, { recursive: true, force: true });
  });
  return env;
}
