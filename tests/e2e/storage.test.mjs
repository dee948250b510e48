// The pages' local storage lives in the data folder and survives a restart.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { sleep, startApp, useDisplayAndDataFolder, waitFor } from './support.mjs';

const env = useDisplayAndDataFolder();

test('local storage written by the page is there at the next start', async () => {
  let app = await startApp(env.display, env.xdg);
  try {
    await app.driver.executeScript("localStorage.setItem('trvn:e2e', JSON.stringify({ kept: 'ja' }))");
    await sleep(1500); // local storage is written to disk shortly after the change
  } finally {
    await app.quit();
  }
  app = await startApp(env.display, env.xdg);
  try {
    const value = await waitFor(() => app.driver.executeScript("return localStorage.getItem('trvn:e2e')"), {
      timeout: 5000,
      what: 'the stored value',
    });
    assert.deepEqual(JSON.parse(value), { kept: 'ja' });
  } finally {
    await app.quit();
  }
});
