// Start-up of the real binary before any window: stale web-view data is removed, and a start that cannot
// build the application ends with status 101 and one uninitialised-log line.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { binary, dataDir, tempDataHome } from './support.mjs';

test('without a display: stale web-view data removed, one log line on standard error, status 101', () => {
  const xdg = tempDataHome();
  try {
    const dir = dataDir(xdg);
    fs.mkdirSync(path.join(dir, 'WebKitCache', 'sub'), { recursive: true });
    fs.writeFileSync(path.join(dir, 'WebKitCache', 'sub', 'blob'), 'x');
    for (const f of ['hsts-storage.sqlite', 'hsts-storage.sqlite-wal', 'config.json']) fs.writeFileSync(path.join(dir, f), '{}');
    const env = { ...process.env, XDG_DATA_HOME: xdg };
    delete env.DISPLAY;
    delete env.WAYLAND_DISPLAY;
    const run = spawnSync(binary, [], { env, encoding: 'utf8', timeout: 30000 });
    assert.equal(run.status, 101, run.stderr);
    const lines = run.stderr.split('\n').filter((l) => l.startsWith('[error_log:uninit]'));
    assert.equal(lines.length, 1, run.stderr);
    assert.match(lines[0], /^\[error_log:uninit\]\[app\.run\] Anwendung konnte nicht ausgeführt werden: /);
    assert.equal(fs.existsSync(path.join(dir, 'WebKitCache')), false);
    assert.equal(fs.existsSync(path.join(dir, 'hsts-storage.sqlite')), false);
    assert.equal(fs.existsSync(path.join(dir, 'hsts-storage.sqlite-wal')), false);
    assert.equal(fs.existsSync(path.join(dir, 'config.json')), true);
    assert.equal(fs.existsSync(path.join(dir, 'error.log')), false);
  } finally {
    fs.rmSync(xdg, { recursive: true, force: true });
  }
});
