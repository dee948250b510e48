// The main window's geometry: one write about 400 ms after the last move, an immediate write on close,
// and the stored geometry restored at the next start.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { invoke, mainWindowId, readConfig, startApp, useDisplayAndDataFolder, waitFor, watchConfig, xdotool } from './support.mjs';

const env = useDisplayAndDataFolder();

const geometryOf = (config) => config && config.window_state;

// The window has settled after it was shown, its moves are handled and its saver has nothing left to write.
const atRest = (driver, what) =>
  waitFor(async () => (await invoke(driver, 'e2e_window_geometry_at_rest')).ok === true, { what });

// The running processes whose parent is `pid` (an ended one not yet reaped does not count).
function children(pid) {
  try {
    return execFileSync('ps', ['-o', 'pid=,stat=', '--ppid', String(pid)])
      .toString()
      .trim()
      .split('\n')
      .map((line) => line.trim().split(/\s+/))
      .filter(([id, stat]) => id && !stat.startsWith('Z'));
  } catch {
    return []; // ps ends with 1 when there is none
  }
}

test('moves and resizes write one geometry after the quiet period; close writes at once; restart restores', async () => {
  let app = await startApp(env.display, env.xdg);
  try {
    // Showing and placing the window is no move of the user's.
    await atRest(app.driver, 'the window settled');
    assert.equal(readConfig(env.xdg), null, 'a first start writes no config.json');

    const id = mainWindowId(env.display);
    const watch = watchConfig(env.xdg);
    // A burst of changes, one right after the other: one xdotool run sends them all, so that no start of a
    // process on a busy machine puts the quiet period between two of them.
    xdotool(env.display, 'windowmove', id, '120', '90', 'windowsize', id, '900', '640', 'windowmove', id, '140', '100');
    const lastMove = Date.now();
    await waitFor(() => watch.writes.length > 0, { what: 'the geometry write' });
    // Nothing more is on its way once the saver is at rest.
    await atRest(app.driver, 'the saver at rest after the burst');
    watch.stop();
    assert.equal(watch.writes.length, 1, 'exactly one write for the burst');
    // Never before the quiet period (how much later is up to the machine's load).
    const delay = watch.writes[0].at - lastMove;
    assert.ok(delay >= 300, `written ${delay} ms after the last move`);
    const moved = geometryOf(watch.writes[0].config);
    const live = (await invoke(app.driver, 'e2e_main_window_geometry')).ok;
    assert.deepEqual(moved, { x: live.x, y: live.y, width: 900, height: 640, maximized: false, fullscreen: false });

    // Close right after a move (once the window has it): the close writes the geometry, which a pending
    // write would otherwise have lost with the process.
    const closeWatch = watchConfig(env.xdg);
    xdotool(env.display, 'windowmove', id, '200', '150');
    await waitFor(
      async () => {
        const now = (await invoke(app.driver, 'e2e_main_window_geometry')).ok;
        return now.x !== live.x || now.y !== live.y;
      },
      { what: 'the window moved' },
    );
    const closing = Date.now();
    await app.driver.close(); // the page asks to close its window: the normal close request
    await waitFor(() => closeWatch.writes.some((w) => w.at >= closing), { what: 'the write on close' });
    // Nothing writes once the application has ended.
    await waitFor(() => children(app.driverPid).length === 0, { timeout: 30000, what: 'the application ended' });
    closeWatch.stop();
    assert.ok(closeWatch.writes.filter((w) => w.at >= closing).length === 1, 'one write on close, none after');
    const closed = geometryOf(closeWatch.writes.at(-1).config);
    assert.equal(closed.width, 900);
    assert.ok(closed.x !== moved.x || closed.y !== moved.y, 'the move before the close is stored');
  } finally {
    await app.quit();
  }

  // The next start restores the stored geometry and does not rewrite it.
  const stored = geometryOf(readConfig(env.xdg));
  const restartWatch = watchConfig(env.xdg);
  app = await startApp(env.display, env.xdg);
  try {
    const want = { x: stored.x, y: stored.y, width: stored.width, height: stored.height };
    const placed = async () => {
      const live = (await invoke(app.driver, 'e2e_main_window_geometry')).ok;
      return { x: live.x, y: live.y, width: live.width, height: live.height };
    };
    await waitFor(async () => JSON.stringify(await placed()) === JSON.stringify(want), { what: 'the restored geometry' });
    // A write caused by the placing would be pending until the saver is at rest.
    await atRest(app.driver, 'the saver at rest after the restore');
    assert.deepEqual(await placed(), want);
    assert.equal(restartWatch.writes.length, 0, 'restoring writes nothing');
  } finally {
    restartWatch.stop();
    await app.quit();
  }
});

test('closing while a command holds the settings lock does not freeze; the geometry is still written', async () => {
  const app = await startApp(env.display, env.xdg);
  const before = geometryOf(readConfig(env.xdg));
  // The command keeps the lock until the test creates this file (the window, and with it the page, is gone
  // by then); 2 min bound a hang.
  const release = path.join(env.xdg, 'release-lock');
  try {
    const id = mainWindowId(env.display);
    // Not awaited; the resize and the close come once the command has the lock.
    await app.driver.executeScript(
      "window.__e2eLockHeld = false; window.__TRVN__.listen('e2e-lock-held', () => { window.__e2eLockHeld = true; });",
    );
    app.driver.executeScript(
      (file) => void window.__TRVN__.invoke('e2e_hold_app_state_lock', { ms: 120000, untilFile: file }),
      release,
    );
    await waitFor(() => app.driver.executeScript('return window.__e2eLockHeld'), { what: 'the lock held' });
    const watch = watchConfig(env.xdg);
    xdotool(env.display, 'windowsize', id, '1000', '700');
    await waitFor(async () => (await invoke(app.driver, 'e2e_main_window_geometry')).ok.width === 1000, {
      what: 'the window resized',
    });
    const closed = app.driver.close().catch(() => {});
    // The window goes while the lock is still held: a close that waited for the lock would never get here.
    await waitFor(() => {
      try {
        mainWindowId(env.display);
        return false;
      } catch {
        return true;
      }
    }, { timeout: 60000, what: 'the window to go while the lock is held' });
    assert.equal(watch.writes.length, 0, 'nothing written while the lock is held');
    fs.writeFileSync(release, '');
    await waitFor(() => watch.writes.length > 0, { timeout: 30000, what: 'the geometry written after the lock is free' });
    watch.stop();
    const written = geometryOf(watch.writes[0].config);
    assert.equal(written.width, 1000);
    assert.equal(written.height, 700);
    assert.notDeepEqual(written, before);
    await closed;
  } finally {
    fs.writeFileSync(release, '');
    await app.quit();
  }
});
