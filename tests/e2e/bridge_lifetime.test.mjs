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
  return fs.readFileSync(file, 'utf8').split('\n').filter((line) => line.includes('[panic]'));
}

// WebKit replaces the JavaScript context of script messages after 10 s without a call. A call held
// longer than that is answered after the replacement; before the fix the answer was made in the old
// context and its release destroyed that context's VM from the main loop (SIGSEGV in JSC::VM::~VM).
test('a call answered after WebKit replaced its idle JavaScript context leaves the process whole', async () => {
  const { driver } = env.app;
  for (let round = 0; round < 2; round++) {
    // The held call is the only traffic on the bridge while it waits.
    const held = await invoke(driver, 'e2e_hold_app_state_lock', { ms: 15000 });
    assert.deepEqual(held, { ok: null });
    // Calls after the answer run in the new context; the old one is released meanwhile.
    for (let i = 0; i < 20; i++) {
      const echo = await invoke(driver, 'e2e_echo_arguments', { round, i, text: `Cache ä "${i}"` });
      assert.deepEqual(echo, { ok: { round, i, text: `Cache ä "${i}"` } });
    }
  }
  // Only this very call is waiting.
  assert.deepEqual(await invoke(driver, 'e2e_pending_replies', { label: 'main' }), { ok: 1 });
  assert.deepEqual(panics(), []);
});

test('the calls of a window that closes first are answered with it and never touched again', async () => {
  const { driver } = env.app;
  assert.deepEqual(await invoke(driver, 'open_detached_map_window'), { ok: null });
  await waitFor(
    async () => {
      const r = await invoke(driver, 'e2e_app_view_eval', {
        label: 'detached-map',
        script: "window.__TRVN__ && !window.__gated && (window.__gated = window.__TRVN__.invoke('e2e_gate_wait', { name: 'closing' }));",
      });
      if (r.err) return false;
      const pending = await invoke(driver, 'e2e_pending_replies', { label: 'detached-map' });
      return pending.ok === 1;
    },
    { what: 'the map window call waiting at the gate' },
  );
  assert.deepEqual(await invoke(driver, 'close_detached_map_window'), { ok: null });
  await waitFor(async () => (await invoke(driver, 'is_detached_map_open')).ok === false, { what: 'the closed map window' });
  // Answered and released with its window, before its command has ended.
  assert.deepEqual(await invoke(driver, 'e2e_pending_replies', { label: 'detached-map' }), { ok: 0 });
  // The command ends now and finds its call gone.
  assert.deepEqual(await invoke(driver, 'e2e_gate_open', { name: 'closing' }), { ok: null });
  assert.deepEqual(await invoke(driver, 'e2e_gate_wait', { name: 'closing' }), { ok: 'closing' });
  assert.deepEqual(await invoke(driver, 'e2e_echo_arguments', { after: true }), { ok: { after: true } });
  assert.deepEqual(panics(), []);
});
