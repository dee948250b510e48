// Page benchmark in headless Chromium: the caches tab with 100,000 generated caches. Prints the time to
// the first rows, frame times while the table scrolls, and the time from a header click to the sorted rows.
// Scrolling is measured as the intervals between requestAnimationFrame callbacks while each callback moves
// the scroller by a fixed step (the frame rate the page itself achieves, capped by the 60 Hz begin-frame
// clock; software raster). For scale it also measures the same harness on a static copy of the rendered
// table (same elements and CSS, no React), which is the ceiling this browser reaches here.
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
const browser = await chromium.launch({
  executablePath: process.env.TREVANTO_CHROMIUM ?? "/usr/bin/chromium",
  headless: true,
  args: asRoot ? ["--no-sandbox"] : [],
});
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
  const metric = async () =>
    Object.fromEntries((await cdp.send("Performance.getMetrics")).metrics.map((m) => [m.name, m.value]));
  const m0 = await metric();
  // Frame intervals while each frame moves the scroller by STEP px; with wrap, the position cycles within
  // the scrollable height (for the static copy, which holds only the rendered rows).
  const scrollFrames = (STEP, COUNT, wrap) =>
    page.evaluate(
      ([STEP, COUNT, wrap]) =>
        new Promise((done) => {
          const el = document.querySelector(".cache-table-scroll");
          const max = el.scrollHeight - el.clientHeight;
          const times = [];
          let last = performance.now();
          let n = 0;
          const step = (now) => {
            times.push(now - last);
            last = now;
            el.scrollTop = wrap ? (el.scrollTop + STEP) % max : el.scrollTop + STEP;
            if (++n < COUNT) requestAnimationFrame(step);
            else done(times.slice(5));
          };
          requestAnimationFrame(step);
        }),
      [STEP, COUNT, wrap],
    );
  const describe = (frames) => {
    const sorted = [...frames].sort((a, b) => a - b);
    const mean = sorted.reduce((s, x) => s + x, 0) / sorted.length;
    const p95 = sorted[Math.floor(sorted.length * 0.95)];
    const over = sorted.filter((f) => f > 1000 / 60 + 2).length;
    return `mean ${mean.toFixed(2)} ms (${(1000 / mean).toFixed(1)} fps), p95 ${p95.toFixed(2)} ms, frames over 18.7 ms: ${over}`;
  };
  const STEP = Number(process.env.SCROLL_STEP ?? 132);
  const frames = await scrollFrames(STEP, 600, false);
  const m1 = await metric();
  const per = (k) => (((m1[k] - m0[k]) * 1000) / frames.length).toFixed(2);
  console.log(
    `per frame: script ${per("ScriptDuration")} ms, layout ${per("LayoutDuration")} ms, style ${per("RecalcStyleDuration")} ms, task ${per("TaskDuration")} ms`,
  );
  const slow = await scrollFrames(1, 300, false);
  // The same fast scroll in a larger window (more rows on screen, more pixels to draw).
  await page.setViewportSize({ width: 1920, height: 1200 });
  await page.waitForTimeout(300);
  const large = await scrollFrames(STEP, 600, false);
  await page.setViewportSize({ width: 1400, height: 900 });
  await page.waitForTimeout(300);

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
  console.log(`scrolling ${STEP} px per frame, ${frames.length} frames: ${describe(frames)}`);
  console.log(`scrolling 1 px per frame, ${slow.length} frames: ${describe(slow)}`);
  console.log(`scrolling ${STEP} px per frame in a 1920×1200 window, ${large.length} frames: ${describe(large)}`);
  console.log(`sort by name (click to painted rows): ${sortMs.toFixed(0)} ms`);

  // Ceiling of the harness: the rendered rows copied into a tree React no longer owns, scrolled the same way.
  await page.evaluate(() => {
    const el = document.querySelector(".cache-table-scroll");
    el.scrollTop = 0;
  });
  await page.waitForTimeout(200);
  const staticRows = await page.evaluate(() => {
    const root = document.getElementById("root");
    const copy = root.cloneNode(true);
    root.replaceWith(copy);
    const table = copy.querySelector(".cache-table");
    table.style.height = "";
    for (const page of table.querySelectorAll("tbody.cache-page")) {
      page.style.transform = "";
      page.classList.remove("cache-page");
    }
    return table.querySelectorAll("tr[data-gc-code]").length;
  });
  const ceiling = await scrollFrames(STEP, 600, true);
  console.log(
    `harness ceiling, static copy of the table (${staticRows} rows, no React) at ${STEP} px per frame: ${describe(ceiling)}`,
  );
} finally {
  await browser.close();
  server.close();
  await rm(out, { recursive: true, force: true });
}
