// The real application under Xvfb: a description rule typed into the filter dialog is matched by the back end
// over an imported GPX file and the table keeps only the matching cache; a preset saved in the dialog is
// offered again after a restart and applies the same rule.
import assert from 'node:assert/strict';
import path from 'node:path';
import { test } from 'node:test';
import { By, Key } from 'selenium-webdriver';
import { shown, startApp, startWithDatabase, useDisplayAndDataFolder, waitFor } from './support.mjs';

const GPX = path.resolve(import.meta.dirname, '../fixtures/gpx/merged_GC7FA4_GCGCA8_gpsbabel_gpx10.gpx');

const env = useDisplayAndDataFolder();

const text = (driver, css) => driver.executeScript(`return document.querySelector(${JSON.stringify(css)})?.textContent ?? null`);
const rowCodes = (driver) =>
  driver.executeScript('return [...document.querySelectorAll("tbody tr[data-gc-code]")].map((r) => r.getAttribute("data-gc-code"))');
const click = async (driver, css) => (await shown(driver, By.css(css))).click();

test('a description rule and a saved preset of the filter dialog filter the table, also after a restart', async () => {
  let app = await startWithDatabase(env, { name: 'Filter', gpx: [GPX], rows: 2 });
  try {
    const { driver } = app;
    await click(driver, '[data-action="open-filter"]');
    await shown(driver, By.css('.filter-dialog'));
    await click(driver, '.filter-tab[data-tab="advanced"]');
    await click(driver, '.filter-desc-add');
    const term = await shown(driver, By.css('.filter-dialog .rule-term'));
    await term.sendKeys('HOOT');
    await waitFor(async () => (await text(driver, '.filter-preview')) === '1 von 2 Caches entsprechen dem Filter', {
      what: 'the preview count from the back end',
    });

    await click(driver, '.filter-preset-save');
    const name = await shown(driver, By.css('.filter-save-name'));
    await name.sendKeys('Eulen', Key.ENTER);
    await waitFor(async () => (await text(driver, '.toast')) === 'Filter „Eulen“ gespeichert.', { what: 'the saved toast' });
    await click(driver, '.filter-apply');
    await waitFor(async () => JSON.stringify(await rowCodes(driver)) === '["GCGCA8"]', { what: 'only the matching cache' });
  } finally {
    await app.quit();
  }

  app = await startApp(env.display, env.xdg);
  try {
    const { driver } = app;
    await waitFor(async () => (await rowCodes(driver)).length === 2, { what: 'the unfiltered table after the restart' });
    await click(driver, '[data-action="open-filter"]');
    const options = await driver.executeScript(
      'return [...document.querySelectorAll(".filter-preset-select option")].map((o) => o.textContent)',
    );
    assert.deepEqual(options, ['Gespeicherten Filter laden...', 'Eulen']);
    await driver.executeScript(`
      const select = document.querySelector(".filter-preset-select");
      const id = [...select.options].find((o) => o.textContent === "Eulen").value;
      const setter = Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, "value").set;
      setter.call(select, id);
      select.dispatchEvent(new Event("change", { bubbles: true }));
    `);
    await waitFor(async () => (await text(driver, '.filter-preview')) === '1 von 2 Caches entsprechen dem Filter', {
      what: 'the preset loaded into the dialog',
    });
    assert.equal(await text(driver, '.filter-tab[data-tab="advanced"] .filter-tab-badge'), '1');
    await click(driver, '.filter-apply');
    await waitFor(async () => JSON.stringify(await rowCodes(driver)) === '["GCGCA8"]', { what: 'the preset applied' });
  } finally {
    await app.quit();
  }
});
