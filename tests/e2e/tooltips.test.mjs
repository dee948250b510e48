// Tooltips in the real window under Xvfb, with the pointer moved and clicked by xdotool: a press hides the
// tooltip of the element under the pointer for good (it comes back on another title), and a native dialog
// that takes the focus never lies under the tooltip of the window behind.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  focusedDialog,
  invoke,
  mainWindowId,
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
    // Another title shows its tooltip as before.
    await hover('button[title="Hilfe"]', 'Hilfe');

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
