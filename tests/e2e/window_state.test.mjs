// The main window's geometry: one write about 400 ms after the last move, an immediate write on close,
// and the stored geometry restored at the next start.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { invoke, mainWindowId, readConfig, sleep, startApp, useDisplayAndDataFolder, waitFor, watchConfig, xdotool } from './support.mjs';

const env = useDisplayAndDataFolder();

const geometryOf = (config) => config && config.window_state;

test('moves and resizes write one geometry after the quiet period; close writes at once; restart restores', async () => {
  let app = await startApp(env.display, env.xdg);
  try {
    // Showing and placing the window is no move of the user's.
    await sleep(1000);
    assert.equal(readConfig(env.xdg), null, 'a first start writes no config.json');

    const id = mainWindowId(env.display);
    const watch = watchConfig(env.xdg);
    xdotool(env.display, 'windowmove', id, '120', '90');
    await sleep(100);
    xdotool(env.display, 'windowsize', id, '900', '640');
    await sleep(100);
    xdotool(env.display, 'windowmove', id, '140', '100');
    const lastMove = Date.now();
    await waitFor(() => watch.writes.length > 0, { what: 'the geometry write' });
    await sleep(1200);
    watch.stop();
    assert.equal(watch.writes.length, 1, 'exactly one write for the burst');
    const delay = watch.writes[0].at - lastMove;
    assert.ok(delay >= 300 && delay < 1500, `written ${delay} ms after the last move`);
    const moved = geometryOf(watch.writes[0].config);
    const live = (await invoke(app.driver, 'e2e_main_window_geometry')).ok;
    assert.deepEqual(moved, { x: live.x, y: live.y, width: 900, height: 640, maximized: false, fullscreen: false });

    // Close shortly after a move: the geometry is written at once, not 400 ms later.
    const closeWatch = watchConfig(env.xdg);
    xdotool(env.display, 'windowmove', id, '200', '150');
    await sleep(100);
    const closing = Date.now();
    await app.driver.close(); // the page asks to close its window: the normal close request
    await waitFor(() => closeWatch.writes.length > 0, { what: 'the write on close' });
    await sleep(800);
    closeWatch.stop();
    assert.equal(closeWatch.writes.length, 1, 'one write on close, none after');
    assert.ok(closeWatch.writes[0].at - closing < 350, 'written at once');
    const closed = geometryOf(closeWatch.writes[0].config);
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
    await sleep(1500);
    const live = (await invoke(app.driver, 'e2e_main_window_geometry')).ok;
    assert.deepEqual(
      { x: live.x, y: live.y, width: live.width, height: live.height },
      { x: stored.x, y: stored.y, width: stored.width, height: stored.height },
    );
    assert.equal(restartWatch.writes.length, 0, 'restoring writes nothing');
  } finally {
    restartWatch.stop();
    await app.quit();
  }
});

test('closing while a command holds the settings lock does not freeze; the geometry is still written', async () => {
  const app = await startApp(env.display, env.xdg);
  const before = geometryOf(readConfig(env.xdg));
  try {
    await sleep(800);
    const id = mainWindowId(env.display);
    xdotool(env.display, 'windowsize', id, '1000', '700');
    await sleep(100);
    // Not awaited: the command keeps the lock for 3 s.
    app.driver.executeScript("window.__TRVN__.invoke('e2e_hold_app_state_lock', { ms: 3000 })");
    await sleep(200);
    const closing = Date.now();
    const closed = app.driver.close().catch(() => {});
    await waitFor(() => {
      try {
        mainWindowId(env.display);
        return false;
      } catch {
        return true;
      }
    }, { timeout: 10000, what: 'the window to go' });
    const closedIn = Date.now() - closing;
    assert.ok(closedIn < 2000, `the window went after ${closedIn} ms`);
    const written = await waitFor(() => {
      const g = geometryOf(readConfig(env.xdg));
      return g && g.width === 1000 && g;
    }, { timeout: 10000, what: 'the geometry written after the lock is free' });
    assert.ok(Date.now() - closing >= 2500, 'written only once the command released the lock');
    assert.equal(written.height, 700);
    assert.notDeepEqual(written, before);
    await closed;
  } finally {
    await app.quit();
  }
});
