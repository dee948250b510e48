// The real application under Xvfb: a database created from the top bar becomes active and is reopened
// after a restart.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { By } from 'selenium-webdriver';
import { dataDir, invoke, readConfig, shown, startApp, startWithDatabase, useDisplayAndDataFolder, waitFor } from './support.mjs';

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

test('a switch shows the loading state at once and never a row of the database it leaves', async () => {
  const fixtures = path.resolve(import.meta.dirname, '../fixtures/gpx');
  // A new start on the second (the active one): the page's recent list holds both.
  const app = await startWithDatabase(env, {
    name: 'Erste',
    gpx: [path.join(fixtures, 'GC7FA4.gpx')],
    prepare: async (driver) => {
      assert.ok((await invoke(driver, 'create_database', { name: 'Zweite' })).ok);
      const summary = await invoke(driver, 'import_gpx_files', { paths: [path.join(fixtures, 'GCGCA8.gpx')] });
      assert.ok(summary.ok, JSON.stringify(summary));
    },
    row: 'GCGCA8',
  });
  try {
    const { driver } = app;
    await pageShown(driver);
    const pathOf = (name) => path.join(dataDir(env.xdg), 'databases', `${name}.db`);
    const switchTo = async (name) => {
      await (await shown(driver, By.css('.db-switcher-btn'))).click();
      await (await shown(driver, By.css(`.recent-db[title="${pathOf(name)}"]`))).click();
    };
    const firstRow = () => driver.executeScript('return document.querySelector("tbody tr[data-gc-code]")?.getAttribute("data-gc-code") ?? null');
    await switchTo('Erste');
    await waitFor(async () => (await firstRow()) === 'GC7FA4', { what: 'the rows of Erste' });

    // Every state of the table's first row from the click on: its code, or the loading state.
    await driver.executeScript(`
      window.__states = [];
      const note = () => {
        const row = document.querySelector('tbody tr[data-gc-code]');
        const state = row ? row.getAttribute('data-gc-code') : document.querySelector('[data-loading="caches"]') ? 'loading' : 'none';
        if (window.__states[window.__states.length - 1] !== state) window.__states.push(state);
      };
      new MutationObserver(note).observe(document.body, { childList: true, subtree: true, attributes: true });
      note();`);
    await switchTo('Zweite');
    await waitFor(async () => (await firstRow()) === 'GCGCA8', { what: 'the rows of Zweite' });
    const states = await driver.executeScript('return window.__states');
    // The rows of Erste until the click, then the loading state, then only the rows of Zweite.
    assert.equal(states[0], 'GC7FA4');
    const after = states.slice(states.indexOf('loading'));
    assert.ok(states.includes('loading'), JSON.stringify(states));
    assert.ok(!after.includes('GC7FA4'), JSON.stringify(states));
    assert.equal(states.filter((s) => s === 'GC7FA4').length, 1, JSON.stringify(states));
    assert.equal(states[states.length - 1], 'GCGCA8');
  } finally {
    await app.quit();
  }
});
