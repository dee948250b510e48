import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Browser } from "playwright-core";
import { launchBrowser, startServer, watchProblems } from "./harness";

let browser: Browser;
let server: Awaited<ReturnType<typeof startServer>>;

beforeAll(async () => {
  server = await startServer();
  browser = await launchBrowser();
});

afterAll(async () => {
  await browser?.close();
  await server?.close();
});

describe("page root", () => {
  it.each([
    ["/index.html", "main"],
    ["/", "main"],
    ["/index.html?detached=map", "detached-map"],
    ["/index.html?detached=", "main"],
    ["/some/unknown/path", "main"],
  ])("%s renders the %s shell", async (path, shell) => {
    const page = await browser.newPage();
    const problems = watchProblems(page);
    await page.goto(server.url + path);
    await page.locator(`[data-shell="${shell}"]`).waitFor();
    expect(await page.title()).toBe("Trevanto");
    expect(problems).toEqual([]);
    await page.close();
  });
});
