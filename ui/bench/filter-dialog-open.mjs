// Page benchmark in headless Chromium: the built page with the fake bridge and 100,000 caches. Prints the
// time from the toolbar's filter button to the dialog's preview count (limit 150 ms), from one edit to its
// updated count (limit 50 ms), and the health check's opening and threshold change (analysis limit
// 200 ms). Run after the page is built.
import { startFakePage } from "./fakePage.mjs";

const N = 100_000;
const DB = "/home/geo/.local/share/com.trevanto.app/databases/Bench.db";

const { server, fakeScript, browser, url } = await startFakePage();

const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];

// In the page: changes an input's value as typing does and waits until the element `watch` shows another
// text; answers the milliseconds from the change to the next frame after it (not a number after 10 s).
function editAndWait([selector, value, watch]) {
  return new Promise((resolve) => {
    const input = document.querySelector(selector);
    const target = document.querySelector(watch);
    const before = target.textContent;
    const proto = input instanceof HTMLSelectElement ? HTMLSelectElement.prototype : HTMLInputElement.prototype;
    const setter = Object.getOwnPropertyDescriptor(proto, "value").set;
    const t0 = performance.now();
    const done = () => requestAnimationFrame(() => resolve(performance.now() - t0));
    const observer = new MutationObserver(() => {
      if (target.textContent !== before) {
        observer.disconnect();
        done();
      }
    });
    observer.observe(target, { childList: true, characterData: true, subtree: true });
    setTimeout(() => {
      observer.disconnect();
      resolve(Number.NaN);
    }, 10000);
    setter.call(input, value);
    input.dispatchEvent(new Event(input instanceof HTMLSelectElement ? "change" : "input", { bubbles: true }));
  });
}

try {
  const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
  await page.addInitScript(
    ([n, path]) => {
      const typesList = [
        "Traditional Cache",
        "Multi-cache",
        "Unknown Cache",
        "Earthcache",
        "Virtual Cache",
        "Lab Cache",
      ];
      const sizes = ["Micro", "Small", "Regular", "Large", "Other"];
      const caches = [];
      for (let i = 0; i < n; i++) {
        caches.push({
          gcCode: `GC${(0x10000 + i).toString(36).toUpperCase()}`,
          name: `Cache ${i % 977} ${i}`,
          cacheType: typesList[i % typesList.length],
          container: sizes[(i * 7) % sizes.length],
          lat: 47 + ((i * 7919) % 80000) / 10000,
          lon: 6 + ((i * 104729) % 90000) / 10000,
          owner: `owner${i % 5000}`,
          found: i % 3 === 0,
          logCount: i % 17,
          consecutiveDnfCount: i % 4,
          hasNeedsMaintenance: i % 50 === 0,
          lastFoundDate: i % 5 === 0 ? null : `202${i % 5}-0${1 + (i % 9)}-1${i % 9}`,
          importedAt: `2025-0${1 + (i % 9)}-01T10:00:00Z`,
          attributes: [{ attributeId: 1 + (i % 70), inc: i % 5 !== 0 }],
        });
      }
      window.__FAKE_FIXTURE__ = {
        databases: [{ path, sizeBytes: 1, caches }],
        recent: [],
        activePath: path,
        settings: { language: "de", homeLat: 50.2, homeLon: 8.3, checkForUpdates: false },
      };
    },
    [N, DB],
  );
  await page.addInitScript({ content: fakeScript });
  await page.goto(url);
  await page.locator("tbody tr[data-gc-code]").first().waitFor({ timeout: 120000 });

  const opening = [];
  for (let i = 0; i < 5; i++) {
    const t0 = await page.evaluate(() => performance.now());
    await page.locator('[data-action="open-filter"]').click();
    await page.locator(".filter-preview").waitFor();
    opening.push((await page.evaluate(() => performance.now())) - t0);
    await page.keyboard.press("Escape");
    await page.locator(".filter-dialog").waitFor({ state: "detached" });
  }
  console.log(`filter dialog with ${N} caches opens in ${median(opening).toFixed(0)} ms (median of 5; limit 150 ms)`);

  await page.locator('[data-action="open-filter"]').click();
  const edits = [];
  const owner = '.filter-dialog [data-field="ownerQuery"] input';
  for (const value of [
    "owner1",
    "owner12",
    "owner123",
    "owner1234",
    "owner123",
    "owner12",
    "owner1",
    "owner2",
    "owner3",
  ]) {
    edits.push(await page.evaluate(editAndWait, [owner, value, ".filter-preview"]));
  }
  console.log(`filter dialog preview count after one edit: ${median(edits).toFixed(0)} ms (median of 9; limit 50 ms)`);
  await page.keyboard.press("Escape");

  const healthOpen = [];
  for (let i = 0; i < 3; i++) {
    await page.locator('[data-action="tools-menu"]').click();
    const t0 = await page.evaluate(() => performance.now());
    await page.locator('[data-menu="tools"] [data-action="db-health"]').click();
    await page.locator(".health-summary-title").waitFor();
    healthOpen.push((await page.evaluate(() => performance.now())) - t0);
    if (i < 2) {
      await page.keyboard.press("Escape");
      await page.locator(".health-dialog").waitFor({ state: "detached" });
    }
  }
  const changes = [];
  const dnf = '.health-dialog [data-threshold="dnfMinCount"] select';
  const title = '.health-dialog [data-card="dnf"] .health-card-title';
  for (const value of ["3", "1", "2", "3", "2"]) changes.push(await page.evaluate(editAndWait, [dnf, value, title]));
  console.log(
    `health check with ${N} caches opens in ${median(healthOpen).toFixed(0)} ms (median of 3), ` +
      `a threshold change takes ${median(changes).toFixed(0)} ms (median of 5; analysis limit 200 ms)`,
  );
} finally {
  await browser.close();
  server.close();
}
