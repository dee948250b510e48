// The GC-code import dialog: clipboard, extraction, counts, chips, the import through the shell.
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { fake, withPages } from "./harness";
import type { FakeFixture } from "../fake-bridge/fakeBridge";
import { withDatabase } from "./fixtures";

const pages = withPages();

const SAMPLE = "GC12AB, gc12ab; see GC-Tour at GC123456789 and GCXY1 https://coord.info/GC1A2B3";

async function start(fx: FakeFixture, clipboard: string | "deny") {
  const { page, problems } = await pages.open(fx);
  await page.locator('[data-shell="main"]').waitFor();
  await page.locator("tbody tr[data-gc-code]").first().waitFor();
  if (clipboard === "deny") {
    await page.evaluate(() => {
      Object.defineProperty(navigator, "clipboard", {
        configurable: true,
        value: { readText: () => Promise.reject(new Error("denied")), writeText: () => Promise.resolve() },
      });
    });
  } else {
    await page.context().grantPermissions(["clipboard-read", "clipboard-write"], { origin: pages.url });
    await page.evaluate((text) => navigator.clipboard.writeText(text), clipboard);
  }
  return { page, problems };
}

async function openDialog(page: Page, label: string) {
  await page.locator(".import-btn").click();
  await page.locator(".import-menu .menu-item", { hasText: label }).click();
  const dialog = page.locator(".gc-codes-dialog");
  await dialog.waitFor();
  return dialog;
}

const codesCalls = (page: Page) =>
  fake(page, (f) => f.calls.filter((c) => c.cmd === "import_gc_codes").map((c) => c.args));

describe("GC-code import dialog", () => {
  it("reads the clipboard, shows counts and chips, and creates the new caches (German)", async () => {
    const { page, problems } = await start(withDatabase(), SAMPLE);
    const dialog = await openDialog(page, "GC-Codes importieren...");
    expect(await dialog.locator("h2").textContent()).toBe("GC-Codes aus Zwischenablage importieren · Home");
    await page.waitForFunction(
      (text) => (document.querySelector('[data-field="codes"]') as HTMLTextAreaElement | null)?.value === text,
      SAMPLE,
    );
    expect(await dialog.locator('[data-part="counts"] span').allTextContents()).toEqual([
      "3 erkannt",
      "2 neu",
      "1 bereits in DB (übersprungen)",
    ]);
    expect(
      await dialog
        .locator("[data-chip]")
        .evaluateAll((chips) => chips.map((c) => [c.textContent, c.getAttribute("title")])),
    ).toEqual([
      ["GC12AB", "Wird als leerer Cache neu angelegt"],
      ["GCXY1", "Wird als leerer Cache neu angelegt"],
      ["GC1A2B3", "Bereits in der Datenbank vorhanden (wird übersprungen)"],
    ]);
    expect(await dialog.locator('[data-action="confirm"]').textContent()).toBe("Leere Caches anlegen (2)");
    // The second action sends the new codes to Project-GC through the browser.
    expect(await dialog.locator('[data-action="import-and-pgc"]').isDisabled()).toBe(false);
    expect(await dialog.locator('[data-action="import-and-pgc"]').textContent()).toBe(
      "Importieren & zu Project-GC senden",
    );

    await dialog.locator('[data-field="user-data-1"]').fill("  Challenge  ");
    await dialog.locator('[data-action="confirm"]').click();
    await page.locator(".toast .toast-text").waitFor();
    expect(await page.locator(".toast .toast-text").textContent()).toBe("2 leere Caches importiert.");
    expect(await codesCalls(page)).toEqual([{ gcCodes: ["GC12AB", "GCXY1"], userData1: "Challenge" }]);
    expect(await dialog.count()).toBe(0);
    // The list was reloaded and the first new cache is selected in the table.
    await page.locator('tr[data-gc-code="GC12AB"].selected').waitFor();
    expect(await page.locator("tbody tr[data-gc-code]").count()).toBe(7);
    expect(problems).toEqual([]);
  });

  it("shows 120 chips and the rest of 130 codes and is inert while busy (English)", async () => {
    const many = Array.from({ length: 130 }, (_, i) => `GCA${i}`).join("\n");
    const { page, problems } = await start(
      withDatabase({ settings: { language: "en", checkForUpdates: false }, holds: ["import_gc_codes"] }),
      many,
    );
    const dialog = await openDialog(page, "Import GC codes...");
    await dialog.locator('[data-chip="more"]').waitFor();
    expect(await dialog.locator("[data-chip]").count()).toBe(121);
    expect(await dialog.locator('[data-chip="more"]').textContent()).toBe("+10");
    expect(await dialog.locator('[data-part="counts"] span').allTextContents()).toEqual(["130 detected", "130 new"]);
    expect(await dialog.locator('[data-action="confirm"]').textContent()).toBe("Create Empty Caches (130)");
    await dialog.locator('[data-action="confirm"]').click();
    // Busy: the fields, Escape and the backdrop are inert.
    expect(await dialog.locator('[data-field="codes"]').isDisabled()).toBe(true);
    expect(await dialog.locator('[data-action="cancel"]').isDisabled()).toBe(true);
    await page.keyboard.press("Escape");
    expect(await dialog.count()).toBe(1);
    await page.evaluate(() => window.__FAKE__!.release("import_gc_codes"));
    await page.locator(".toast .toast-text").waitFor();
    expect(await page.locator(".toast .toast-text").textContent()).toBe("Imported 130 empty caches.");
    expect(await dialog.count()).toBe(0);
    expect(problems).toEqual([]);
  });

  it("shows the hint when the clipboard cannot be read; all-existing codes leave both actions disabled", async () => {
    const { page, problems } = await start(withDatabase(), "deny");
    const dialog = await openDialog(page, "GC-Codes importieren...");
    await dialog.locator('[data-part="clipboard-hint"]').waitFor();
    expect(await dialog.locator('[data-part="clipboard-hint"]').textContent()).toBe(
      "Zwischenablage konnte nicht automatisch gelesen werden — füge den Text einfach per Strg+V ein.",
    );
    await page.waitForFunction(() => document.activeElement?.getAttribute("data-field") === "codes");
    await dialog.locator('[data-field="codes"]').fill("GC1A2B3 GC2B3C4");
    expect(await dialog.locator('[data-part="counts"] span').allTextContents()).toEqual([
      "2 erkannt",
      "0 neu",
      "2 bereits in DB (übersprungen)",
    ]);
    expect(await dialog.locator('[data-action="confirm"]').isDisabled()).toBe(true);
    expect(await dialog.locator('[data-action="confirm"]').textContent()).toBe("Leere Caches anlegen");
    expect(await dialog.locator('[data-action="import-and-pgc"]').isDisabled()).toBe(true);
    await dialog.locator('[data-action="clear"]').click();
    expect(await dialog.locator('[data-field="codes"]').inputValue()).toBe("");
    expect(await dialog.locator('[data-action="clear"]').count()).toBe(0);
    // Cancelled: nothing is imported.
    await page.keyboard.press("Escape");
    expect(await dialog.count()).toBe(0);
    expect(await codesCalls(page)).toEqual([]);
    expect(problems).toEqual([]);
  });

  it.each([
    [
      "de",
      { inserted: 2, alreadyExists: 1, insertedCodes: ["GC77", "GC78"], totalUnique: 3, totalInDb: 7 },
      "2 leere Caches importiert (1 bereits vorhanden).",
    ],
    [
      "en",
      { inserted: 2, alreadyExists: 1, insertedCodes: ["GC77", "GC78"], totalUnique: 3, totalInDb: 7 },
      "Imported 2 empty caches (1 already existed).",
    ],
    [
      "de",
      { inserted: 0, alreadyExists: 2, insertedCodes: [], totalUnique: 2, totalInDb: 5 },
      "Alle 2 GC-Codes sind bereits in der Datenbank vorhanden.",
    ],
    [
      "en",
      { inserted: 0, alreadyExists: 2, insertedCodes: [], totalUnique: 2, totalInDb: 5 },
      "All 2 GC codes already exist in the active database.",
    ],
  ])("%s: the answer %j gives the toast %j", async (lang, answer, text) => {
    const { page } = await start(
      withDatabase({ settings: { language: lang, checkForUpdates: false }, answers: { import_gc_codes: answer } }),
      "GC77 GC78",
    );
    const dialog = await openDialog(page, lang === "de" ? "GC-Codes importieren..." : "Import GC codes...");
    await dialog.locator('[data-action="confirm"]:not([disabled])').waitFor();
    await dialog.locator('[data-action="confirm"]').click();
    await page.locator(".toast", { hasText: text }).waitFor();
    expect(await page.locator(".toast .toast-text").textContent()).toBe(text);
    const calls = await fake(page, (f) => f.calls.map((c) => c.cmd));
    expect(calls.slice(calls.indexOf("import_gc_codes"))).toEqual(["import_gc_codes", "get_db_status", "get_caches"]);
  });

  it("a failed import shows the back end's text and selects nothing", async () => {
    const { page } = await start(
      withDatabase({ failures: { import_gc_codes: "Transaktion konnte nicht gestartet werden: busy" } }),
      "GC999",
    );
    const dialog = await openDialog(page, "GC-Codes importieren...");
    await page.waitForFunction(
      () => (document.querySelector('[data-field="codes"]') as HTMLTextAreaElement | null)?.value === "GC999",
    );
    await dialog.locator('[data-action="confirm"]').click();
    await page.locator(".toast", { hasText: "Transaktion konnte nicht gestartet werden: busy" }).waitFor();
    expect(await page.locator("tbody tr.selected").count()).toBe(0);
  });
});
