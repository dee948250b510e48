// The real application under Xvfb: WebKit paints an empty date input with today's date in grey. Every
// date field of the page shows an empty value as empty instead (a text of its own over a hidden native
// rendering), and a ticked empty found date in the bulk edit says that the dates will be removed.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { By } from 'selenium-webdriver';
import { invoke, shown, startWithDatabase, useDisplayAndDataFolder, waitFor, xdotool } from './support.mjs';

const FIXTURES = path.resolve(import.meta.dirname, '../fixtures');
const GPX = path.join(FIXTURES, 'gpx', 'merged_GC7FA4_GCGCA8_gpsbabel_gpx10.gpx');
const env = useDisplayAndDataFolder();

// How an empty date field shows: the text over it, whether that text is seen, and the input's text colour.
const emptyField = (driver, css) =>
  driver.executeScript((selector) => {
    const input = document.querySelector(selector);
    if (!input) return null;
    const wrapper = input.closest('.date-input');
    const text = wrapper?.querySelector('.date-input-empty');
    return {
      value: input.value,
      empty: wrapper?.dataset.empty ?? null,
      text: text?.textContent ?? null,
      textShown: !!text && text.getBoundingClientRect().width > 0 && getComputedStyle(text).display !== 'none',
      inputColor: getComputedStyle(input).color,
    };
  }, css);

test('empty date fields read as empty; the bulk edit says that empty found dates are removed', async () => {
  const app = await startWithDatabase(env, { name: 'Daten', gpx: [GPX], row: 'GC7FA4' });
  const { driver } = app;
  try {
    await (await shown(driver, By.css('[data-action="actions-menu"]'))).click();
    await (await shown(driver, By.css('[data-action="bulk-edit"]'))).click();
    const dialog = await shown(driver, By.css('.bulk-edit-dialog'));
    await (await dialog.findElement(By.css('input[name="toggle-found"]'))).click();
    await (await dialog.findElement(By.css('input[name="toggle-foundDate"]'))).click();
    const bulk = await emptyField(driver, '.bulk-edit-dialog input[name="bulk-foundDate"]');
    assert.deepEqual(bulk, { value: '', empty: 'true', text: 'Kein Datum', textShown: true, inputColor: 'rgba(0, 0, 0, 0)' });
    const hint = await dialog.findElement(By.css('[data-group="foundDate"] .bulk-edit-clear-hint'));
    assert.equal(await hint.getText(), 'Leer = Funddatum entfernen');
    assert.ok(await hint.isDisplayed());
    fs.writeFileSync(path.join(env.xdg, 'bulk-edit-empty-date.png'), await driver.takeScreenshot(), 'base64');
    // With the focus the field's own text goes, and the engine's rendering stays hidden until a key starts
    // an entry: no greyed date of today.
    await driver.executeScript(() => document.querySelector('.bulk-edit-dialog input[name="bulk-foundDate"]').focus());
    const focused = await emptyField(driver, '.bulk-edit-dialog input[name="bulk-foundDate"]');
    assert.equal(focused.textShown, false);
    assert.equal(focused.inputColor, 'rgba(0, 0, 0, 0)');
    await (await dialog.findElement(By.css('button.icon-btn[aria-label="Schließen"]'))).click();
    await waitFor(async () => (await driver.findElements(By.css('.bulk-edit-dialog'))).length === 0, { what: 'the bulk edit to close' });

    // The edit dialog of a cache without a found date.
    await (await shown(driver, By.css('tr[data-gc-code="GC7FA4"] td[data-col="name"]'))).click();
    await (await shown(driver, By.css('.detail-drawer[data-gc-code="GC7FA4"] header button[title="Bearbeiten"]'))).click();
    await shown(driver, By.css('.cache-edit-dialog'));
    const found = await emptyField(driver, '.cache-edit-dialog input[name="foundDate"]');
    assert.deepEqual(found, { value: '', empty: 'true', text: 'Kein Datum', textShown: true, inputColor: 'rgba(0, 0, 0, 0)' });
    const placed = await emptyField(driver, '.cache-edit-dialog input[name="placedDate"]');
    assert.equal(placed.empty, null, 'a placed date is shown as it is');
    assert.notEqual(placed.value, '');
    fs.writeFileSync(path.join(env.xdg, 'edit-empty-found-date.png'), await driver.takeScreenshot(), 'base64');

    // What the window shows inside a field (its border left out): the figures of e2e_view_pixels.
    const painted = async (name) => {
      const r = await driver.executeScript((css) => {
        const b = document.querySelector(css).getBoundingClientRect();
        return { x: Math.round(b.left) + 3, y: Math.round(b.top) + 3, width: Math.round(b.width) - 6, height: Math.round(b.height) - 6 };
      }, `.cache-edit-dialog input[name="${name}"]`);
      return (await invoke(driver, 'e2e_view_pixels', r)).ok;
    };
    // The dialog is on screen once the name field shows its text; then an empty field shows its background alone.
    await waitFor(async () => (await painted('name')).colours > 10, { what: 'the edit dialog on screen' });
    const time = await painted('foundTime');
    assert.equal(time.colours, 1, `the empty found time shows nothing (${JSON.stringify(time)})`);
    await driver.executeScript(() => document.querySelector('.cache-edit-dialog input[name="foundDate"]').focus());
    await waitFor(async () => (await emptyField(driver, '.cache-edit-dialog input[name="foundDate"]')).textShown === false, {
      what: 'the found date’s own text to go with the focus',
    });
    await waitFor(async () => (await painted('foundDate')).colours === 1, { what: 'the focused empty found date to show nothing' });
    // A typed digit starts an entry: the engine's fields show.
    xdotool(env.display, 'type', '1');
    await waitFor(async () => (await painted('foundDate')).colours > 10, { what: 'the entry to show' });
    assert.equal((await emptyField(driver, '.cache-edit-dialog input[name="foundDate"]')).empty, null);
  } finally {
    await app.quit();
  }
});
