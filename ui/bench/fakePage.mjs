// What the page benchmarks share: the built page served on 127.0.0.1, the fake bridge bundled into one
// classic script, and headless Chromium.
import { readFile, stat } from "node:fs/promises";
import { createServer } from "node:http";
import { extname, join } from "node:path";
import { build } from "vite";
import { chromium } from "playwright-core";

const dist = process.env.TREVANTO_UI_DIST ?? join(import.meta.dirname, "../dist");
const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".png": "image/png" };

export async function startFakePage() {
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
  return { server, fakeScript, browser, url: `http://127.0.0.1:${server.address().port}/index.html` };
}
