// Page-test harness: serves the built page from a folder the way the trvn scheme does (index fallback,
// content types by extension) on 127.0.0.1 and drives Debian's Chromium through playwright-core.
import { createServer, type Server } from "node:http";
import { readFile, stat } from "node:fs/promises";
import { extname, join, normalize } from "node:path";
import type { AddressInfo } from "node:net";
import { chromium, type Browser, type BrowserContext, type Page } from "playwright-core";
import { build } from "vite";
import { afterAll, beforeAll, inject } from "vitest";
import type { FakeControl, FakeFixture } from "../fake-bridge/fakeBridge";

const TYPES: Record<string, string> = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".png": "image/png",
  ".svg": "image/svg+xml",
  ".json": "application/json",
};

// The policy the application's scheme sends with every page answer.
export const PAGE_CSP =
  "default-src 'self'; " +
  "script-src 'self'; " +
  "style-src 'self' 'unsafe-inline'; " +
  "img-src 'self' data: blob: https://tile.openstreetmap.org https://*.tile.openstreetmap.org " +
  "https://*.tile.opentopomap.org https://server.arcgisonline.com " +
  "https://*.tile-cyclosm.openstreetmap.fr http://127.0.0.1:*; " +
  "font-src 'self' data:; " +
  "connect-src 'self'; " +
  "object-src 'none'; " +
  "base-uri 'none'; " +
  "form-action 'none'; " +
  "frame-ancestors 'none'";

// The built page the run serves (see globalSetup.ts).
export function distDir(): string {
  return inject("uiDist");
}

async function serveFile(root: string, urlPath: string): Promise<{ body: Buffer; type: string }> {
  const clean = normalize(decodeURIComponent(urlPath.split("?")[0] ?? "")).replace(/^(\.\.[/\\])+/, "");
  let rel = clean.replace(/^\/+/, "");
  if (rel === "") rel = "index.html";
  const file = join(root, rel);
  try {
    if (file.startsWith(root) && (await stat(file)).isFile()) {
      return { body: await readFile(file), type: TYPES[extname(file)] ?? "application/octet-stream" };
    }
  } catch {
    // falls through to the index page
  }
  return { body: await readFile(join(root, "index.html")), type: TYPES[".html"]! };
}

export async function startServer(root = distDir()): Promise<{ url: string; close: () => Promise<void> }> {
  const server: Server = createServer((req, res) => {
    // Map tiles of the pages that do not bring their own tile server (see openPage).
    if ((req.url ?? "").startsWith("/__tiles/")) {
      res.writeHead(200, { "content-type": "image/png" });
      res.end(TILE_PNG);
      return;
    }
    serveFile(root, req.url ?? "/").then(
      ({ body, type }) => {
        res.writeHead(200, { "content-type": type, "content-security-policy": PAGE_CSP });
        res.end(body);
      },
      (err: unknown) => {
        res.writeHead(500);
        res.end(String(err));
      },
    );
  });
  await new Promise<void>((ok) => server.listen(0, "127.0.0.1", ok));
  const { port } = server.address() as AddressInfo;
  return {
    url: `http://127.0.0.1:${port}`,
    close: () => new Promise<void>((ok) => server.close(() => ok())),
  };
}

export async function launchBrowser(): Promise<Browser> {
  const asRoot = typeof process.getuid === "function" && process.getuid() === 0;
  return chromium.launch({
    executablePath: process.env.TREVANTO_CHROMIUM ?? "/usr/bin/chromium",
    headless: true,
    args: asRoot ? ["--no-sandbox"] : [],
  });
}

// Collects what the page reports as broken: uncaught errors, console errors, CSP violations.
export function watchProblems(page: Page): string[] {
  const problems: string[] = [];
  page.on("pageerror", (err) => problems.push(`pageerror: ${err.message}`));
  page.on("console", (msg) => {
    if (msg.type() === "error") problems.push(`console: ${msg.text()}`);
  });
  return problems;
}

// How long a wait for a state of a page may take before the test counts it as hung (a busy machine is slow).
export const WAIT_LIMIT = 60000;

let fakeScript: Promise<string> | null = null;

// The fake bridge bundled into one classic script (built once per test run).
export function fakeBridgeScript(): Promise<string> {
  fakeScript ??= (async () => {
    const out = await build({
      configFile: false,
      logLevel: "silent",
      build: {
        write: false,
        minify: false,
        lib: { entry: join(import.meta.dirname, "../fake-bridge/entry.ts"), formats: ["iife"], name: "fakeBridge" },
      },
    });
    const result = Array.isArray(out) ? out[0] : out;
    if (!result || !("output" in result)) throw new Error("fake bridge build gave no output");
    return result.output[0].code;
  })();
  return fakeScript;
}

// Opens the page at `path` with the fake bridge answering from `fixture`; map tiles come from the page server.
export async function openPage(
  browser: Browser,
  baseUrl: string,
  fixture: FakeFixture,
  path = "/index.html",
  // clock: install Playwright's controllable clock before the page loads (time flows until paused)
  options: { colorScheme?: "light" | "dark"; localStorage?: Record<string, string>; clock?: boolean } = {},
): Promise<{ page: Page; problems: string[] }> {
  const context = await browser.newContext({
    viewport: { width: 1100, height: 750 },
    colorScheme: options.colorScheme ?? "dark",
  });
  const page = await context.newPage();
  page.setDefaultTimeout(WAIT_LIMIT);
  const problems = watchProblems(page);
  await page.addInitScript(
    ({ fx, storage }) => {
      (window as unknown as { __FAKE_FIXTURE__: unknown }).__FAKE_FIXTURE__ = fx;
      if (!window.sessionStorage.getItem("__fake_seeded")) {
        window.sessionStorage.setItem("__fake_seeded", "1");
        for (const [k, v] of Object.entries(storage)) window.localStorage.setItem(k, v);
      }
    },
    {
      fx: fixture,
      storage: {
        "trvn:mapTiles": JSON.stringify({
          osm: `${baseUrl}/__tiles/osm/{z}/{x}/{y}.png`,
          topo: `${baseUrl}/__tiles/topo/{z}/{x}/{y}.png`,
          sat: `${baseUrl}/__tiles/sat/{z}/{y}/{x}`,
          cycle: `${baseUrl}/__tiles/cycle/{z}/{x}/{y}.png`,
        }),
        ...(options.localStorage ?? {}),
      },
    },
  );
  await page.addInitScript({ content: await fakeBridgeScript() });
  if (options.clock) await page.clock.install();
  await page.goto(baseUrl + path);
  return { page, problems };
}

// Runs `fn` in the page with the fake bridge's control (a function of its own: no closure reaches the page).
export function fake<T>(page: Page, fn: (f: FakeControl) => T): Promise<T> {
  return page.evaluate(`(${fn.toString()})(window.__FAKE__)`) as Promise<T>;
}

// Waits until the page over the fake bridge is at rest: no call of it under way (held calls aside) and two
// animation frames drawn since with no new call. What the page does in answer to an event, a key, a click or
// an answer has happened by then, so a test can check that something did not happen.
export async function settle(page: Page): Promise<void> {
  await page.evaluate(async () => {
    const f = window.__FAKE__!;
    const frame = () => new Promise<void>((ok) => requestAnimationFrame(() => ok()));
    for (;;) {
      const seen = f.calls.length;
      await frame();
      if (f.outstanding() > 0) continue;
      await frame();
      await frame();
      if (f.calls.length === seen && f.outstanding() === 0) return;
    }
  });
}

// A 256 × 256 tile server on 127.0.0.1: every path answers the same small PNG; the paths asked are kept.
const TILE_PNG = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==",
  "base64",
);

export interface TileServer {
  // address templates of the four layers, each under its own path
  templates: Record<"osm" | "topo" | "sat" | "cycle", string>;
  requests: string[];
  // while set, every tile is answered with status 500
  failing: boolean;
  close: () => Promise<void>;
}

export async function startTileServer(): Promise<TileServer> {
  const requests: string[] = [];
  const tiles = { failing: false } as TileServer;
  const server: Server = createServer((req, res) => {
    requests.push(req.url ?? "");
    if (tiles.failing) {
      res.writeHead(500, { "access-control-allow-origin": "*" });
      res.end();
      return;
    }
    res.writeHead(200, { "content-type": "image/png", "access-control-allow-origin": "*" });
    res.end(TILE_PNG);
  });
  await new Promise<void>((ok) => server.listen(0, "127.0.0.1", ok));
  const { port } = server.address() as AddressInfo;
  const base = `http://127.0.0.1:${port}`;
  Object.assign(tiles, {
    templates: {
      osm: `${base}/osm/{z}/{x}/{y}.png`,
      topo: `${base}/topo/{z}/{x}/{y}.png`,
      sat: `${base}/sat/{z}/{y}/{x}`,
      cycle: `${base}/cycle/{z}/{x}/{y}.png`,
    },
    requests,
    close: () => new Promise<void>((ok) => server.close(() => ok())),
  });
  return tiles;
}

// Requests to any host but 127.0.0.1 are aborted and counted.
export async function blockOutside(context: BrowserContext): Promise<string[]> {
  const outside: string[] = [];
  await context.route("**/*", (route) => {
    const url = new URL(route.request().url());
    if (url.hostname === "127.0.0.1" || url.protocol === "data:" || url.protocol === "blob:") return route.continue();
    outside.push(url.href);
    return route.abort();
  });
  return outside;
}

// Opens one page of a shared browser context (two such pages talk through the fake bridge's emitTo).
export async function openInContext(
  context: BrowserContext,
  baseUrl: string,
  fixture: FakeFixture,
  path: string,
  localStorage: Record<string, string> = {},
): Promise<{ page: Page; problems: string[] }> {
  const page = await context.newPage();
  page.setDefaultTimeout(WAIT_LIMIT);
  const problems = watchProblems(page);
  await page.addInitScript(
    ({ fx, storage }) => {
      (window as unknown as { __FAKE_FIXTURE__: unknown }).__FAKE_FIXTURE__ = fx;
      for (const [k, v] of Object.entries(storage)) window.localStorage.setItem(k, v);
    },
    { fx: fixture, storage: localStorage },
  );
  await page.addInitScript({ content: await fakeBridgeScript() });
  await page.goto(baseUrl + path);
  return { page, problems };
}

export type OpenOptions = NonNullable<Parameters<typeof openPage>[4]>;

// What a page-test file works with once its beforeAll has run (see withPages).
export interface PageRun {
  readonly browser: Browser;
  // address of the page server
  readonly url: string;
  // the tile server, with `tiles: true`
  readonly tiles: TileServer;
  // openPage in this run's browser on this run's server
  open(fixture: FakeFixture, path?: string, options?: OpenOptions): Promise<{ page: Page; problems: string[] }>;
}

// The scaffold of a page-test file (or of a describe block, when called inside one): registers a beforeAll
// that starts the page server (serving `root`, or the folder it resolves to, else the built page), with
// `tiles` a tile server, and the browser, and an afterAll that closes all three.
export function withPages(options: { tiles?: boolean; root?: string | (() => Promise<string>) } = {}): PageRun {
  let server: Awaited<ReturnType<typeof startServer>> | undefined;
  let tileServer: TileServer | undefined;
  let browser: Browser | undefined;
  beforeAll(async () => {
    const root = typeof options.root === "function" ? await options.root() : (options.root ?? distDir());
    server = await startServer(root);
    if (options.tiles) tileServer = await startTileServer();
    browser = await launchBrowser();
  });
  afterAll(async () => {
    await browser?.close();
    await tileServer?.close();
    await server?.close();
  });
  const started = <T>(value: T | undefined, what: string): T => {
    if (value === undefined) throw new Error(`withPages: no ${what} before beforeAll has run`);
    return value;
  };
  const run: PageRun = {
    get browser() {
      return started(browser, "browser");
    },
    get url() {
      return started(server, "page server").url;
    },
    get tiles() {
      return started(tileServer, "tile server (withPages({ tiles: true }))");
    },
    open: (fixture, path, opts) => openPage(run.browser, run.url, fixture, path, opts),
  };
  return run;
}
