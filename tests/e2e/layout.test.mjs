// The layout of the real window at 1100 and 1024 px, in German and in English: the top bar keeps one row
// with the statistics tab open and the map tab's count shown, the tabs and the toolbar's buttons keep their
// places when a filter comes and goes or the saved-filter select shows another filter, and a dialog whose
// content grows keeps its top edge.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { By } from 'selenium-webdriver';
import { freePort, invoke, mainWindowId, shown, startWithDatabase, useDisplayAndDataFolder, waitFor, xdotool } from './support.mjs';

const env = useDisplayAndDataFolder();

// 1,200 caches, so that the counts of the tabs have five characters, in a database with a long name.
function writeGpx(dir) {
  const wpts = [];
  for (let i = 0; i < 1200; i++) {
    const code = `GCL${String(i).padStart(4, '0')}`;
    const lat = (47.0 + Math.floor(i / 40) * 0.01).toFixed(5);
    const lon = (8.0 + (i % 40) * 0.01).toFixed(5);
    wpts.push(
      `  <wpt lat="${lat}" lon="${lon}"><name>${code}</name><desc>Reihe ${i}</desc>` +
        '<sym>Geocache</sym><type>Geocache|Traditional Cache</type></wpt>',
    );
  }
  const file = path.join(dir, 'reihe.gpx');
  fs.writeFileSync(
    file,
    '<?xml version="1.0" encoding="utf-8"?>\n<gpx xmlns="http://www.topografix.com/GPX/1/0" version="1.0">\n' +
      `${wpts.join('\n')}\n</gpx>\n`,
  );
  return file;
}

const PRESETS = [
  { id: 'flt_short', name: 'Kurz', filter: { types: ['Traditional Cache'] } },
  { id: 'flt_long', name: 'Ein sehr langer Name für einen gespeicherten Filter', filter: { types: ['Multi-cache'] } },
];

// The boxes of the elements `css` finds, keyed by `key` (an attribute) or by their order.
const boxes = (driver, css, key = null) =>
  driver.executeScript(
    (selector, attr) =>
      Object.fromEntries(
        [...document.querySelectorAll(selector)].map((el, i) => {
          const r = el.getBoundingClientRect();
          return [attr ? el.getAttribute(attr) : String(i), { left: Math.round(r.left), top: Math.round(r.top), width: Math.round(r.width), height: Math.round(r.height) }];
        }),
      ),
    css,
    key,
  );
const TOOLBAR = '.cache-toolbar > :is([data-action="open-filter"], [data-action="flag-filter"], [data-action="saved-filters"], .toolbar-menus, [data-action="create-cache"])';
const toolbarBoxes = (driver) =>
  driver.executeScript((css) => {
    const name = (el) => el.dataset.action ?? el.className;
    return Object.fromEntries([...document.querySelectorAll(css)].map((el) => [name(el), Math.round(el.getBoundingClientRect().left)]));
  }, TOOLBAR);
const left = (all) => Object.fromEntries(Object.entries(all).map(([k, b]) => [k, b.left]));
const click = async (driver, css) => (await shown(driver, By.css(css))).click();
const card = async (driver, css) => (await boxes(driver, `${css}.modal-card`))['0'];

async function setLanguage(driver, language) {
  const settings = (await invoke(driver, 'get_app_settings')).ok;
  await invoke(driver, 'save_app_settings', { settings: { ...settings, language } });
  await driver.navigate().refresh();
  await waitFor(() => driver.executeScript(`return document.documentElement.lang === "${language}" && !!document.querySelector('tr[data-gc-code]')`), {
    what: `the page in ${language}`,
  });
}

async function setWidth(display, driver, width) {
  xdotool(display, 'windowsize', mainWindowId(display), String(width), '750');
  await waitFor(() => driver.executeScript(`return window.innerWidth === ${width} && window.innerHeight === 750`), {
    what: `a window of ${width} × 750`,
  });
}

// Each dialog: how it is opened, what makes its content grow, and what shows that it has grown.
const DIALOGS = [
  {
    name: 'GPX export on ZIP',
    css: '.gpx-export-dialog',
    open: async (driver) => {
      await click(driver, '.export-btn');
      await (await shown(driver, By.css('.export-menu'))).findElement(By.xpath('.//button[contains(., "GPX")]')).click();
    },
    grow: (driver) => driver.executeScript('document.querySelectorAll(\'.gpx-export-dialog input[name="gpx-format"]\')[1].click()'),
    grown: (driver) => driver.executeScript('return /\\.zip/.test(document.querySelector(\'.gpx-export-dialog [data-part="preview"]\').textContent)'),
  },
  {
    name: 'the filter dialog’s preset name',
    css: '.filter-dialog',
    open: (driver) => click(driver, '[data-action="open-filter"]'),
    grow: (driver) => click(driver, '.filter-dialog .filter-preset-save'),
    grown: (driver) => driver.executeScript('return !!document.querySelector(".filter-dialog .filter-save-name")'),
  },
  {
    name: 'About after the update check',
    css: '.about-dialog',
    // From its button, or from the overflow menu where the bar has no room for it.
    open: async (driver) => {
      const more = await driver.findElements(By.css('.top-more > button'));
      if (more.length === 0) return click(driver, '.top-trailing button[title="Über Trevanto"], .top-trailing button[title="About Trevanto"]');
      await more[0].click();
      await (await shown(driver, By.css('.more-menu'))).findElement(By.xpath('.//button[contains(., "Trevanto")]')).click();
    },
    grow: (driver) => click(driver, '.about-dialog [data-action="check-updates"]'),
    grown: (driver, parts) =>
      driver.executeScript(
        `return !document.querySelector('.about-dialog [data-action="check-updates"]').disabled &&
          document.querySelectorAll('.about-dialog .modal-body *').length > arguments[0]`,
        parts,
      ),
  },
];

test('the top bar, the tabs, the toolbar and the dialogs keep their places', async () => {
  const gpx = writeGpx(env.xdg);
  const app = await startWithDatabase(env, {
    name: 'Heimatrunde Rhein-Main',
    // Nothing listens there: the update check fails at once.
    appEnv: { TREVANTO_UPDATE_BASE_URL: `http://127.0.0.1:${await freePort()}` },
    gpx: [gpx],
    row: 'GCL0000',
    prepare: async (driver) => {
      for (const preset of PRESETS) await invoke(driver, 'save_filter_preset', { preset });
    },
  });
  const { driver } = app;
  try {
    for (const [language, width] of [
      ['de', 1100],
      ['en', 1100],
      ['de', 1024],
      ['en', 1024],
    ]) {
      const where = `${language} at ${width} px`;
      await setLanguage(driver, language);
      await setWidth(env.display, driver, width);

      // The statistics tab open, the caches tab shown, no filter yet.
      await click(driver, '[data-action="tools-menu"]');
      await click(driver, '[data-action="found-stats"]');
      await shown(driver, By.css('[data-tab="stats"]'));
      await click(driver, '[data-tab="caches"]');
      await shown(driver, By.css('.tab-btn.active[data-tab="caches"]'));
      const bar = (await boxes(driver, '.top-bar'))['0'];
      const tabs = await boxes(driver, '.tab-btn', 'data-tab');
      const toolbar = await toolbarBoxes(driver);
      const table = (await boxes(driver, '.cache-table-scroll'))['0'];

      // A filter: the map tab shows its count, the Filter and Flag buttons their badges, the reset button comes.
      await click(driver, '[data-action="flag-filter"]');
      await shown(driver, By.css('[data-action="reset-filters"]'));
      await shown(driver, By.css('[data-tab="map"] .tab-count'));
      const barFiltered = (await boxes(driver, '.top-bar'))['0'];
      // One row: every tab and every button of the bar lies across the middle line of the first tab.
      const offRow = await driver.executeScript(`const items = [...document.querySelectorAll('.top-bar .tab-btn, .top-bar .top-actions > *')]
          .filter((el) => el.getClientRects().length > 0);
        const first = items[0].getBoundingClientRect(), middle = first.top + first.height / 2;
        return items.filter((el) => { const r = el.getBoundingClientRect(); return r.top > middle || r.bottom < middle; })
          .map((el) => el.dataset.tab ?? el.className);`);
      assert.deepEqual(offRow, [], `${where}: the top bar has one row`);
      assert.equal(barFiltered.height, bar.height, `${where}: the top bar keeps its height`);
      assert.ok(bar.height < 60, `${where}: the top bar is one row high (${bar.height} px)`);
      assert.deepEqual(left(await boxes(driver, '.tab-btn', 'data-tab')), left(tabs), `${where}: the tabs keep their places`);
      assert.deepEqual(await toolbarBoxes(driver), toolbar, `${where}: the toolbar keeps its places when the filter comes`);
      assert.equal((await boxes(driver, '.cache-table-scroll'))['0'].top, table.top, `${where}: the table stays where it was`);

      // The saved-filter select shows a filter with a long name, then one with a short name.
      for (const id of ['flt_long', 'flt_short']) {
        await driver.executeScript((value) => {
          const select = document.querySelector('[data-action="saved-filters"]');
          select.value = value;
          select.dispatchEvent(new Event('change', { bubbles: true }));
        }, id);
        await waitFor(() => driver.executeScript(`return document.querySelector('[data-action="saved-filters"]').value === "${id}"`), { what: id });
        assert.deepEqual(await toolbarBoxes(driver), toolbar, `${where}: the toolbar keeps its places with ${id}`);
      }
      await click(driver, '[data-action="reset-filters"]');
      await waitFor(async () => (await driver.findElements(By.css('[data-action="reset-filters"]'))).length === 0, { what: 'the filter to go' });
      assert.deepEqual(await toolbarBoxes(driver), toolbar, `${where}: the toolbar keeps its places when the filter goes`);
      assert.deepEqual(left(await boxes(driver, '.tab-btn', 'data-tab')), left(tabs), `${where}: the tabs keep their places when the filter goes`);
      fs.writeFileSync(path.join(env.xdg, `layout-${language}-${width}.png`), await driver.takeScreenshot(), 'base64');

      for (const dialog of DIALOGS) {
        await dialog.open(driver);
        await shown(driver, By.css(`${dialog.css}.modal-card`));
        const before = await card(driver, dialog.css);
        const parts = await driver.executeScript(`return document.querySelectorAll("${dialog.css} .modal-body *").length`);
        await dialog.grow(driver);
        await waitFor(() => dialog.grown(driver, parts), { what: `${dialog.name} to grow` });
        const after = await card(driver, dialog.css);
        assert.equal(after.top, before.top, `${where}: ${dialog.name} keeps its top edge (${before.height} → ${after.height} px)`);
        assert.equal(after.left, before.left, `${where}: ${dialog.name} keeps its left edge`);
        await driver.executeScript(`document.querySelector("${dialog.css} .modal-close").click()`);
        await waitFor(async () => (await driver.findElements(By.css(`${dialog.css}.modal-card`))).length === 0, { what: `${dialog.name} to close` });
      }
    }
  } finally {
    await app.quit();
  }
});
