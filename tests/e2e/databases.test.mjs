// The real application under Xvfb: a database created from the top bar becomes active and is reopened
// after a restart.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { By } from 'selenium-webdriver';
import { dataDir, invoke, readConfig, shown, startApp, useDisplayAndDataFolder, waitFor } from './support.mjs';

const env = useDisplayAndDataFolder();

async function switcherName(driver) {
  return driver.executeScript('return document.querySelector(".db-switcher-name")?.textContent ?? null');
}

async function pageShown(driver) {
  await waitFor(() => driver.executeScript('return !!document.querySelector(".db-switcher-name")'), { what: 'the top bar' });
}

test('a database created from the top bar is active and is reopened after a restart', async () => {
  let app = await startApp(env.display, env.xdg);
  try {
    await pageShown(app.driver);
    await waitFor(async () => (await switcherName(app.driver)) === 'Keine DB gewählt', { what: 'no database' });
    await (await shown(app.driver, By.css('.db-switcher-btn'))).click();
    await (await shown(app.driver, By.css('.db-menu .menu-item'))).click();
    const input = await shown(app.driver, By.id('new-db-name-input'));
    await input.sendKeys('Urlaub 2026');
    await (await shown(app.driver, By.css('.name-dialog button[type=submit]'))).click();
    await waitFor(async () => (await switcherName(app.driver)) === 'Urlaub 2026', { what: 'the new database' });
    const toast = await (await shown(app.driver, By.css('.toast-success .toast-text'))).getText();
    assert.equal(toast, 'Datenbank „Urlaub 2026“ in AppData angelegt und aktiviert.');
    const file = path.join(dataDir(env.xdg), 'databases', 'Urlaub 2026.db');
    assert.ok(fs.existsSync(file));
    assert.equal(readConfig(env.xdg)?.active_db, file);

    // A name the back end refuses keeps the dialog open with its message.
    await (await shown(app.driver, By.css('.db-switcher-btn'))).click();
    await (await shown(app.driver, By.css('.db-menu .menu-item'))).click();
    await (await shown(app.driver, By.id('new-db-name-input'))).sendKeys('a:b');
    await (await shown(app.driver, By.css('.name-dialog button[type=submit]'))).click();
    const error = await waitFor(
      () => app.driver.executeScript('return document.querySelector(".modal-error")?.textContent ?? null'),
      { what: 'the dialog error' },
    );
    assert.equal(error, 'Der Datenbankname enthält ungültige Zeichen (\\ / : * ? " < > |).');
  } finally {
    await app.quit();
  }

  app = await startApp(env.display, env.xdg);
  try {
    await pageShown(app.driver);
    await waitFor(async () => (await switcherName(app.driver)) === 'Urlaub 2026', { what: 'the reopened database' });
    const status = await invoke(app.driver, 'get_db_status');
    assert.equal(status.ok.activeName, 'Urlaub 2026');
  } finally {
    await app.quit();
  }
});
