// What the page benchmarks in the product's engine share: a private X display, the real trevanto-test
// started through WebKitWebDriver with a data folder of its own (optionally with a generated database
// active at start), the web process's memory, and the figures' format (median of runs, load average).
//
// The generated databases come from `get_caches_bench --print-databases` ("COUNT PATH" per line, built
// once and reused), handed over in TREVANTO_BENCH_CACHE_DBS by the bench's shell script.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { dataDir, descendants, invoke, startApp, startDisplay, tempDataHome, waitFor } from '../../tests/e2e/support.mjs';

export { invoke, waitFor };

export const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

// "load 12.3" (the one-minute load average now, and the number of cores).
export const loadText = () => `load ${os.loadavg()[0].toFixed(1)} on ${os.cpus().length} cores`;

// "median 812 ms (790, 812, 830, …)" of figures in milliseconds.
export const msFigures = (xs) =>
  `median ${median(xs).toFixed(0)} ms (${xs.map((x) => x.toFixed(0)).join(', ')})`;

// One benchmark line: what, its figures, the goal, and the machine's load.
export function report(what, figures, goal) {
  console.log(`[webkit] ${what}: ${figures}${goal ? `; goal ${goal}` : ''} (${loadText()})`);
}

// The generated databases by cache count.
export function benchDatabases() {
  const out = new Map();
  for (const line of (process.env.TREVANTO_BENCH_CACHE_DBS || '').split('\n').filter(Boolean)) {
    const [count, ...rest] = line.split(' ');
    out.set(Number(count), rest.join(' '));
  }
  return out;
}

// A display and a data folder for the session's application starts; `stop` removes both.
export async function startSession() {
  const screen = await startDisplay();
  const xdg = tempDataHome();
  fs.mkdirSync(dataDir(xdg), { recursive: true });
  return {
    display: screen.display,
    xdg,
    // Names the database the next start opens, and the recent list the switcher offers.
    setDatabases(active, recent = active ? [active] : []) {
      const file = path.join(dataDir(xdg), 'config.json');
      let config = {};
      try {
        config = JSON.parse(fs.readFileSync(file, 'utf8'));
      } catch {
        // a first start
      }
      config.active_db = active ?? null;
      config.recent_dbs = recent;
      fs.writeFileSync(file, JSON.stringify(config));
    },
    async start(extraEnv = {}) {
      const app = await startApp(screen.display, xdg, extraEnv);
      await app.driver.manage().setTimeouts({ script: 280000 });
      return app;
    },
    stop() {
      screen.stop();
      fs.rmSync(xdg, { recursive: true, force: true });
    },
  };
}

function comm(pid) {
  try {
    return fs.readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
  } catch {
    return '';
  }
}

function rssBytes(pid) {
  try {
    const line = fs
      .readFileSync(`/proc/${pid}/status`, 'utf8')
      .split('\n')
      .find((l) => l.startsWith('VmRSS:'));
    return line ? Number(line.split(/\s+/)[1]) * 1024 : 0;
  } catch {
    return 0;
  }
}

// The resident memory of the application's largest web process (the app views' one once a list is
// loaded; the in-app browser's tabs have processes of their own), in bytes; 0 when none is found.
export function webProcessRss(app) {
  const pids = descendants(app.driverPid).filter((pid) => comm(pid).startsWith('WebKitWebProces'));
  return Math.max(0, ...pids.map(rssBytes));
}

export const mb = (bytes) => `${(bytes / 1e6).toFixed(0)} MB`;

// Starts the application with `active` (a database path, or none) open at start.
export async function startWith(session, active, recent) {
  session.setDatabases(active, recent);
  return session.start();
}

// Resolves in the page once `body` (a function body returning a value) gives a truthy value, looking on
// every frame; answers {value, at, epoch}: `at` on the page's clock, `epoch` in ms since 1970.
export function pageWaitFor(driver, body, timeoutMs = 240000) {
  return driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    const check = () => { ${body} };
    const end = performance.now() + ${timeoutMs};
    const look = () => {
      let value;
      try {
        value = check();
      } catch (e) {
        value = undefined;
      }
      const at = performance.now();
      if (value) done({ value, at, epoch: performance.timeOrigin + at });
      else if (at > end) done({ timeout: true });
      else requestAnimationFrame(look);
    };
    look();`);
}
