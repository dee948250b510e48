// Screenshots of the real main window in both themes (run by hand, not by CTest):
//   TREVANTO_TEST_BIN=build/trevanto-test TREVANTO_SCREENSHOT_DIR=/tmp/shots node --test tests/e2e/screenshots.shot.mjs
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { By } from 'selenium-webdriver';
import { invoke, mainWindowId, shown, startApp, useDisplayAndDataFolder, waitFor, xdotool } from './support.mjs';

const FIXTURES = path.resolve(import.meta.dirname, '../fixtures');

const env = useDisplayAndDataFolder({ keepable: false });

async function pageShown(driver) {
  await waitFor(() => driver.executeScript('return !!document.querySelector(".db-switcher-name")'), { what: 'the top bar' });
}

// Resolves once the page has painted what it now shows: two animation frames have been drawn.
const painted = (driver) =>
  driver.executeAsyncScript(
    'const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));',
  );

test('screenshots of the main window in both themes', async () => {
  const out = process.env.TREVANTO_SCREENSHOT_DIR ?? '/tmp/trevanto-screenshots';
  fs.mkdirSync(out, { recursive: true });
  const app = await startApp(env.display, env.xdg);
  try {
    await pageShown(app.driver);
    await invoke(app.driver, 'create_database', { name: 'Home' });
    const gpx = fs.readdirSync(path.join(FIXTURES, 'gpx')).filter((f) => f.endsWith('.gpx')).map((f) => path.join(FIXTURES, 'gpx', f));
    await invoke(app.driver, 'import_gpx_files', { paths: gpx });
    for (const theme of ['dark', 'light']) {
      const settings = (await invoke(app.driver, 'get_app_settings')).ok;
      await invoke(app.driver, 'save_app_settings', { settings: { ...settings, theme } });
      await app.driver.navigate().refresh();
      await pageShown(app.driver);
      await (await shown(app.driver, By.css('.tab-btn[data-tab="databases"]'))).click();
      await waitFor(() => app.driver.executeScript(`return document.documentElement.dataset.theme === "${theme}"`), { what: theme });
      await shown(app.driver, By.css('.databases-view'));
      await painted(app.driver);
      const png = await app.driver.takeScreenshot();
      fs.writeFileSync(path.join(out, `app-${theme}.png`), Buffer.from(png, 'base64'));
      // the caches tab with the imported fixtures, one row selected
      await (await shown(app.driver, By.css('.tab-btn[data-tab="caches"]'))).click();
      await waitFor(() => app.driver.executeScript('return document.querySelectorAll("tbody tr[data-gc-code]").length > 0'), { what: 'table rows' });
      const cell = await shown(app.driver, By.css('tbody tr[data-gc-code] td[data-col="gcCode"]'));
      const code = await cell.getText();
      await cell.click();
      await shown(app.driver, By.css(`.detail-drawer[data-gc-code="${code}"]`));
      await painted(app.driver);
      const table = await app.driver.takeScreenshot();
      fs.writeFileSync(path.join(out, `caches-${theme}.png`), Buffer.from(table, 'base64'));
    }
    // The whole window in both themes and languages at 1100 and 1024 px, with the statistics tab open and a
    // filter on (the map tab's count, the toolbar's badges and reset button), as the X server shows it.
    for (const theme of ['dark', 'light'])
      for (const language of ['de', 'en'])
        for (const width of [1100, 1024]) {
          const settings = (await invoke(app.driver, 'get_app_settings')).ok;
          await invoke(app.driver, 'save_app_settings', { settings: { ...settings, theme, language } });
          await app.driver.navigate().refresh();
          await pageShown(app.driver);
          xdotool(env.display, 'windowsize', mainWindowId(env.display), String(width), '750');
          await waitFor(() => app.driver.executeScript(`return window.innerWidth === ${width} && document.documentElement.lang === "${language}"`), {
            what: `${language} at ${width} px`,
          });
          await (await shown(app.driver, By.css('[data-action="tools-menu"]'))).click();
          await (await shown(app.driver, By.css('[data-action="found-stats"]'))).click();
          await (await shown(app.driver, By.css('.tab-btn[data-tab="caches"]'))).click();
          await (await shown(app.driver, By.css('[data-action="flag-filter"]'))).click();
          await shown(app.driver, By.css('[data-action="reset-filters"]'));
          await painted(app.driver);
          await invoke(app.driver, 'e2e_popups', { path: path.join(out, `window-${theme}-${language}-${width}.png`) });
        }
  } finally {
    await app.quit();
  }
});
