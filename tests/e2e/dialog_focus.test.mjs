// Every dialog of the page holds the keyboard in the real window, with the keys sent as real X input: it
// opens with the focus inside its card, Shift+Tab and Tab go round inside it (the table behind neither takes
// the focus nor scrolls), and Escape closes it and gives the focus back to the button it was opened from.
import assert from 'node:assert/strict';
import path from 'node:path';
import { test } from 'node:test';
import { By } from 'selenium-webdriver';
import { mainWindowId, shown, startWithDatabase, useDisplayAndDataFolder, waitFor, xdotool } from './support.mjs';

const FIXTURES = path.resolve(import.meta.dirname, '../fixtures');
const GPX = path.join(FIXTURES, 'gpx', 'merged_GC7FA4_GCGCA8_gpsbabel_gpx10.gpx');
const env = useDisplayAndDataFolder();

// Each dialog: its card, and the controls clicked in turn to open it (the first one gets the focus back).
const DIALOGS = [
  { name: 'help', card: '.help-dialog', open: ['button[title="Hilfe"]'] },
  { name: 'about', card: '.about-dialog', open: ['button[title="Über Trevanto"]'] },
  { name: 'settings', card: '.settings-dialog', open: ['button[title="Einstellungen"]'] },
  { name: 'filter', card: '.filter-dialog', open: ['[data-action="open-filter"]'] },
  { name: 'bulk edit', card: '.bulk-edit-dialog', open: ['[data-action="actions-menu"]', '[data-action="bulk-edit"]'] },
  { name: 'transfer', card: '.xfer-dialog', open: ['[data-action="actions-menu"]', '[data-action="transfer-caches"]'] },
  { name: 'elevation', card: '.elevation-dialog', open: ['[data-action="actions-menu"]', '[data-action="fetch-elevation"]'] },
  { name: 'pocket query', card: '.pq-dialog', open: ['[data-action="actions-menu"]', '[data-action="pq-housekeeping"]'] },
  { name: 'mystery tools', card: '.mystery-dialog', open: ['[data-action="tools-menu"]', '[data-action="mystery"]'] },
  { name: 'tour planner', card: '.tour-dialog', open: ['[data-action="tools-menu"]', '[data-action="tour-planner"]'] },
  { name: 'GPX export', card: '.gpx-export-dialog', open: ['.export-btn', '.export-menu .menu-item'] },
];

// Where the focus is: inside the card, on the body, or elsewhere (with a description of the element).
const focusState = (driver, card) =>
  driver.executeScript(
    `const a = document.activeElement;
     const where = !a || a === document.body ? 'body' : a.closest(arguments[0]) ? 'card' : 'outside';
     const table = document.querySelector('.cache-table-scroll');
     return { where, what: a ? a.outerHTML.slice(0, 120) : null, tabs: window.__tabKeys ?? 0,
              scroll: table ? table.scrollTop : null };`,
    card,
  );

// One real Tab (or Shift+Tab) and the state once the page has seen its key go up.
async function tab(driver, card, shift) {
  const before = (await focusState(driver, card)).tabs;
  xdotool(env.display, 'key', '--clearmodifiers', shift ? 'shift+Tab' : 'Tab');
  return waitFor(
    async () => {
      const s = await focusState(driver, card);
      return s.tabs > before && s;
    },
    { what: 'the page to see the Tab key' },
  );
}

test('the eleven dialogs keep Shift+Tab and Tab inside and give the focus back', async () => {
  const app = await startWithDatabase(env, { name: 'Fokus', gpx: [GPX], row: 'GC7FA4' });
  const { driver } = app;
  try {
    xdotool(env.display, 'windowactivate', '--sync', mainWindowId(env.display));
    await driver.executeScript(`window.__tabKeys = 0;
      window.addEventListener('keyup', (e) => { if (e.key === 'Tab') window.__tabKeys += 1; }, true);`);
    const failures = [];
    for (const dialog of DIALOGS) {
      for (const css of dialog.open) await (await shown(driver, By.css(css))).click();
      await shown(driver, By.css(dialog.card));
      const opened = await waitFor(
        async () => {
          const s = await focusState(driver, dialog.card);
          return s.where !== 'body' && s;
        },
        { timeout: 5000, what: `the focus to leave the body (${dialog.name})` },
      ).catch(() => ({ where: 'body' }));
      if (opened.where !== 'card') failures.push(`${dialog.name}: opens with the focus ${opened.where} ${opened.what ?? ''}`);
      const count = await driver.executeScript(
        `return document.querySelector(arguments[0]).querySelectorAll('button, input, select, textarea, a[href]').length`,
        dialog.card,
      );
      const scroll = (await focusState(driver, dialog.card)).scroll;
      for (const shift of [true, false]) {
        for (let i = 0; i < count + 2; i++) {
          const s = await tab(driver, dialog.card, shift);
          if (s.where !== 'card' || s.scroll !== scroll) {
            failures.push(`${dialog.name}: ${shift ? 'Shift+Tab' : 'Tab'} ${i + 1} leaves to ${s.where} ${s.what} (scroll ${s.scroll} of ${scroll})`);
            break;
          }
        }
      }
      xdotool(env.display, 'key', '--clearmodifiers', 'Escape');
      await waitFor(async () => (await driver.findElements(By.css(dialog.card))).length === 0, { what: `${dialog.name} to close` });
      const back = await waitFor(
        () =>
          driver.executeScript('return document.activeElement === document.querySelector(arguments[0])', dialog.open[0]),
        { timeout: 5000, what: 'the focus back' },
      ).catch(() => false);
      if (!back) failures.push(`${dialog.name}: the focus does not go back to ${dialog.open[0]}`);
    }
    assert.deepEqual(failures, []);
  } finally {
    await app.quit();
  }
});

// The menus with real X keys: the first entry has the focus, Down, End, Home and Up move it (round),
// Escape closes the menu and gives the focus back to its button, Return presses an entry.
const MENUS = [
  { name: 'export', open: ['.export-btn'], menu: '.export-menu', button: '.export-btn' },
  { name: 'actions', open: ['[data-action="actions-menu"]'], menu: '[data-menu="actions"]', button: '[data-action="actions-menu"]' },
  { name: 'tools', open: ['[data-action="tools-menu"]'], menu: '[data-menu="tools"]', button: '[data-action="tools-menu"]' },
  { name: 'map area', open: ['[data-tab="map"]', '[data-action="map-area-menu"]'], menu: '[data-map="area-menu"]', button: '[data-action="map-area-menu"]' },
];

test('the menus answer the arrows, Home, End, Escape and Return', async () => {
  const app = await startWithDatabase(env, { name: 'Menüs', gpx: [GPX], row: 'GC7FA4' });
  const { driver } = app;
  const entry = () =>
    driver.executeScript(
      `const a = document.activeElement; return a && a.closest('[role="menu"]') ? a.textContent.trim() : a === document.body ? 'body' : a.outerHTML.slice(0, 80);`,
    );
  const enabled = (menu) =>
    driver.executeScript(
      `return [...document.querySelectorAll(arguments[0] + ' [role="menuitem"]')].filter((b) => !b.disabled).map((b) => b.textContent.trim());`,
      menu,
    );
  const keyTo = async (key, want) => {
    xdotool(env.display, 'key', '--clearmodifiers', key);
    await waitFor(async () => (await entry()) === want, { what: `${key} to reach ${want}` });
  };
  try {
    xdotool(env.display, 'windowactivate', '--sync', mainWindowId(env.display));
    for (const m of MENUS) {
      for (const css of m.open) await (await shown(driver, By.css(css))).click();
      await shown(driver, By.css(m.menu));
      const items = await enabled(m.menu);
      assert.ok(items.length > 1, `${m.name}: ${JSON.stringify(items)}`);
      await waitFor(async () => (await entry()) === items[0], { what: `${m.name}: the first entry focused` });
      await keyTo('Down', items[1]);
      await keyTo('End', items.at(-1));
      await keyTo('Down', items[0]);
      await keyTo('Up', items.at(-1));
      await keyTo('Home', items[0]);
      xdotool(env.display, 'key', '--clearmodifiers', 'Escape');
      await waitFor(async () => (await driver.findElements(By.css(m.menu))).length === 0, { what: `${m.name} to close` });
      await waitFor(() => driver.executeScript('return document.activeElement === document.querySelector(arguments[0])', m.button), {
        what: `${m.name}: the focus back on its button`,
      });
    }
    // Return presses the focused entry: the tools menu's last one opens the tour planner.
    await (await shown(driver, By.css('[data-tab="caches"]'))).click();
    await (await shown(driver, By.css('[data-action="tools-menu"]'))).click();
    const tools = await enabled('[data-menu="tools"]');
    await waitFor(async () => (await entry()) === tools[0], { what: 'the first tools entry focused' });
    await keyTo('End', tools.at(-1));
    xdotool(env.display, 'key', '--clearmodifiers', 'Return');
    await shown(driver, By.css('.tour-dialog'));
  } finally {
    await app.quit();
  }
});
