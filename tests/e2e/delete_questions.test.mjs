// Return in every delete question of the real window answers the cancelling button: nothing is deleted.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { By, Key } from 'selenium-webdriver';
import { bridgeAtRest, focusedDialog, invoke, shown, startWithDatabase, useDisplayAndDataFolder, waitFor, xdotool } from './support.mjs';

const GPX = path.resolve(import.meta.dirname, '../fixtures/gpx/merged_GC7FA4_GCGCA8_gpsbabel_gpx10.gpx');

const env = useDisplayAndDataFolder();

const rowCount = (driver) => driver.executeScript('return document.querySelectorAll("tbody tr[data-gc-code]").length');

function visibleWindow(title) {
  try {
    const out = execFileSync('xdotool', ['search', '--onlyvisible', '--name', `^${title}$`], {
      env: { ...process.env, DISPLAY: env.display },
    });
    return out.toString().trim() !== '';
  } catch {
    return false; // xdotool ends with 1 when no window matches
  }
}

// Opens the question titled `title` with `open`, presses Return in it and waits until it has closed.
async function returnIn(driver, title, open) {
  await open();
  await focusedDialog(env.display, title);
  xdotool(env.display, 'key', 'Return');
  await waitFor(() => !visibleWindow(title), { what: `the question "${title}" to close` });
  // The page has had the answer and made (and had answered) any call it makes on it.
  await bridgeAtRest(driver);
}

test('Return in a delete question deletes nothing', async () => {
  const app = await startWithDatabase(env, { name: 'Behalten', gpx: [GPX], rows: 2 });
  const dbPath = app.database.activePath;
  try {
    const { driver } = app;
    const cacheCount = async () => (await invoke(driver, 'get_db_status')).ok.cacheCount;

    // One cache, from the drawer.
    await (await shown(driver, By.css('tr[data-gc-code="GCGCA8"] td[data-col="name"]'))).click();
    const remove = await shown(driver, By.css('.detail-drawer button.btn-danger'));
    await returnIn(driver, 'Cache löschen', () => remove.click());
    assert.equal(await cacheCount(), 2);

    // Several caches: all checked, then the Delete key.
    await driver.findElement(By.css('body')).click();
    await driver.actions().keyDown(Key.CONTROL).sendKeys('a').keyUp(Key.CONTROL).perform();
    await returnIn(driver, 'Mehrere Caches löschen', () => driver.actions().sendKeys(Key.DELETE).perform());
    assert.equal(await cacheCount(), 2);
    assert.equal(await rowCount(driver), 2);

    // The database itself.
    await (await shown(driver, By.xpath('//button[contains(normalize-space(.), "Datenbanken")]'))).click();
    const deleteDb = await shown(driver, By.css('button[title="Datenbank endgültig löschen"]'));
    await returnIn(driver, 'Datenbank endgültig löschen', () => deleteDb.click());
    assert.ok(fs.existsSync(dbPath), 'the database file is still there');
    assert.equal(await cacheCount(), 2);
  } finally {
    await app.quit();
  }
});
