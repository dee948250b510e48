// Map benchmark in headless Chromium at 1400 × 900 with 100,000 generated caches over Germany (all in view
// at zoom 6). Prints, for the map view's markers (drawn into the tiles): the time to the first markers, the
// repaint after a pan with all in view and at zoom 12, pan and zoom frame times beside the empty map's, the
// cluster rebuild, click to info card and the heap; and for scale the same caches as two Leaflet circle
// markers each.
// Tiles are not loaded (the page has no tile server; requests outside the page's server are aborted).
import { mkdtemp, readFile, stat } from "node:fs/promises";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { extname, join } from "node:path";
import { build } from "vite";
import react from "@vitejs/plugin-react";
import { chromium } from "playwright-core";

const N = Number(process.env.CACHES ?? 100000);
const here = import.meta.dirname;
const out = await mkdtemp(join(tmpdir(), "trvn-map-bench-"));
process.env.NODE_ENV = "production";
await build({
  configFile: false,
  mode: "production",
  root: join(here, "map-page"),
  plugins: [react()],
  logLevel: "error",
  build: { outDir: out, emptyOutDir: true, target: "es2022" },
});

const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".png": "image/png" };
const server = createServer(async (req, res) => {
  let file = join(out, (req.url ?? "/").split("?")[0]);
  if (!(await stat(file).catch(() => null))?.isFile()) file = join(out, "index.html");
  res.writeHead(200, { "content-type": types[extname(file)] ?? "application/octet-stream" });
  res.end(await readFile(file));
});
await new Promise((ok) => server.listen(0, "127.0.0.1", ok));
const base = `http://127.0.0.1:${server.address().port}/index.html`;

const asRoot = typeof process.getuid === "function" && process.getuid() === 0;
const browser = await chromium.launch({
  executablePath: process.env.TREVANTO_CHROMIUM ?? "/usr/bin/chromium",
  headless: true,
  args: [...(asRoot ? ["--no-sandbox"] : []), "--enable-precise-memory-info"],
});

async function open(mode) {
  const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
  await page.route("**/*", (route) =>
    new URL(route.request().url()).hostname === "127.0.0.1" ? route.continue() : route.abort(),
  );
  const t0 = Date.now();
  await page.goto(`${base}?mode=${mode}&n=${N}`);
  return { page, t0 };
}

async function heapMb(page) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("HeapProfiler.collectGarbage");
  const { usedSize } = await cdp.send("Runtime.getHeapUsage");
  return usedSize / 1048576;
}

// Mean interval between animation frames while the map zooms in and out every 30 frames.
function frames(page, kind) {
  return page.evaluate(
    (kind) =>
      new Promise((done) => {
        const map = window.__maps[0];
        const times = [];
        let last = performance.now();
        let i = 0;
        const step = (now) => {
          times.push(now - last);
          last = now;
          i++;
          if (kind === "pan") map.panBy([i % 2 ? 12 : -12, 4], { animate: false });
          else if (i % 30 === 0) map.setZoom(map.getZoom() === 6 ? 7 : 6, { animate: false });
          if (times.length < 90) requestAnimationFrame(step);
          else done(times.slice(5).reduce((s, x) => s + x, 0) / (times.length - 5));
        };
        requestAnimationFrame(step);
      }),
    kind,
  );
}

// The markers in view are drawn into the tiles (the map container marks the count, and any tile in view
// still waiting for its markers).
const viewDrawn = () => {
  const box = document.querySelector(".leaflet-container");
  return !!box && !box.dataset.markersPending && Number(box.dataset.markersDrawn) > 0;
};

// Time from a pan (without animation) to the second frame after the markers in view are drawn again:
// Leaflet's move events, the markers of the tiles new in view and the view's effects (clusters, circles).
const panTime = (page) =>
  page.evaluate(async () => {
    const map = window.__maps[0];
    const frame = () => new Promise((ok) => requestAnimationFrame(ok));
    const t = [];
    for (let i = 0; i < 5; i++) {
      await frame();
      const s = performance.now();
      map.panBy([i % 2 ? 150 : -150, 0], { animate: false });
      while (document.querySelector(".leaflet-container")?.dataset.markersPending) await frame();
      await frame();
      await frame();
      t.push(performance.now() - s);
    }
    return t.reduce((a, b) => a + b, 0) / t.length;
  });

// Frame intervals while the pointer drags the map across (what a user's pan does: the panes move, the tiles
// new in view are drawn).
async function dragFrames(page) {
  await page.evaluate(() => {
    window.__frames = [];
    let last = performance.now();
    const step = (now) => {
      window.__frames.push(now - last);
      last = now;
      if (window.__frames.length < 400) requestAnimationFrame(step);
    };
    requestAnimationFrame(step);
  });
  await page.mouse.move(700, 450);
  await page.mouse.down();
  for (let i = 0; i < 40; i++) await page.mouse.move(700 + (i % 20) * 8 - (i >= 20 ? 80 : 0), 450 + i);
  await page.mouse.up();
  const frames = await page.evaluate(() => window.__frames.slice(2, 40));
  return frames.reduce((s, x) => s + x, 0) / frames.length;
}

const fmt = (ms) => `${ms.toFixed(1)} ms`;
try {
  // The map view.
  {
    const { page, t0 } = await open("view");
    await page.waitForFunction(
      (n) => document.querySelector('[data-map="stage"]')?.getAttribute("data-markers") === String(n),
      N,
      {
        timeout: 120000,
      },
    );
    await page.waitForFunction(viewDrawn, null, { timeout: 120000, polling: "raf" });
    const firstMarkers = await page.evaluate(() => performance.now() - window.__mountedAt);
    console.log(
      `map view, ${N} caches: first markers ${fmt(firstMarkers)} after mount (${Date.now() - t0} ms after load start)`,
    );
    // A click on a marker to its info card: a marker at the view's centre of mass, clicked where it is drawn.
    const click = await page.evaluate(
      () =>
        new Promise((done) => {
          const map = window.__maps[0];
          // the last active cache is drawn on top of all others
          const m = window.__caches.findLast((c) => !c.archived && c.available);
          map.setView([m.lat, m.lon], 12, { animate: false });
          const at = map.latLngToContainerPoint([m.lat, m.lon]);
          const rect = map.getContainer().getBoundingClientRect();
          const s = performance.now();
          map
            .getContainer()
            .dispatchEvent(
              new MouseEvent("click", { bubbles: true, clientX: rect.left + at.x, clientY: rect.top + at.y }),
            );
          const check = () =>
            document.querySelector('[data-map="info-card"]')
              ? done(performance.now() - s)
              : requestAnimationFrame(check);
          check();
        }),
    );
    console.log(`  click to info card: ${fmt(click)}`);
    await page.evaluate(() => {
      document.querySelector('[data-action="info-close"]')?.click();
      window.__maps[0].setView([51.1657, 10.4515], 6, { animate: false });
    });
    await page.waitForTimeout(300);
    console.log(`  repaint after a pan, all in view (zoom 6): ${fmt(await panTime(page))}`);
    await page.evaluate(() => window.__maps[0].setView([50.1, 8.6], 12, { animate: false }));
    console.log(`  repaint after a pan at zoom 12: ${fmt(await panTime(page))}`);
    await page.evaluate(() => window.__maps[0].setView([51.1657, 10.4515], 6, { animate: false }));
    console.log(
      `  frames while dragging: ${fmt(await dragFrames(page))}; zoom frames: ${fmt(await frames(page, "zoom"))}`,
    );
    const cluster = await page.evaluate(
      () =>
        new Promise((done) => {
          const s = performance.now();
          document.querySelector('[data-action="map-cluster"]').click();
          const check = () =>
            document.querySelector(".map-cluster") ? done(performance.now() - s) : requestAnimationFrame(check);
          check();
        }),
    );
    console.log(`  cluster rebuild (switch on to bubbles shown): ${fmt(cluster)}`);
    const clusterMove = await panTime(page);
    console.log(`  pan with clustering (clusters rebuilt): ${fmt(clusterMove)}`);
    await page.evaluate(() => document.querySelector('[data-action="map-cluster"]').click());
    await page.waitForFunction(
      (n) => document.querySelector('[data-map="stage"]')?.getAttribute("data-markers") === String(n),
      N,
    );
    console.log(`  heap: ${(await heapMb(page)).toFixed(1)} MB`);
    await page.close();
  }
  // The empty map, for scale.
  {
    const { page } = await open("empty");
    await page.locator('[data-map="stage"][data-zoom]').waitFor();
    console.log(
      `empty map view: frames while dragging ${fmt(await dragFrames(page))}; zoom frames ${fmt(await frames(page, "zoom"))}; heap ${(await heapMb(page)).toFixed(1)} MB`,
    );
    await page.close();
  }
  {
    const { page } = await open("data");
    console.log(`the ${N} generated caches alone: heap ${(await heapMb(page)).toFixed(1)} MB`);
    await page.close();
  }
  // Two circle markers per cache, for scale.
  {
    const { page } = await open("circles");
    const added = await page.evaluate(() => performance.now() - window.__mountedAt);
    console.log(`circle markers, ${N} caches × 2: added in ${fmt(added)}`);
    console.log(`  repaint after a pan: ${fmt(await panTime(page))}`);
    console.log(`  heap: ${(await heapMb(page)).toFixed(1)} MB`);
    await page.close();
  }
} finally {
  await browser.close();
  server.close();
}
