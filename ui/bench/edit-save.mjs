// Page benchmark in headless Chromium: the built page with the fake bridge and 100,000 caches. Prints the
// time from the answer of update_cache to the repainted table row (target 100 ms), and beside it the same
// run's filter pass over as many caches (target 50 ms). Run after the page is built.
import { join } from "node:path";
import { createServer as createViteServer } from "vite";
import { startFakePage } from "./fakePage.mjs";

const N = Number(process.env.CACHES ?? 100000);
const RUNS = 5;
const { server, fakeScript, browser, url } = await startFakePage();
// The fixture is generated in the page: 100,000 caches would be slow to hand over as one argument.
const fixtureScript = `(() => {
  const words = ["Bridge", "Forest", "Mill", "Tower", "River", "Stone", "Chapel", "Castle", "Lake", "Hill"];
  const caches = [];
  for (let i = 0; i < ${N}; i++) {
    caches.push({
      gcCode: "GC" + (0x10000 + i).toString(36).toUpperCase(),
      name: words[i % 10] + " " + words[(i * 7) % 10] + " " + i,
      lat: 47 + (i % 800) / 100,
      lon: 6 + ((i * 13) % 900) / 100,
      difficulty: 1 + (i % 9) / 2,
      terrain: 1 + ((i * 5) % 9) / 2,
    });
  }
  const path = "/home/geo/.local/share/com.trevanto.app/databases/Bench.db";
  window.__FAKE_FIXTURE__ = {
    databases: [{ path, sizeBytes: 1, caches }],
    recent: [path],
    activePath: path,
    settings: { language: "de", checkForUpdates: false },
  };
})();`;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
try {
  const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
  await page.addInitScript({ content: fixtureScript });
  await page.addInitScript({ content: fakeScript });
  // Notes the moment update_cache's answer reaches the page.
  await page.addInitScript(() => {
    const wrap = () => {
      const bridge = window.__TRVN__;
      if (!bridge || bridge.__benchWrapped) return;
      const invoke = bridge.invoke.bind(bridge);
      bridge.invoke = async (cmd, args) => {
        const answer = await invoke(cmd, args);
        if (cmd === "update_cache") window.__answeredAt = performance.now();
        return answer;
      };
      bridge.__benchWrapped = true;
    };
    wrap();
    document.addEventListener("DOMContentLoaded", wrap);
  });
  await page.goto(url);
  await page.locator("tbody tr[data-gc-code]").first().waitFor({ timeout: 120000 });
  const code = await page.locator("tbody tr[data-gc-code]").first().getAttribute("data-gc-code");
  const cell = `tr[data-gc-code="${code}"] td[data-col="name"]`;
  await page.locator(cell).click();

  const saves = [];
  for (let i = 0; i < RUNS; i++) {
    const name = `Bench name ${i}`;
    await page.locator(`.detail-drawer[data-gc-code="${code}"] header button[title="Bearbeiten"]`).first().click();
    const dialog = page.locator(".cache-edit-dialog");
    await dialog.locator('input[name="name"]').fill(name);
    await dialog.locator('button[data-action="save-cache"]').click();
    const ms = await page.evaluate(
      ({ selector, text }) =>
        new Promise((done) => {
          const check = () => {
            const el = document.querySelector(selector);
            if (window.__answeredAt !== undefined && el && el.textContent === text) {
              done(performance.now() - window.__answeredAt);
              window.__answeredAt = undefined;
            } else requestAnimationFrame(check);
          };
          check();
        }),
      { selector: cell, text: name },
    );
    saves.push(ms);
    await dialog.waitFor({ state: "detached" });
  }

  console.log(
    `edit save with ${N.toLocaleString("en-US")} caches: ${median(saves).toFixed(1)} ms from the answer to the repainted row (median of ${RUNS}; target 100 ms)`,
  );
} finally {
  await browser.close();
  server.close();
}

// The same run's filter pass: the cache list's filter over 100,000 generated caches with a search text.
const vite = await createViteServer({
  configFile: false,
  root: join(import.meta.dirname, ".."),
  logLevel: "error",
  server: { middlewareMode: true },
});
try {
  const { applyCacheFilter, defaultCacheFilter } = await vite.ssrLoadModule("/src/features/filters/index.ts");
  const { generateCaches } = await vite.ssrLoadModule("/bench/generate.ts");
  const caches = generateCaches(N);
  const home = { lat: 50.1, lon: 8.7 };
  const filter = defaultCacheFilter();
  applyCacheFilter(caches, "x", filter, null, home, null);
  const passes = [];
  for (let i = 0; i < RUNS; i++) {
    const t0 = performance.now();
    applyCacheFilter(caches, i % 2 === 0 ? "bridge mi" : "forest", filter, null, home, null);
    passes.push(performance.now() - t0);
  }
  console.log(
    `same run, filter pass over ${N.toLocaleString("en-US")} caches with a search text: ${median(passes).toFixed(1)} ms (median of ${RUNS}; target 50 ms)`,
  );
} finally {
  await vite.close();
}
