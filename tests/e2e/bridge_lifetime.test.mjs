// The command bridge keeps no JavaScript object of WebKit's beyond a call: a call that outlives WebKit's
// idle JavaScript context, and a call whose window closes first, are answered and leave the process whole.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { dataDir, invoke, useDisplayAndDataFolder, waitFor } from './support.mjs';

const env = useDisplayAndDataFolder({ app: true });

function panics() {
  const file = path.join(dataDir(env.xdg), 'error.log');
  if (!fs.existsSync(file)) return [];
  return fs
    .readFileSync(file, 'utf8')
    .split('\n')
    .filter((line) => line.includes('[panic]'));
}

// WebKit replaces the JavaScript context of script messages after 10 s without a call. A call held longer
// than that is answered after the replacement; before the fix its answer was made in the old context and
// read by WebKit in the new one, and releasing the old context then destroyed a VM from the main loop
// (SIGSEGV in JSC::VM::~VM, most often during the calls that came next).
const HOLD_MS = 14000; // longer than WebKit's 10 s: the state under test is a bridge without calls

// A failure shows the panic line of a process that died.
async function whole(body) {
  try {
    await body();
  } catch (error) {
    assert.deepEqual(panics(), []);
    throw error;
  }
  assert.deepEqual(panics(), []);
}

test('calls answered after WebKit replaced its idle JavaScript context leave the process whole', () =>
  whole(async () => {
    const { driver } = env.app;
    // The held call is the only traffic on the bridge while it waits; the page is watched without calls.
    await driver.executeScript(function (ms) {
      window.__held = 'waiting';
      window.__TRVN__.invoke('e2e_hold_app_state_lock', { ms }).then(
        (v) => (window.__held = { ok: v }),
        (e) => (window.__held = { err: String(e) }),
      );
    }, HOLD_MS);
    const held = await waitFor(
      async () => {
        const state = await driver.executeScript('return window.__held');
        return state !== 'waiting' && state;
      },
      { timeout: 90000, interval: 200, what: 'the held call' },
    );
    assert.deepEqual(held, { ok: null });
    for (let i = 0; i < 20; i++) {
      const text = `Cache ä "${i}" ${'x'.repeat(100)}`;
      assert.deepEqual(await invoke(driver, 'e2e_echo_arguments', { i, text }), { ok: { i, text } });
    }
    // Only this very call is waiting.
    assert.deepEqual(await invoke(driver, 'e2e_pending_replies', { label: 'main' }), { ok: 1 });
  }));

test('the calls of a window that closes first are answered with it and never touched again', () =>
  whole(async () => {
    const { driver } = env.app;
    assert.deepEqual(await invoke(driver, 'open_detached_map_window'), {
      ok: null,
    });
    await waitFor(
      async () => {
        const r = await invoke(driver, 'e2e_app_view_eval', {
          label: 'detached-map',
          script:
            "window.__TRVN__ && !window.__gated && (window.__gated = window.__TRVN__.invoke('e2e_gate_wait', { name: 'closing' }));",
        });
        if (r.err) return false;
        const pending = await invoke(driver, 'e2e_pending_replies', {
          label: 'detached-map',
        });
        return pending.ok === 1;
      },
      { what: 'the map window call waiting at the gate' },
    );
    assert.deepEqual(await invoke(driver, 'close_detached_map_window'), {
      ok: null,
    });
    await waitFor(async () => (await invoke(driver, 'is_detached_map_open')).ok === false, {
      what: 'the closed map window',
    });
    // Answered and released with its window, before its command has ended.
    assert.deepEqual(await invoke(driver, 'e2e_pending_replies', { label: 'detached-map' }), { ok: 0 });
    // The command ends now and finds its call gone.
    assert.deepEqual(await invoke(driver, 'e2e_gate_open', { name: 'closing' }), { ok: null });
    assert.deepEqual(await invoke(driver, 'e2e_gate_wait', { name: 'closing' }), { ok: 'closing' });
    assert.deepEqual(await invoke(driver, 'e2e_echo_arguments', { after: true }), { ok: { after: true } });
  }));
