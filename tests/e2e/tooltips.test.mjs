// Tooltips and pop-up lists in the real window under Xvfb, with the pointer moved and clicked by xdotool: a
// press hides the tooltip of the element under the pointer for good (it comes back on another title), a
// native dialog that takes the focus never lies under the tooltip of the window behind, and what the X server
// shows of a tooltip and of a <select>'s list is their text on their background, never a black box.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { By } from 'selenium-webdriver';
import {
  focusedDialog,
  invoke,
  mainWindowId,
  shown,
  startWithDatabase,
  useDisplayAndDataFolder,
  waitFor,
  windowIds,
  xdotool,
} from './support.mjs';
import { CACHE_GPX } from './site/site.mjs';

const env = useDisplayAndDataFolder();

test('a press or a dialog hides the tooltip', async () => {
  const app = await startWithDatabase(env, { name: 'Tipps', gpx: [CACHE_GPX], row: 'GC7FA4' });
  try {
    const { driver } = app;
    const win = mainWindowId(env.display);
    const tooltips = async () => (await invoke(driver, 'e2e_tooltips')).ok;
    const centre = (css) =>
      driver.executeScript(
        `const r = document.querySelector(arguments[0]).getBoundingClientRect();
         return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];`,
        css,
      );
    const pointTo = ([x, y]) => xdotool(env.display, 'mousemove', '--window', win, String(x), String(y));
    // Hovers the element until its tooltip is on screen (a second small move starts GTK's query). A busy web
    // process can report the title under the pointer only after GTK asked for it: then the pointer moves by a
    // pixel again, as a hand would, once GTK's hover delay has passed without a tooltip.
    const hover = async (css, text) => {
      const [x, y] = await centre(css);
      pointTo([x, y]);
      let at = [x + 1, y];
      pointTo(at);
      let moved = Date.now();
      await waitFor(
        async () => {
          if ((await tooltips()).shown.includes(text)) return true;
          if (Date.now() - moved > 2000) {
            at = [at[0] === x + 1 ? x + 2 : x + 1, y];
            pointTo(at);
            moved = Date.now();
          }
          return false;
        },
        { what: `the tooltip "${text}"` },
      );
      return at;
    };

    // A click on the column header sorts the table; its tooltip goes and is no longer offered there.
    const header = await hover('th[title="Name"]', 'Name');
    xdotool(env.display, 'click', '1');
    await waitFor(
      async () => {
        const t = await tooltips();
        return t.shown.length === 0 && !t.offered;
      },
      { what: 'the header tooltip to go' },
    );
    pointTo([header[0] + 2, header[1]]);
    assert.equal((await tooltips()).offered, false, 'no tooltip offered on the clicked header');
    // Another title shows its tooltip as before, painted: the tooltip's opaque background with its text.
    await hover('button[title="Hilfe"]', 'Hilfe');
    const [tip] = (await invoke(driver, 'e2e_popups')).ok.filter((p) => p.kind === 'tooltip');
    assert.equal(tip.text, 'Hilfe');
    assert.equal(tip.pixels.common, '#1d2630', JSON.stringify(tip));
    assert.ok(tip.pixels.blackShare < 0.02 && tip.pixels.colours > 10, `the tooltip shows its text: ${JSON.stringify(tip)}`);

    // A native message box takes the focus: the tooltip of the button behind it goes.
    await driver.executeScript('window.__TRVN__.message("Tooltip-Probe", { title: "Tooltip-Probe" }); return true;');
    const dialog = await focusedDialog(env.display, 'Tooltip-Probe');
    await waitFor(async () => (await tooltips()).shown.length === 0, { what: 'the tooltip to go under the dialog' });
    xdotool(env.display, 'key', 'Return');
    await waitFor(() => !windowIds(env.display, '^Tooltip-Probe$').includes(dialog), { what: 'the message box to close' });
  } finally {
    await app.quit();
  }
});

test('a select opens a painted list', async () => {
  const app = await startWithDatabase(env, { name: 'Listen', gpx: [CACHE_GPX], row: 'GC7FA4' });
  try {
    const { driver } = app;
    const win = mainWindowId(env.display);
    await (await shown(driver, By.css('tr[data-gc-code="GC7FA4"] td[data-col="name"]'))).click();
    await (await shown(driver, By.css('.detail-drawer[data-gc-code="GC7FA4"] header button[title="Bearbeiten"]'))).click();
    await shown(driver, By.css('.cache-edit-dialog select[name="difficulty"]'));
    const [x, y] = await driver.executeScript(() => {
      const r = document.querySelector('.cache-edit-dialog select[name="difficulty"]').getBoundingClientRect();
      return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];
    });
    xdotool(env.display, 'mousemove', '--window', win, String(x), String(y));
    xdotool(env.display, 'click', '1');
    // The list is on screen once its window is mapped and drawn: mostly its light background, with the
    // texts of the ten ratings and the dash.
    const list = await waitFor(
      async () => (await invoke(driver, 'e2e_popups')).ok.find((p) => p.height > 100 && p.pixels?.colours > 10),
      { what: 'the painted list of the select' },
    );
    assert.ok(list.pixels.blackShare < 0.05, `the list is no black box: ${JSON.stringify(list)}`);
    xdotool(env.display, 'key', 'Escape');
    await waitFor(async () => (await invoke(driver, 'e2e_popups')).ok.length === 0, { what: 'the list to close' });
  } finally {
    await app.quit();
  }
});
