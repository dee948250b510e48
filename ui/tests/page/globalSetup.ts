// The page tests serve a built page: TREVANTO_UI_DIST names one (as ctest does); without it the page is
// built once into a temporary folder for the whole run. A folder without index.html fails the run at once,
// instead of every test waiting for a page that never loads.
import { existsSync } from "node:fs";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { build } from "vite";
import type { TestProject } from "vitest/node";

declare module "vitest" {
  export interface ProvidedContext {
    uiDist: string;
  }
}

export default async function setup(project: TestProject) {
  const given = process.env.TREVANTO_UI_DIST;
  if (given) {
    const dir = resolve(given);
    if (!existsSync(join(dir, "index.html"))) throw new Error(`TREVANTO_UI_DIST has no built page: ${dir}`);
    project.provide("uiDist", dir);
    return;
  }
  const dir = await mkdtemp(join(tmpdir(), "trvn-page-"));
  // The test runner sets NODE_ENV to "test", which would make Vite bundle React's development build.
  const nodeEnv = process.env.NODE_ENV;
  process.env.NODE_ENV = "production";
  try {
    await build({
      mode: "production",
      root: join(import.meta.dirname, "../.."),
      logLevel: "warn",
      build: { outDir: dir, emptyOutDir: true },
    });
  } finally {
    process.env.NODE_ENV = nodeEnv;
  }
  project.provide("uiDist", dir);
  return () => rm(dir, { recursive: true, force: true });
}
