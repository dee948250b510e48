// The detached map window: opened by the page, events between the two app windows, and its end told to
// the main window.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { invoke, startApp, useDisplayAndDataFolder, waitFor, windowIds } from './support.mjs';

const env = useDisplayAndDataFolder();

const windowsNamed = (name) => windowIds(env.display, name);

test('the page opens the map window, both windows exchange events, closing it tells the main page', async () => {
  const app = await startApp(env.display, env.xdg);
  try {
    const { driver } = app;
    await driver.executeScript(function () {
      window.__closed = 0;
      window.__fromMap = [];
      window.__TRVN__.listen('detached-map-closed', (p) => (window.__closed += p === null ? 1 : 100));
      window.__TRVN__.listen('detached-map-action', (p) => window.__fromMap.push(p));
      window.__TRVN__.ready();
    });
    assert.deepEqual(await invoke(driver, 'is_detached_map_open'), { ok: false });
    assert.deepEqual(await invoke(driver, 'open_detached_map_window'), { ok: null });
    assert.deepEqual(await invoke(driver, 'open_detached_map_window', { title: 'Trevanto — Map' }), { ok: null });
    await waitFor(() => windowsNamed('^Trevanto — Map$').length === 1, { what: 'the retitled map window' });
    assert.deepEqual(await invoke(driver, 'is_detached_map_open'), { ok: true });

    // The map page has its own bridge with its own label.
    const main = await driver.getWindowHandle();
    const handles = await waitFor(async () => {
      const all = await driver.getAllWindowHandles();
      return all.length === 2 && all;
    }, { what: 'the second browsing context' });
    const map = handles.find((h) => h !== main);
    await driver.switchTo().window(map);
    await waitFor(() => driver.executeScript('return !!window.__TRVN__'), { what: 'the map page bridge' });
    assert.equal(await driver.executeScript('return window.__TRVN__.label'), 'detached-map');
    assert.match(await driver.getCurrentUrl(), /^trvn:\/\/localhost\/index\.html\?detached=map$/);
    await driver.executeScript(function () {
      window.__fromMain = [];
      window.__TRVN__.listen('detached-map-sync', (p) => window.__fromMain.push(p));
      window.__TRVN__.ready();
      window.__TRVN__.emitTo('main', 'detached-map-action', { kind: 'select', code: 'GC1' });
    });

    // The built pages exchange their own actions and states as well: only the test's events are counted.
    const fromMap = () => driver.executeScript("return window.__fromMap.filter((p) => p && p.kind === 'select')");
    const fromMain = () => driver.executeScript('return window.__fromMain.filter((p) => p && p.n === 7)');
    await driver.switchTo().window(main);
    await waitFor(async () => (await fromMap()).length === 1, { what: 'map → main' });
    assert.deepEqual(await fromMap(), [{ kind: 'select', code: 'GC1' }]);
    await driver.executeScript("window.__TRVN__.emitTo('detached-map', 'detached-map-sync', { n: 7 })");
    await driver.switchTo().window(map);
    await waitFor(async () => (await fromMain()).length === 1, { what: 'main → map' });
    await driver.switchTo().window(main);

    assert.deepEqual(await invoke(driver, 'close_detached_map_window'), { ok: null });
    await waitFor(async () => (await driver.executeScript('return window.__closed')) >= 1, { what: 'detached-map-closed' });
    // An event sent now comes after any second closed event.
    await driver.executeScript("window.__marks = 0; window.__TRVN__.listen('e2e-mark', () => (window.__marks += 1));");
    await invoke(driver, 'e2e_emit_event', { target: 'main', event: 'e2e-mark' });
    await waitFor(async () => (await driver.executeScript('return window.__marks')) === 1, { what: 'the later event' });
    assert.equal(await driver.executeScript('return window.__closed'), 1);
    assert.deepEqual(await invoke(driver, 'is_detached_map_open'), { ok: false });
    assert.equal(windowsNamed('^Trevanto — Map$').length, 0);
  } finally {
    await app.quit();
  }
});

test('closing the main window closes the map window too', async () => {
  const app = await startApp(env.display, env.xdg);
  try {
    assert.deepEqual(await invoke(app.driver, 'open_detached_map_window'), { ok: null });
    await waitFor(() => windowsNamed('^Trevanto — Karte$').length === 1, { what: 'the map window' });
    await app.driver.close();
    await waitFor(() => windowsNamed('^Trevanto').length === 0, { what: 'both windows to go' });
  } finally {
    await app.quit();
  }
});

test("the map window shows the stored theme's background before its page paints", async () => {
  const app = await startApp(env.display, env.xdg);
  try {
    const { driver } = app;
    assert.deepEqual(await invoke(driver, 'e2e_view_background', { label: 'main' }), { ok: '#0f1419' });
    const settings = (await invoke(driver, 'get_app_settings')).ok;
    for (const [theme, colour] of [['dark', '#0f1419'], ['light', '#f3f6f9'], ['dark', '#0f1419']]) {
      assert.equal((await invoke(driver, 'save_app_settings', { settings: { ...settings, theme } })).ok.theme, theme);
      assert.deepEqual(await invoke(driver, 'open_detached_map_window'), { ok: null });
      assert.deepEqual(await invoke(driver, 'e2e_view_background', { label: 'detached-map' }), { ok: colour }, theme);
      assert.deepEqual(await invoke(driver, 'close_detached_map_window'), { ok: null });
      await waitFor(async () => (await invoke(driver, 'is_detached_map_open')).ok === false, { what: 'the closed map window' });
    }
  } finally {
    await app.quit();
  }
});
