// Page benchmark in headless Chromium: the built page with the fake bridge and 200 caches; the time from the
// tools menu's click to the tour planner showing 200 stops (limit 300 ms). Run after the page is built.
import { readFile, stat } from "node:fs/promises";
import { createServer } from "node:http";
import { extname, join } from "node:path";
import { build } from "vite";
import { chromium } from "playwright-core";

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

const dist = process.env.TREVANTO_UI_DIST ?? join(import.meta.dirname, "../dist");
const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".png": "image/png" };
const server = createServer(async (req, res) => {
  let file = join(dist, (req.url ?? "/").split("?")[0]);
  if (!(await stat(file).catch(() => null))?.isFile()) file = join(dist, "index.html");
  res.writeHead(200, { "content-type": types[extname(file)] ?? "application/octet-stream" });
  res.end(await readFile(file));
});
await new Promise((ok) => server.listen(0, "127.0.0.1", ok));
const bundle = await build({
  configFile: false,
  logLevel: "silent",
  build: {
    write: false,
    minify: false,
    lib: { entry: join(import.meta.dirname, "../tests/fake-bridge/entry.ts"), formats: ["iife"], name: "fakeBridge" },
  },
});
const fakeScript = (Array.isArray(bundle) ? bundle[0] : bundle).output[0].code;
const asRoot = typeof process.getuid === "function" && process.getuid() === 0;
const browser = await chromium.launch({
  executablePath: process.env.TREVANTO_CHROMIUM ?? "/usr/bin/chromium",
  headless: true,
  args: asRoot ? ["--no-sandbox"] : [],
});
try {
  const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
  await page.addInitScript((fx) => {
    window.__FAKE_FIXTURE__ = fx;
  }, fixture);
  await page.addInitScript({ content: fakeScript });
  await page.goto(`http://127.0.0.1:${server.address().port}/index.html`);
  await page.locator("tbody tr[data-gc-code]").first().waitFor({ timeout: 60000 });
  const open = async () => {
    await page.locator('[data-action="tools-menu"]').click();
    const t0 = await page.evaluate(() => performance.now());
    await page.locator('[data-tool="tour-planner"]').click();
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
