// The pages' local storage lives in the data folder and survives a restart.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { dataDir, startApp, useDisplayAndDataFolder, waitFor } from './support.mjs';

const env = useDisplayAndDataFolder();

// Whether a file under `dir` holds `text` (in UTF-8 or UTF-16, as the storage keeps its strings).
function storedUnder(dir, text) {
  const needles = [Buffer.from(text, 'utf8'), Buffer.from(text, 'utf16le')];
  let entries;
  try {
    entries = fs.readdirSync(dir, { withFileTypes: true });
  } catch {
    return false;
  }
  return entries.some((e) => {
    const full = path.join(dir, e.name);
    if (e.isDirectory()) return storedUnder(full, text);
    try {
      const bytes = fs.readFileSync(full);
      return needles.some((n) => bytes.includes(n));
    } catch {
      return false;
    }
  });
}

test('local storage written by the page is there at the next start', async () => {
  let app = await startApp(env.display, env.xdg);
  try {
    await app.driver.executeScript("localStorage.setItem('trvn:e2e', JSON.stringify({ kept: 'ja-e2e-stored' }))");
    // Local storage goes to disk shortly after the change.
    await waitFor(() => storedUnder(dataDir(env.xdg), 'ja-e2e-stored'), { what: 'the value on disk' });
  } finally {
    await app.quit();
  }
  app = await startApp(env.display, env.xdg);
  try {
    const value = await waitFor(() => app.driver.executeScript("return localStorage.getItem('trvn:e2e')"), {
      what: 'the stored value',
    });
    assert.deepEqual(JSON.parse(value), { kept: 'ja-e2e-stored' });
  } finally {
    await app.quit();
  }
});
