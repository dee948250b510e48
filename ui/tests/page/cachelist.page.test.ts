import { afterAll, beforeEach, afterEach, describe, expect, it } from "vitest";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { build } from "vite";
import react from "@vitejs/plugin-react";
import type { Page } from "playwright-core";
import { withPages, watchProblems } from "./harness";
import { generateCaches } from "../../bench/generate";
import { sortCaches } from "../../src/features/cache-table/sorting";

let outDir: string;
let page: Page;
let problems: string[];

// The test page is built into a folder of its own, which the run serves.
const pages = withPages({ root: buildTestPage });

async function buildTestPage(): Promise<string> {
  outDir = await mkdtemp(join(tmpdir(), "trvn-cachelist-"));
  // The test runner sets NODE_ENV to "test", which would make Vite bundle React's development build.
  const nodeEnv = process.env.NODE_ENV;
  process.env.NODE_ENV = "production";
  await build({
    mode: "production",
    configFile: false,
    root: join(import.meta.dirname, "cachelist"),
    base: "/",
    plugins: [react()],
    logLevel: "warn",
    build: { outDir, emptyOutDir: true, target: "es2022" },
  }).finally(() => {
    process.env.NODE_ENV = nodeEnv;
  });
  return outDir;
}

afterAll(async () => {
  if (outDir) await rm(outDir, { recursive: true, force: true });
});

beforeEach(async () => {
  page = await pages.browser.newPage({ viewport: { width: 1400, height: 800 } });
  problems = watchProblems(page);
});

afterEach(async () => {
  expect(problems).toEqual([]);
  await page.close();
});

async function open(query = "") {
  await page.goto(`${pages.url}/index.html${query}`);
  await page.locator("tbody tr[data-gc-code]").first().waitFor();
}

// Rendered rows in list order (row elements keep their places in the document while the window moves).
const codes = () =>
  page.$$eval("tbody tr[data-gc-code]", (rows) =>
    rows
      .sort((a, b) => Number(a.getAttribute("aria-rowindex")) - Number(b.getAttribute("aria-rowindex")))
      .map((r) => r.getAttribute("data-gc-code")!),
  );
const headers = () => page.$$eval("thead th[data-col]", (ths) => ths.map((t) => t.getAttribute("data-col")!));
const calls = () => page.evaluate(() => window.__calls);
const counts = async () => (await page.getByTestId("counts").textContent())!.split("/").map(Number);

describe("cache table in Chromium", () => {
  it("shows a generated list with its columns, virtualised, and scrolls", async () => {
    await open("?n=20000");
    expect(await headers()).toHaveLength(16);
    const first = await codes();
    expect(first.length).toBeLessThan(80);
    const sorted = [...first].sort((a, b) => a.localeCompare(b));
    expect(first).toEqual(sorted);
    await page.locator(".cache-table-scroll").evaluate((el) => (el.scrollTop = 33 * 10000));
    // The rows of the new place are drawn.
    await page.waitForFunction(
      (gone) =>
        document.querySelector("tbody tr[data-gc-code]") !== null &&
        (document.querySelector(".cache-table-scroll") as HTMLElement).scrollTop > 0 &&
        !document.querySelector(`tbody tr[data-gc-code="${gone}"]`),
      first[0],
    );
    const later = await codes();
    expect(later).not.toContain(first[0]);
    expect(later.length).toBeLessThan(80);
    const rowHeight = await page
      .locator("tbody tr[data-gc-code]")
      .first()
      .evaluate((r) => r.getBoundingClientRect().height);
    expect(rowHeight).toBe(33);
    // row icons are drawn from the constructed icon sheet, which the page's content policy lets through
    const icons = await page.$$eval("tbody .ico", (els) => [
      ...new Set(els.map((el) => getComputedStyle(el).backgroundImage.slice(0, 30))),
    ]);
    expect(icons).toEqual(['url("data:image/svg+xml,%3Csvg']);
  });

  it("shows the right rows after scrolling far down and back, keeping selection, checks and no stray focus", async () => {
    await open("?n=20000");
    const expected = sortCaches(generateCaches(20000, 11), "gcCode", "asc", null).map((c) => c.gcCode);
    const first = await codes();
    expect(first).toEqual(expected.slice(0, first.length));
    await page.locator(`tr[data-gc-code="${first[3]}"] td[data-col="name"]`).click();
    await page.locator(`tr[data-gc-code="${first[5]}"] td[data-col="name"]`).click({ modifiers: ["Control"] });
    await page.locator(`tr[data-gc-code="${first[2]}"] .flag-toggle`).focus();
    const scroller = page.locator(".cache-table-scroll");
    // Rows under the pointer at a few heights of the viewport, and the code the list has there.
    const probe = () =>
      scroller.evaluate((el: HTMLElement) => {
        const box = el.getBoundingClientRect();
        return [0, 5, 12, 20].map((k) => {
          const y = box.top + 34 + k * 33 + 16;
          const row = document.elementFromPoint(box.left + 250, y)?.closest("tr[data-gc-code]");
          return {
            code: row?.getAttribute("data-gc-code") ?? null,
            index: Math.floor((el.scrollTop + y - box.top - 34) / 33),
          };
        });
      });
    for (let i = 1; i <= 12; i++) {
      await scroller.evaluate((el: HTMLElement, top) => (el.scrollTop = top), i * 7 * 33 + 5);
      await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
      for (const p of await probe()) expect(p.code).toBe(expected[p.index]);
    }
    await scroller.evaluate((el: HTMLElement) => (el.scrollTop = 33 * 15000 + 20));
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    for (const p of await probe()) expect(p.code).toBe(expected[p.index]);
    const far = await codes();
    const at = expected.indexOf(far[0]!);
    expect(far).toEqual(expected.slice(at, at + far.length));
    // a row element reused for another cache never keeps the focus of the one it showed
    const focusedRow = await page.evaluate(
      () => document.activeElement?.closest("tr[data-gc-code]")?.getAttribute("data-gc-code") ?? null,
    );
    expect([null, first[2]]).toContain(focusedRow);
    expect(await page.locator("tr.selected, tr.checked").count()).toBe(0);
    await scroller.evaluate((el: HTMLElement) => (el.scrollTop = 0));
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    expect(await codes()).toEqual(first);
    expect(await page.locator("tr.selected").getAttribute("data-gc-code")).toBe(first[3]);
    expect(await page.locator("tr.checked").getAttribute("data-gc-code")).toBe(first[5]);
    expect(await page.locator(".detail-drawer").getAttribute("data-gc-code")).toBe(first[3]);
    expect((await counts())[2]).toBe(1);
  });

  it("ends the scroll area at the last row when the list does not fill its last page", async () => {
    await open("?n=1003");
    const expected = sortCaches(generateCaches(1003, 11), "gcCode", "asc", null).map((c) => c.gcCode);
    const scroller = page.locator(".cache-table-scroll");
    const frames = () =>
      page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    // at the end, with the last rows rendered, nothing lies below them
    await scroller.evaluate((el: HTMLElement) => (el.scrollTop = el.scrollHeight));
    await frames();
    expect(await scroller.evaluate((el: HTMLElement) => el.scrollHeight)).toBe(34 + 1003 * 33);
    await scroller.evaluate((el: HTMLElement) => (el.scrollTop = el.scrollHeight));
    await frames();
    const bottom = await scroller.evaluate((el: HTMLElement) => {
      const box = el.getBoundingClientRect();
      const row = document.elementFromPoint(box.left + 250, box.bottom - 20)?.closest("tr[data-gc-code]");
      return row?.getAttribute("data-gc-code") ?? null;
    });
    expect(bottom).toBe(expected.at(-1));
    expect((await codes()).at(-1)).toBe(expected.at(-1));
  });

  it("sorts by header clicks and saves the layout for the database", async () => {
    await open();
    await page.locator('th[data-col="name"]').click();
    const names = () =>
      page.$$eval("tbody tr[data-gc-code]", (rows) =>
        rows
          .sort((a, b) => Number(a.getAttribute("aria-rowindex")) - Number(b.getAttribute("aria-rowindex")))
          .map((r) => r.querySelector('td[data-col="name"]')!.textContent!),
      );
    await expect
      .poll(async () => {
        const now = await names();
        return JSON.stringify(now) === JSON.stringify([...now].sort((a, b) => a.localeCompare(b)));
      })
      .toBe(true);
    await page.locator('th[data-col="name"]').click();
    expect(await page.locator("table.cache-table").getAttribute("data-sort-dir")).toBe("desc");
    const saved = (await calls()).saved;
    expect(saved.at(-1)!.db).toBe("/db/a.db");
    expect(JSON.parse(saved.at(-1)!.json)).toMatchObject({ sortField: "name", sortDir: "desc" });
  });

  it("selects with a click, checks with ctrl and shift, and answers the keys", async () => {
    await open();
    const list = await codes();
    await page.locator(`tr[data-gc-code="${list[2]}"] td[data-col="name"]`).click();
    await page.locator(`.detail-drawer[data-gc-code="${list[2]}"]`).waitFor();
    await page.locator(`tr[data-gc-code="${list[3]}"] td[data-col="name"]`).click({ modifiers: ["Control"] });
    await page.locator(`tr[data-gc-code="${list[7]}"] td[data-col="name"]`).click({ modifiers: ["Shift"] });
    expect((await counts())[2]).toBe(5);
    expect(await page.locator("tr.checked").count()).toBe(5);
    await page.keyboard.press("Escape");
    expect((await counts())[2]).toBe(0);
    await page.getByLabel("search").click();
    await page.keyboard.press("Control+a");
    expect((await counts())[2]).toBe(0);
    await page.locator(".cache-table-scroll").click({ position: { x: 5, y: 5 } });
    await page.locator("body").press("Control+a");
    expect((await counts())[2]).toBe(5000);
  });

  it("resizes a column with the mouse and keeps the layout per database", async () => {
    await open();
    const th = page.locator('th[data-col="name"]');
    const before = (await th.boundingBox())!;
    const handle = (await page.locator('[data-resize="name"]').boundingBox())!;
    await page.mouse.move(handle.x + 2, handle.y + 10);
    await page.mouse.down();
    await page.mouse.move(handle.x + 82, handle.y + 10, { steps: 5 });
    await page.mouse.up();
    const after = (await th.boundingBox())!;
    expect(Math.round(after.width - before.width)).toBe(80);
    expect(JSON.parse((await calls()).saved.at(-1)!.json).widths).toEqual({ name: 340 });
    await page.getByRole("button", { name: "db b" }).click();
    await page.waitForFunction(() => document.querySelectorAll("tbody tr[data-gc-code]").length === 50);
    expect(Math.round((await th.boundingBox())!.width)).toBe(260);
    await page.getByRole("button", { name: "db a" }).click();
    await expect.poll(async () => Math.round((await th.boundingBox())!.width)).toBe(340);
  });

  it("reads a stored layout and drags a column to a new place", async () => {
    const stored = {
      "/db/a.db": JSON.stringify({
        order: ["name", "gcCode"],
        hidden: ["status", "userFlag"],
        widths: {},
        sortField: "gcCode",
        sortDir: "desc",
      }),
    };
    await open(`?stored=${encodeURIComponent(JSON.stringify(stored))}`);
    await page.waitForFunction(() => document.querySelector("thead th[data-col]")?.getAttribute("data-col") === "name");
    expect((await headers()).slice(0, 3)).toEqual(["name", "gcCode", "cacheType"]);
    const from = (await page.locator('th[data-col="cacheType"]').boundingBox())!;
    const to = (await page.locator('th[data-col="name"]').boundingBox())!;
    await page.mouse.move(from.x + 20, from.y + 10);
    await page.mouse.down();
    await page.mouse.move(to.x + 10, to.y + 10, { steps: 8 });
    await page.locator(".drag-ghost").waitFor();
    await page.mouse.up();
    expect((await headers()).slice(0, 3)).toEqual(["cacheType", "name", "gcCode"]);
    expect(await page.locator("table.cache-table").getAttribute("data-sort-field")).toBe("gcCode");
    expect(JSON.parse((await calls()).saved.at(-1)!.json).order.slice(0, 3)).toEqual(["cacheType", "name", "gcCode"]);
  });
});

describe("detail drawer in Chromium", () => {
  it("loads detail, waypoints, attributes and logs, and runs nothing from cache HTML", async () => {
    await open();
    const code = (await codes())[4]!;
    await page.locator(`tr[data-gc-code="${code}"] td[data-col="name"]`).click();
    const drawer = page.locator(".detail-drawer");
    await drawer.getByText(`Long description of ${code}`).waitFor();
    await drawer.getByText("Logs (7)").waitFor();
    expect(await drawer.locator(".log-card").count()).toBe(5);
    await drawer.getByText("Show all 7 logs").click();
    expect(await drawer.locator(".log-card").count()).toBe(7);
    await drawer.getByText("Parking", { exact: true }).waitFor();
    expect(await drawer.locator('[data-attribute-id="1"]').getAttribute("title")).toBe("✓ Dogs");
    const loads = (await calls()).loads.filter((l) => l.endsWith(code));
    expect(loads.sort()).toEqual([`attributes:${code}`, `detail:${code}`, `logs:${code}`, `waypoints:${code}`]);
    // No image of the cache's HTML is in the page (one that failed to load would run its handler later).
    expect(await page.locator(".detail-drawer img").count()).toBe(0);
    expect(await page.evaluate(() => window.__xss)).toBeUndefined();
  });

  it("shows only the logs of the cache selected last", async () => {
    await open();
    const list = await codes();
    const slow = list.find((c) => c.endsWith("1"))!;
    const fast = list.find((c) => !c.endsWith("1"))!;
    await page.locator(`tr[data-gc-code="${slow}"] td[data-col="name"]`).click();
    await page.locator(`tr[data-gc-code="${fast}"] td[data-col="name"]`).click();
    await page.locator(".detail-drawer").getByText(`Log 0 for ${fast}`).waitFor();
    // The slow answer has come, and the frames after it are drawn.
    await page.waitForFunction((c) => window.__calls.answered.includes(`logs:${c}`), slow);
    await page.evaluate(() => new Promise((ok) => requestAnimationFrame(() => requestAnimationFrame(ok))));
    expect(await page.locator(".detail-drawer").getByText(`for ${slow}`).count()).toBe(0);
  });

  it("resizes the drawer and copies coordinates", async () => {
    await open();
    const code = (await codes())[1]!;
    await page.locator(`tr[data-gc-code="${code}"] td[data-col="name"]`).click();
    const drawer = page.locator(".detail-drawer");
    await drawer.waitFor();
    expect(Math.round((await drawer.boundingBox())!.width)).toBe(360);
    const handle = (await page.locator(".detail-resize").boundingBox())!;
    await page.mouse.move(handle.x + 2, handle.y + 50);
    await page.mouse.down();
    await page.mouse.move(handle.x - 98, handle.y + 50, { steps: 5 });
    await page.mouse.up();
    expect(Math.round((await drawer.boundingBox())!.width)).toBe(460);
    expect(JSON.parse((await calls()).saved.at(-1)!.json).detailWidth).toBe(460);
    await page.locator(`tr[data-gc-code="${code}"] td[data-col="coords"] button`).click();
    expect((await calls()).copied.at(-1)).toMatch(/^N \d\d° \d\d\.\d{3} {2}E 0\d\d° \d\d\.\d{3}$/);
    expect(await page.locator(".detail-drawer").count()).toBe(1);
  });
});
