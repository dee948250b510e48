// The cache list across database switches and reloads: the table shows its loading state at once and
// never a row of the database it leaves, whatever order the answers come in.
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { fake, withPages } from "./harness";
import { DB_DIR, withDatabase } from "./fixtures";

const pages = withPages();

const HOME = `${DB_DIR}/Home.db`;
const OTHER = `${DB_DIR}/Zweite.db`;
const OTHER_CODES = ["GCZ0001", "GCZ0002", "GCZ0003"];
const HOME_CODES = ["GC1A2B3", "GC2B3C4", "GC3C4D5", "GC4D5E6", "GC5E6F7"];

async function start(firstPart?: number) {
  const base = withDatabase();
  const fixture = {
    ...base,
    ...(firstPart === undefined ? {} : { firstParts: { get_caches: firstPart } }),
    databases: [
      ...(base.databases ?? []),
      {
        path: OTHER,
        sizeBytes: 4096,
        caches: OTHER_CODES.map((gcCode, i) => ({ gcCode, name: `Zweite ${i}`, cacheType: "Traditional Cache" })),
      },
    ],
    recent: [HOME, OTHER],
  };
  const { page, problems } = await pages.open(fixture);
  await page.locator(`tbody tr[data-gc-code="${HOME_CODES[0]}"]`).waitFor();
  // Every state of the table from here on: the rendered rows' codes at each change of the document.
  await page.evaluate(() => {
    const w = window as unknown as { __seen: string[][]; __loadingSeen: boolean };
    w.__seen = [];
    w.__loadingSeen = false;
    const note = () => {
      w.__seen.push(
        [...document.querySelectorAll("tbody tr[data-gc-code]")].map((r) => r.getAttribute("data-gc-code")!),
      );
      if (document.querySelector('[data-loading="caches"]')) w.__loadingSeen = true;
    };
    new MutationObserver(note).observe(document.body, { childList: true, subtree: true, attributes: true });
  });
  return { page, problems };
}

const seenCodes = (page: Page) =>
  page.evaluate(() => [...new Set((window as unknown as { __seen: string[][] }).__seen.flat())].sort());
const loadingSeen = (page: Page) =>
  page.evaluate(() => (window as unknown as { __loadingSeen: boolean }).__loadingSeen);
const rowCodes = (page: Page) =>
  page.evaluate(() =>
    [...document.querySelectorAll("tbody tr[data-gc-code]")].map((r) => r.getAttribute("data-gc-code")),
  );

// Opens the switcher and picks `path`; the table's states are noted from the pick on.
async function switchTo(page: Page, path: string) {
  await page.locator(".db-switcher-btn").click();
  const entry = page.locator(`.recent-db[title="${path}"]`);
  await entry.waitFor();
  await page.evaluate(() => {
    const w = window as unknown as { __seen: string[][]; __loadingSeen: boolean };
    w.__seen = [];
    w.__loadingSeen = false;
  });
  await entry.click();
}

describe("database switch", () => {
  it("shows the loading state at once and never the previous database's rows", async () => {
    const { page, problems } = await start();
    await fake(page, (f) => f.hold("get_caches"));
    await switchTo(page, OTHER);
    // While the new list is on its way: the loading state, no row at all.
    await page.locator('[data-loading="caches"]').waitFor();
    await page.locator(".db-switcher-name", { hasText: "Zweite" }).waitFor();
    expect(await rowCodes(page)).toEqual([]);
    expect(await fake(page, (f) => f.calls.filter((c) => c.cmd === "get_caches").length)).toBe(2);
    await fake(page, (f) => f.release("get_caches"));
    await page.locator(`tbody tr[data-gc-code="${OTHER_CODES[0]}"]`).waitFor();
    expect(await rowCodes(page)).toEqual(OTHER_CODES);
    expect(await loadingSeen(page)).toBe(true);
    expect(await seenCodes(page)).toEqual(OTHER_CODES);

    // And back: the other database's rows go at once too.
    await fake(page, (f) => f.hold("get_caches"));
    await switchTo(page, HOME);
    await page.locator('[data-loading="caches"]').waitFor();
    expect(await rowCodes(page)).toEqual([]);
    await fake(page, (f) => f.release("get_caches"));
    await page.locator(`tbody tr[data-gc-code="${HOME_CODES[0]}"]`).waitFor();
    expect(await rowCodes(page)).toEqual(HOME_CODES);
    expect(problems).toEqual([]);
  });

  it("shows only the last switch's list when an earlier list answers later", async () => {
    const { page } = await start();
    await fake(page, (f) => f.hold("get_caches"));
    await switchTo(page, OTHER);
    await page.locator(".db-switcher-name", { hasText: "Zweite" }).waitFor();
    await switchTo(page, HOME);
    await page.locator(".db-switcher-name", { hasText: "Home" }).waitFor();
    await page.waitForFunction(() => window.__FAKE__!.calls.filter((c) => c.cmd === "get_caches").length === 3);
    // Home's list answers first, then the list of the database left before it.
    await fake(page, (f) => f.releaseLast("get_caches"));
    await page.locator(`tbody tr[data-gc-code="${HOME_CODES[0]}"]`).waitFor();
    await fake(page, (f) => f.release("get_caches"));
    await page.waitForFunction(() => window.__FAKE__!.released === 2);
    // Two frames after the late answer: whatever it set would be rendered by now.
    await page.evaluate(() => new Promise((ok) => requestAnimationFrame(() => requestAnimationFrame(ok))));
    expect(await rowCodes(page)).toEqual(HOME_CODES);
    expect(await seenCodes(page)).toEqual(HOME_CODES);
    expect(await page.locator(".db-switcher-name").textContent()).toBe("Home");
  });

  it("shows the open database's rows again when the switch fails", async () => {
    const { page } = await start();
    await fake(page, (f) => f.setFailure("open_database", "Datenbank konnte nicht geöffnet werden."));
    await switchTo(page, OTHER);
    await page.locator(".toast .toast-text", { hasText: "Datenbank konnte nicht geöffnet werden." }).waitFor();
    await page.locator(`tbody tr[data-gc-code="${HOME_CODES[0]}"]`).waitFor();
    expect(await rowCodes(page)).toEqual(HOME_CODES);
    expect(await page.locator(".db-switcher-name").textContent()).toBe("Home");
    expect(await seenCodes(page)).toEqual(HOME_CODES);
  });

  it("drops a reload's list that answers after a later switch", async () => {
    const { page } = await start();
    await page.waitForFunction(() => window.__FAKE__!.listenerCount("gc-browser-labs-status") > 0);
    await fake(page, (f) => f.hold("get_caches"));
    // A browser job's end reloads Home's list; the switch to the other database comes before it answers.
    await fake(page, (f) =>
      f.emit("gc-browser-labs-status", {
        active: false,
        stage: "done",
        pagesVisited: 1,
        scrapedCount: 1,
        importedCount: 1,
        skippedCount: 0,
        error: null,
      }),
    );
    await page.waitForFunction(() => window.__FAKE__!.calls.filter((c) => c.cmd === "get_caches").length === 2);
    await switchTo(page, OTHER);
    await page.locator(".db-switcher-name", { hasText: "Zweite" }).waitFor();
    await page.waitForFunction(() => window.__FAKE__!.calls.filter((c) => c.cmd === "get_caches").length === 3);
    await fake(page, (f) => f.releaseLast("get_caches"));
    await page.locator(`tbody tr[data-gc-code="${OTHER_CODES[0]}"]`).waitFor();
    // Home's list, asked for before the switch, answers last.
    await fake(page, (f) => f.release("get_caches"));
    await page.waitForFunction(() => window.__FAKE__!.released === 2);
    await page.evaluate(() => new Promise((ok) => requestAnimationFrame(() => requestAnimationFrame(ok))));
    expect(await rowCodes(page)).toEqual(OTHER_CODES);
    expect(await seenCodes(page)).toEqual(OTHER_CODES);
    expect(await page.locator(".db-switcher-name").textContent()).toBe("Zweite");
  });

  it("shows the first part's rows while the rest of the list is on its way", async () => {
    const { page, problems } = await start(2);
    // Home's table sorts by name; the other database's by GC code, the default.
    await page.locator('th[data-col="name"]').click();
    await page.locator('table.cache-table[data-sort-field="name"]').waitFor();
    await fake(page, (f) => f.hold("get_caches"));
    await switchTo(page, OTHER);
    await page.locator('table.cache-table[data-partial="true"]').waitFor();
    expect(await rowCodes(page)).toEqual(OTHER_CODES.slice(0, 2));
    await fake(page, (f) => f.release("get_caches"));
    await page.locator("table.cache-table:not([data-partial])").waitFor();
    expect(await rowCodes(page)).toEqual(OTHER_CODES);
    expect(await seenCodes(page)).toEqual(OTHER_CODES);

    // Sorted by name, the first part's rows need not be the first rows: the loading state instead.
    await fake(page, (f) => f.hold("get_caches"));
    await switchTo(page, HOME);
    await page.locator('[data-loading="caches"]').waitFor();
    await page.locator(".db-switcher-name", { hasText: "Home" }).waitFor();
    expect(await rowCodes(page)).toEqual([]);
    await fake(page, (f) => f.release("get_caches"));
    await page.locator(`tbody tr[data-gc-code="${HOME_CODES[0]}"]`).waitFor();
    expect(await page.locator('table.cache-table[data-sort-field="name"]:not([data-partial])').count()).toBe(1);
    expect(await seenCodes(page)).toEqual(HOME_CODES);
    expect(problems).toEqual([]);
  });
});
