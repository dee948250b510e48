// Page benchmark in headless Chromium: the caches tab with 100,000 generated caches. Prints the time to
// the first rows, frame times while the table scrolls, and the time from a header click to the sorted rows.
import { mkdtemp, readFile, rm, stat } from "node:fs/promises";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { extname, join } from "node:path";
import { build } from "vite";
import react from "@vitejs/plugin-react";
import { chromium } from "playwright-core";

const N = Number(process.env.CACHES ?? 100000);
const here = import.meta.dirname;
const out = await mkdtemp(join(tmpdir(), "trvn-page-bench-"));
process.env.NODE_ENV = "production";
await build({
  configFile: false,
  mode: "production",
  root: join(here, "../tests/page/cachelist"),
  plugins: [react()],
  logLevel: "error",
  build: { outDir: out, emptyOutDir: true, target: "es2022" },
});

const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css" };
const server = createServer(async (req, res) => {
  let file = join(out, (req.url ?? "/").split("?")[0]);
  if (!(await stat(file).catch(() => null))?.isFile()) file = join(out, "index.html");
  res.writeHead(200, { "content-type": types[extname(file)] ?? "application/octet-stream" });
  res.end(await readFile(file));
});
await new Promise((ok) => server.listen(0, "127.0.0.1", ok));
const url = `http://127.0.0.1:${server.address().port}/index.html?n=${N}`;

const asRoot = typeof process.getuid === "function" && process.getuid() === 0;
const browser = await chromium.launch({ executablePath: process.env.TREVANTO_CHROMIUM ?? "/usr/bin/chromium", headless: true, args: asRoot ? ["--no-sandbox"] : [] });
try {
  const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
  const t0 = Date.now();
  await page.goto(url);
  await page.locator("tbody tr[data-gc-code]").first().waitFor({ timeout: 120000 });
  const firstRows = Date.now() - t0;

  const idle = await page.evaluate(
    () =>
      new Promise((done) => {
        const times = [];
        let last = performance.now();
        const step = (now) => {
          times.push(now - last);
          last = now;
          if (times.length < 120) requestAnimationFrame(step);
          else done(times.slice(5).reduce((s, x) => s + x, 0) / 115);
        };
        requestAnimationFrame(step);
      }),
  );
  console.log(`idle frame interval: ${idle.toFixed(2)} ms`);
  const work = await page.evaluate(() => {
    const el = document.querySelector(".cache-table-scroll");
    const t = [];
    for (let i = 0; i < 50; i++) {
      const s = performance.now();
      el.scrollTop += 33 * 4;
      el.dispatchEvent(new Event("scroll"));
      void document.body.offsetHeight;
      t.push(performance.now() - s);
    }
    return t.reduce((a, b) => a + b, 0) / t.length;
  });
  console.log(`scroll handling and layout per step: ${work.toFixed(2)} ms`);
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Performance.enable");
  const metric = async () => Object.fromEntries((await cdp.send("Performance.getMetrics")).metrics.map((m) => [m.name, m.value]));
  const m0 = await metric();
  const frames = await page.evaluate(
    (STEP) =>
      new Promise((done) => {
        const el = document.querySelector(".cache-table-scroll");
        const times = [];
        let last = performance.now();
        let n = 0;
        const step = (now) => {
          times.push(now - last);
          last = now;
          el.scrollTop += Number(STEP);
          if (++n < 600) requestAnimationFrame(step);
          else done(times.slice(5));
        };
        requestAnimationFrame(step);
      }),
    Number(process.env.SCROLL_STEP ?? 132),
  );
  const m1 = await metric();
  const per = (k) => (((m1[k] - m0[k]) * 1000) / frames.length).toFixed(2);
  console.log(`per frame: script ${per("ScriptDuration")} ms, layout ${per("LayoutDuration")} ms, style ${per("RecalcStyleDuration")} ms, task ${per("TaskDuration")} ms`);
  frames.sort((a, b) => a - b);
  const mean = frames.reduce((s, x) => s + x, 0) / frames.length;
  const p95 = frames[Math.floor(frames.length * 0.95)];
  const over = frames.filter((f) => f > 1000 / 60 + 2).length;

  const sortMs = await page.evaluate(
    () =>
      new Promise((done) => {
        const th = document.querySelector('th[data-col="name"]');
        const start = performance.now();
        th.click();
        requestAnimationFrame(() => setTimeout(() => done(performance.now() - start), 0));
      }),
  );

  console.log(`caches: ${N}`);
  console.log(`first rows shown after load: ${firstRows} ms`);
  console.log(`scrolling, ${frames.length} frames: mean ${mean.toFixed(2)} ms (${(1000 / mean).toFixed(1)} fps), p95 ${p95.toFixed(2)} ms, frames over 18.7 ms: ${over}`);
  console.log(`sort by name (click to painted rows): ${sortMs.toFixed(0)} ms`);
} finally {
  await browser.close();
  server.close();
  await rm(out, { recursive: true, force: true });
}
