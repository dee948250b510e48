// The map tab in the real window (WebKitGTK under Xvfb) with a generated database of 100,000 caches, all in
// view once the map has fitted them: the map tab click to the first painted cache markers, the longest
// frame gap meanwhile and until 2 s after them (the first fit and what follows the markers), the repaint
// after a drag and after a zoom, and the frame rate of the first drag; then one drag, over tiles that are
// there already, with the markers, without them (the tiles alone) and without markers and tiles. Each
// figure is the median of five application starts; the tiles come from a server on 127.0.0.1. With
// TREVANTO_BENCH_TRACE set, each start also prints where its longest gap lies among the page's timing marks.
import { createServer } from 'node:http';
import zlib from 'node:zlib';
import { benchDatabases, median, msFigures, report, startSession, startWith } from './support/webkit_page.mjs';

const RUNS = Number(process.env.TREVANTO_BENCH_RUNS ?? 5);
const COUNT = 100000;
const path = benchDatabases().get(COUNT);
if (!path) throw new Error('no generated 100,000-cache database (TREVANTO_BENCH_CACHE_DBS)');

// Map tiles from a server on 127.0.0.1 (no benchmark reaches a real site): one opaque 256 px tile with a
// grid of streets, as a PNG, for every address.
function crc32(bytes) {
  let c = ~0;
  for (const b of bytes) {
    c ^= b;
    for (let k = 0; k < 8; k++) c = (c >>> 1) ^ (0xedb88320 & -(c & 1));
  }
  return ~c >>> 0;
}
function png(size, pixel) {
  const rows = Buffer.alloc(size * (size * 3 + 1));
  for (let y = 0; y < size; y++)
    for (let x = 0; x < size; x++) rows.set(pixel(x, y), y * (size * 3 + 1) + 1 + x * 3);
  const chunk = (type, data) => {
    const out = Buffer.alloc(12 + data.length);
    out.writeUInt32BE(data.length, 0);
    out.write(type, 4, 'ascii');
    data.copy(out, 8);
    out.writeUInt32BE(crc32(out.subarray(4, 8 + data.length)), 8 + data.length);
    return out;
  };
  const head = Buffer.alloc(13);
  head.writeUInt32BE(size, 0);
  head.writeUInt32BE(size, 4);
  head.set([8, 2, 0, 0, 0], 8);
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', head),
    chunk('IDAT', zlib.deflateSync(rows)),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}
const TILE = png(256, (x, y) => (x % 64 < 3 || y % 48 < 3 ? [250, 250, 245] : [222, 230, 214 - ((x ^ y) & 15)]));
const tiles = createServer((req, res) => {
  res.writeHead(200, { 'content-type': 'image/png', 'cache-control': 'max-age=3600' });
  res.end(TILE);
});
await new Promise((ok) => tiles.listen(0, '127.0.0.1', ok));
const tileBase = `http://127.0.0.1:${tiles.address().port}`;
const TEMPLATES = JSON.stringify({
  osm: `${tileBase}/osm/{z}/{x}/{y}.png`,
  topo: `${tileBase}/topo/{z}/{x}/{y}.png`,
  sat: `${tileBase}/sat/{z}/{y}/{x}`,
  cycle: `${tileBase}/cycle/{z}/{x}/{y}.png`,
});

// In the page: records every animation frame's time from now on, and the input and animation times the
// figures start from (captured before Leaflet's own handlers see the events).
const INSTALL = `
  const w = window;
  w.__bench = { frames: [], up: 0, zoomEnd: 0 };
  const step = (now) => { w.__bench.frames.push(now); requestAnimationFrame(step); };
  requestAnimationFrame(step);
  addEventListener('mouseup', () => { w.__bench.up = performance.now(); }, true);
  addEventListener('transitionend', (e) => {
    if (e.target.classList && e.target.classList.contains('leaflet-proxy')) w.__bench.zoomEnd = performance.now();
  }, true);`;

// True once the markers in view are painted: the map container marks the markers its tiles show and any
// tile in view still waiting for them. (A build that drew the markers on a canvas of their own marked the
// canvas so; one without these marks draws in the same task as the move's end.)
const DRAWN = `
  const stage = document.querySelector('[data-map="stage"]');
  const box = document.querySelector('.leaflet-container');
  if (!stage || !box || stage.dataset.moving) return false;
  if ('markersDrawn' in box.dataset) return !('markersPending' in box.dataset) && Number(box.dataset.markersDrawn) > 0;
  const canvas = document.querySelector('canvas.cache-marker-canvas');
  if (!canvas) return false;
  if ('drawn' in canvas.dataset) return !('pending' in canvas.dataset) && Number(canvas.dataset.drawn) > 0;
  return Number(stage.dataset.markers) > 0;`;

// Resolves in the page once DRAWN holds, then waits two more frames (the one that paints the canvas, and
// the next, which starts only after that paint); answers the time then and the frame times since `from`.
function untilPainted(driver, from) {
  return driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
    const from = arguments[0];
    const drawn = () => { ${DRAWN} };
    const end = performance.now() + 240000;
    const look = () => {
      if (drawn()) {
        requestAnimationFrame(() => requestAnimationFrame(() => {
          const at = performance.now();
          const frames = window.__bench.frames.filter((t) => t >= from && t <= at);
          done({ at, frames });
        }));
      } else if (performance.now() > end) done({ timeout: true });
      else requestAnimationFrame(look);
    };
    look();`,
    from,
  );
}

// The longest interval between `from`, the frames and `to`, and where it starts.
const longestGapAt = (from, frames, to) => {
  let gap = 0;
  let at = from;
  let last = from;
  for (const t of [...frames, to]) {
    if (t - last > gap) {
      gap = t - last;
      at = last;
    }
    last = t;
  }
  return { gap, at };
};
const longestGap = (from, frames, to) => longestGapAt(from, frames, to).gap;

// Resolves in the page at `until` (its clock) and answers the frame times since `from`, and the timing
// marks meanwhile.
function framesUntil(driver, from, until) {
  return driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
    const [from, until] = [arguments[0], arguments[1]];
    const look = () => {
      const at = performance.now();
      if (at < until) {
        requestAnimationFrame(look);
        return;
      }
      const frames = window.__bench.frames.filter((t) => t >= from && t <= at);
      const marks = performance.getEntriesByType('mark').filter((m) => m.startTime >= from).map((m) => [m.name, m.startTime]);
      done({ at, frames, marks });
    };
    look();`,
    from,
    until,
  );
}

// Waits until the map stands still with its canvas drawn, margin and all, and its tiles loaded for five
// frames in a row (the first fit's animation and any redraw are over).
function settled(driver) {
  return driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
    const drawn = () => { ${DRAWN} };
    const last = (name) => performance.getEntriesByName(name).at(-1)?.startTime ?? -1;
    const still = () =>
      last('trvn-map-frame-done') >= last('trvn-map-frame-start') &&
      document.querySelectorAll('.leaflet-tile:not(.leaflet-tile-loaded)').length === 0;
    let calm = 0;
    const look = () => {
      calm = drawn() && still() ? calm + 1 : 0;
      if (calm >= 5) done(document.querySelector('[data-map="stage"]').dataset.zoom);
      else requestAnimationFrame(look);
    };
    look();`,
  );
}

const now = (driver) => driver.executeScript('return performance.now()');

// A drag across the map by (dx, dy) in `steps` moves, held still before the release so that no inertia
// follows: the move ends with the release.
async function drag(driver, stage, dx, dy, steps) {
  let actions = driver.actions({ async: true }).move({ origin: stage, x: 0, y: 0 }).press();
  for (let i = 0; i < steps; i++)
    actions = actions.move({ origin: 'pointer', x: Math.round(dx / steps), y: Math.round(dy / steps), duration: 16 });
  await actions.pause(120).release().perform();
}

// The frame rate of a drag by (±120, ±60) and its longest frame gap; `up` is the release's time.
async function measuredDrag(driver, stage, sign) {
  const from = await now(driver);
  await drag(driver, stage, 120 * sign, 60 * sign, 30);
  const up = await driver.executeScript('return window.__bench.up');
  const frames = await driver.executeScript('return window.__bench.frames');
  const during = frames.filter((t) => t > from && t <= up);
  const intervals = during.slice(1).map((t, i) => t - during[i]);
  if (intervals.length === 0) throw new Error('no frames during the drag');
  return { up, fps: 1000 / (intervals.reduce((s, x) => s + x, 0) / intervals.length), gap: Math.max(...intervals) };
}

// Hides (or shows again) the markers and the tile pane: tiles with the markers drawn in keep their own
// image only; a marker canvas is hidden.
const HIDE = `
  const [markers, tiles] = arguments;
  for (const t of document.querySelectorAll('.map-marked-tile')) {
    if (markers && !('full' in t.dataset)) {
      t.dataset.full = t.style.backgroundImage;
      t.style.backgroundImage = t.style.backgroundImage.split(', ').at(-1);
    } else if (!markers && 'full' in t.dataset) {
      t.style.backgroundImage = t.dataset.full;
      delete t.dataset.full;
    }
  }
  const canvas = document.querySelector('canvas.cache-marker-canvas');
  if (canvas) canvas.style.display = markers ? 'none' : '';
  document.querySelector('.leaflet-tile-pane').style.display = tiles ? 'none' : '';`;

const figures = {
  first: [],
  gap: [],
  pan: [],
  zoomOut: [],
  zoomIn: [],
  dragFps: [],
  dragGap: [],
  dragFpsSame: [],
  dragFpsBare: [],
  dragFpsEmpty: [],
  dragRatio: [],
  gapAfter: [],
};
let drawnInView = '';
const session = await startSession();
try {
  for (let run = 0; run < RUNS; run++) {
    const app = await startWith(session, path);
    const { driver } = app;
    try {
      await driver.wait(async () => (await driver.findElements({ css: 'tbody tr[data-gc-code]' })).length > 0, 240000);
      await driver.wait(
        async () => (await driver.executeScript('return document.querySelector("[data-loading]") === null')) === true,
        240000,
      );
      await driver.executeScript('localStorage.setItem("trvn:mapTiles", arguments[0])', TEMPLATES);
      await driver.executeScript(INSTALL);

      // The tab click to the first painted markers.
      const clicked = await driver.executeScript(
        'const t = performance.now(); document.querySelector(\'[data-tab="map"]\').click(); return t;',
      );
      const first = await untilPainted(driver, clicked);
      if (first.timeout) throw new Error('no markers on the map');
      figures.first.push(first.at - clicked);
      figures.gap.push(longestGap(clicked, first.frames, first.at));
      // The same until 2 s after the markers: the first fit and whatever the markers' arrival starts.
      const after = await framesUntil(driver, clicked, first.at + 2000);
      const worst = longestGapAt(clicked, after.frames, after.at);
      figures.gapAfter.push(worst.gap);
      if (process.env.TREVANTO_BENCH_TRACE) {
        const rel = (t) => (t - clicked).toFixed(0);
        const marks = after.marks.map(([name, t]) => `${name}@${rel(t)}`).join(' ');
        console.log(`  start ${run + 1}: markers at ${rel(first.at)} ms, longest gap ${worst.gap.toFixed(0)} ms from ${rel(worst.at)} ms; ${marks}`);
      }
      await settled(driver);
      drawnInView = await driver.executeScript(
        'return document.querySelector(".leaflet-container").dataset.markersDrawn ?? document.querySelector("canvas.cache-marker-canvas").dataset.drawn',
      );

      // A drag with everything in view: the release to the repainted markers, and the frames meanwhile (the
      // first drag: it brings new tiles into view).
      const stage = await driver.findElement({ css: '[data-map="stage"]' });
      const { up, fps, gap } = await measuredDrag(driver, stage, -1);
      figures.dragFps.push(fps);
      figures.dragGap.push(gap);
      const panned = await untilPainted(driver, up);
      if (panned.timeout) throw new Error('no repaint after the drag');
      figures.pan.push(panned.at - up);
      await settled(driver);

      // The same drag back and forth over tiles that are there already, with the markers and without them,
      // and without markers and tiles: what the markers cost the compositor, and what the page's other
      // layers allow at most.
      const back = async (hidden) => {
        await measuredDrag(driver, stage, 1);
        await driver.executeScript(HIDE, false, false);
        await settled(driver);
        await driver.executeScript(HIDE, ...hidden);
        // the change painted before the drag
        await settled(driver);
      };
      await back([false, false]);
      const withMarkers = (await measuredDrag(driver, stage, -1)).fps;
      figures.dragFpsSame.push(withMarkers);
      await back([true, false]);
      figures.dragFpsBare.push((await measuredDrag(driver, stage, -1)).fps);
      figures.dragRatio.push(withMarkers / figures.dragFpsBare.at(-1));
      await back([true, true]);
      figures.dragFpsEmpty.push((await measuredDrag(driver, stage, -1)).fps);
      await driver.executeScript(HIDE, false, false);
      await settled(driver);

      // The zoom buttons: the end of Leaflet's zoom animation to the repainted canvas.
      for (const [button, list] of [
        ['.leaflet-control-zoom-out', figures.zoomOut],
        ['.leaflet-control-zoom-in', figures.zoomIn],
      ]) {
        const before = await driver.executeScript('return document.querySelector("[data-map=stage]").dataset.zoom');
        const start = await driver.executeScript(
          `window.__bench.zoomEnd = 0; const t = performance.now(); document.querySelector('${button}').click(); return t;`,
        );
        await driver.wait(
          async () =>
            (await driver.executeScript('return document.querySelector("[data-map=stage]").dataset.zoom')) !== before,
          240000,
        );
        const zoomed = await untilPainted(driver, start);
        if (zoomed.timeout) throw new Error('no repaint after the zoom');
        const end = (await driver.executeScript('return window.__bench.zoomEnd')) || start + 250;
        list.push(zoomed.at - end);
        await settled(driver);
      }
    } finally {
      await app.quit();
    }
  }
  const fps = (xs) => `median ${[...xs].sort((a, b) => a - b)[xs.length >> 1].toFixed(0)} fps (${xs.map((x) => x.toFixed(0)).join(', ')})`;
  report(`map, ${COUNT} caches: map tab click to first painted markers`, msFigures(figures.first), '1500 ms');
  report(`map, ${COUNT} caches: longest frame gap until then`, msFigures(figures.gap), '250 ms');
  report(`map, ${COUNT} caches: longest frame gap from the click until 2 s after the markers`, msFigures(figures.gapAfter), '250 ms');
  report(`map, ${COUNT} caches (${drawnInView} drawn in view): repaint after a drag`, msFigures(figures.pan), '600 ms');
  report(`map, ${COUNT} caches: repaint after a zoom-out animation`, msFigures(figures.zoomOut), '600 ms');
  report(`map, ${COUNT} caches: repaint after a zoom-in animation`, msFigures(figures.zoomIn), '600 ms');
  report(
    `map, ${COUNT} caches: frames while dragging`,
    `${fps(figures.dragFps)}, longest gap ${msFigures(figures.dragGap)}`,
    '30 fps',
  );
  report(`map, ${COUNT} caches: the same drag again over tiles already there, with the markers`, fps(figures.dragFpsSame), '');
  report(`map, ${COUNT} caches: that drag without the markers (tiles alone)`, fps(figures.dragFpsBare), '');
  report(
    `map, ${COUNT} caches: drag with markers against without (the same drag over the same tiles)`,
    `median ${median(figures.dragRatio).toFixed(2)}× (${figures.dragRatio.map((x) => x.toFixed(2)).join(', ')})`,
    '0.8×',
  );
  report(`map, ${COUNT} caches: that drag without markers and tiles`, fps(figures.dragFpsEmpty), '');
} finally {
  session.stop();
  tiles.close();
}
