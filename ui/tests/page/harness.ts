// Page-test harness: serves the built page from a folder the way the trvn scheme does (index fallback,
// content types by extension) on 127.0.0.1 and drives Debian's Chromium through playwright-core.
import { createServer, type Server } from "node:http";
import { readFile, stat } from "node:fs/promises";
import { extname, join, normalize, resolve } from "node:path";
import type { AddressInfo } from "node:net";
import { chromium, type Browser, type Page } from "playwright-core";

const TYPES: Record<string, string> = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".png": "image/png",
  ".svg": "image/svg+xml",
  ".json": "application/json",
};

// The policy the application's scheme sends with every page answer (map-tile hosts aside).
export const PAGE_CSP =
  "default-src 'self'; script-src 'self'; object-src 'none'; base-uri 'self'; img-src 'self' data: blob:";

export function distDir(): string {
  return resolve(process.env.TREVANTO_UI_DIST ?? join(import.meta.dirname, "../../dist"));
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
