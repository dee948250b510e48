// Page benchmark in headless Chromium: the built page with the fake bridge and 200 caches; the time from the
// tools menu's click to the tour planner showing 200 stops (limit 300 ms). Run after the page is built.
import { startFakePage } from "./fakePage.mjs";

const N = 200;
const caches = Array.from({ length: N }, (_, i) => ({
  gcCode: `GC${(10000 + i).toString(36).toUpperCase()}`,
  name: `Cache ${i}`,
  lat: 50 + ((i * 37) % 100) / 200,
  lon: 8 + ((i * 53) % 100) / 150,
}));
const fixture = {
  databases: [{ path: "/home/geo/.local/share/com.trevanto.app/databases/Bench.db", sizeBytes: 1, caches }],
  recent: [],
  activePath: "/home/geo/.local/share/com.trevanto.app/databases/Bench.db",
  settings: { language: "de", homeLat: 50.2, homeLon: 8.3, checkForUpdates: false },
};

const { server, fakeScript, browser, url } = await startFakePage();
try {
  const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
  await page.addInitScript((fx) => {
    window.__FAKE_FIXTURE__ = fx;
  }, fixture);
  await page.addInitScript({ content: fakeScript });
  await page.goto(url);
  await page.locator("tbody tr[data-gc-code]").first().waitFor({ timeout: 60000 });
  const open = async () => {
    await page.locator('[data-action="tools-menu"]').click();
    const t0 = await page.evaluate(() => performance.now());
    await page.locator('[data-menu="tools"] [data-action="tour-planner"]').click();
    await page.waitForFunction((n) => document.querySelectorAll("[data-stop]").length === n, N);
    return (await page.evaluate(() => performance.now())) - t0;
  };
  // The first opening puts the first 50 filtered caches in; load all 200, close, then measure.
  await open().catch(() => {});
  await page.locator('[data-action="tour-load-filtered"]').click();
  await page.keyboard.press("Escape");
  const times = [];
  for (let i = 0; i < 5; i++) {
    times.push(await open());
    await page.keyboard.press("Escape");
    await page.locator(".tour-dialog").waitFor({ state: "detached" });
  }
  times.sort((a, b) => a - b);
  console.log(`tour planner with ${N} stops opens in ${times[2].toFixed(0)} ms (median of 5; limit 300 ms)`);
} finally {
  await browser.close();
  server.close();
}
