// The bulk edit and transfer dialogs against the fake bridge.
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { fake, withPages } from "./harness";
import type { FakeControl, FakeFixture } from "../fake-bridge/fakeBridge";
import { DB_DIR, withDatabase } from "./fixtures";

const pages = withPages();

const HOME = `${DB_DIR}/Home.db`;

async function start(fx: FakeFixture) {
  const { page, problems } = await pages.open(fx);
  await page.locator('[data-shell="main"]').waitFor();
  await page.locator("tbody tr[data-gc-code]").first().waitFor();
  return { page, problems };
}

// The actions menu of the cache toolbar holds the bulk edit and the transfer.
async function openAction(page: Page, action: "bulk-edit" | "transfer-caches") {
  await page.locator('button[data-action="actions-menu"]').click();
  await page.locator(`[data-menu="actions"] [data-action="${action}"]`).click();
}

const check = (page: Page, code: string) => page.locator(`tr[data-gc-code="${code}"] td.check-col`).click();
const argsOf = (page: Page, cmd: string) =>
  fake(
    page,
    new Function("f", `return f.calls.filter((c) => c.cmd === ${JSON.stringify(cmd)}).map((c) => c.args)`) as (
      f: FakeControl,
    ) => Record<string, unknown>[],
  );

describe("bulk edit dialog", () => {
  it("opens on the selection when caches are checked, and on the database without selection or filter", async () => {
    const { page } = await start(withDatabase());
    await openAction(page, "bulk-edit");
    const dialog = page.locator(".bulk-edit-dialog");
    expect(await dialog.locator('[data-scope="all"]').getAttribute("aria-pressed")).toBe("true");
    expect(await dialog.locator('[data-scope="selected"]').isDisabled()).toBe(true);
    expect(await dialog.locator('[data-testid="bulk-edit-summary"]').textContent()).toBe("5 Caches · 0 Felder");
    expect(await dialog.locator('button[data-action="bulk-apply"]').isDisabled()).toBe(true);
    await dialog.getByText("Abbrechen").click();
    for (const code of ["GC1A2B3", "GC2B3C4", "GC3C4D5"]) await check(page, code);
    await page.locator("#cache-search-input").fill("a");
    await openAction(page, "bulk-edit");
    expect(await dialog.locator('[data-scope="selected"]').getAttribute("aria-pressed")).toBe("true");
    expect(await dialog.locator('[data-scope="selected"] .scope-card-count').textContent()).toBe("3");
    await dialog.locator('input[name="toggle-status"]').check();
    expect(await dialog.locator('[data-testid="bulk-edit-summary"]').textContent()).toBe("3 Caches · 1 Feld");
  });

  it("clears a user-data field, sets status pairs, reloads and reports the count", async () => {
    const { page } = await start(withDatabase());
    await openAction(page, "bulk-edit");
    const dialog = page.locator(".bulk-edit-dialog");
    await dialog.locator('input[name="toggle-userData2"]').check();
    await dialog.locator('input[name="bulk-userData2"]').fill("   ");
    await dialog.locator('input[name="toggle-status"]').check();
    await dialog.locator('select[name="bulk-status"]').selectOption("disabled");
    await dialog.locator('input[name="toggle-found"]').check();
    await dialog.locator('select[name="bulk-found"]').selectOption("no");
    expect(await dialog.locator('[data-testid="bulk-edit-summary"]').textContent()).toBe("5 Caches · 3 Felder");
    await dialog.locator('button[data-action="bulk-apply"]').click();
    await dialog.waitFor({ state: "detached" });
    const [{ request }] = (await argsOf(page, "bulk_update_caches")) as [{ request: Record<string, unknown> }];
    expect(request).toMatchObject({
      setUserData2: true,
      userData2: null,
      setStatus: true,
      available: false,
      archived: false,
      setFound: true,
      found: false,
      setFoundDate: false,
      foundDate: null,
      setUserFlag: false,
    });
    expect((request.gcCodes as string[]).length).toBe(5);
    await page.locator(".toast", { hasText: "5 Caches aktualisiert." }).waitFor();
    expect((await argsOf(page, "get_caches")).length).toBe(2);
  });

  it("stays open with its input when the command fails", async () => {
    const fx = withDatabase({ failures: { bulk_update_caches: "Transaktion konnte nicht gestartet werden: busy" } });
    const { page } = await start(fx);
    await openAction(page, "bulk-edit");
    const dialog = page.locator(".bulk-edit-dialog");
    await dialog.locator('input[name="toggle-userFlag"]').check();
    await dialog.locator('button[data-action="bulk-apply"]').click();
    await page.locator(".toast", { hasText: "Transaktion konnte nicht gestartet werden: busy" }).waitFor();
    expect(await dialog.locator('input[name="toggle-userFlag"]').isChecked()).toBe(true);
    expect(await dialog.locator('button[data-action="bulk-apply"]').textContent()).toBe("Änderungen anwenden");
  });

  it("writes the English summary", async () => {
    const many = Array.from({ length: 12 }, (_, i) => ({ gcCode: `GC${100 + i}`, name: `Cache ${i}` }));
    const fx = withDatabase({ settings: { language: "en" } });
    fx.databases!.find((d) => d.path === HOME)!.caches = many;
    const { page } = await start(fx);
    await openAction(page, "bulk-edit");
    const dialog = page.locator(".bulk-edit-dialog");
    await dialog.locator('input[name="toggle-userData1"]').check();
    expect(await dialog.locator('[data-testid="bulk-edit-summary"]').textContent()).toBe("12 caches · 1 field");
  });
});

describe("transfer dialog", () => {
  it("offers only other existing databases and previews a new one", async () => {
    const { page, problems } = await start(withDatabase());
    await openAction(page, "transfer-caches");
    const dialog = page.locator(".xfer-dialog");
    expect(await dialog.locator('select[name="xfer-target"] option').allTextContents()).toEqual([
      "Zieldatenbank auswählen...",
      "Verein",
      "Alps",
    ]);
    expect(await dialog.locator('select[name="xfer-target"]').inputValue()).toBe("/mnt/usb/Verein.sqlite");
    await dialog.locator('[data-kind="new"]').click();
    expect(await dialog.locator('[data-testid="xfer-preview"]').textContent()).toBe(`${DB_DIR}/name.db`);
    expect(await dialog.locator('button[data-action="transfer-submit"]').isDisabled()).toBe(true);
    await dialog.locator('input[name="xfer-name"]').fill("   ");
    expect(await dialog.locator('button[data-action="transfer-submit"]').isDisabled()).toBe(true);
    await dialog.locator('input[name="xfer-name"]').fill(" Urlaub ");
    expect(await dialog.locator('[data-testid="xfer-preview"]').textContent()).toBe(`${DB_DIR}/Urlaub.db`);
    expect(await dialog.locator('button[data-action="transfer-submit"]').textContent()).toBe("5 Caches kopieren");
    expect(problems).toEqual([]);
  });

  it("moves caches, keeps the skipped ones, and reports both counts", async () => {
    const fx = withDatabase({ holds: ["transfer_caches_to_database"] });
    const { page } = await start(fx);
    await page.locator('tr[data-gc-code="GC4D5E6"] td[data-col="name"]').click();
    await page.locator('.detail-drawer[data-gc-code="GC4D5E6"]').waitFor();
    await openAction(page, "transfer-caches");
    const dialog = page.locator(".xfer-dialog");
    await dialog.locator('[data-mode="move"]').click();
    await dialog.getByText("Hinweis: Erfolgreich übertragene Caches", { exact: false }).waitFor();
    await dialog.locator('input[name="xfer-policy"][value="skip"]').check();
    const submit = dialog.locator('button[data-action="transfer-submit"]');
    expect(await submit.textContent()).toBe("5 Caches verschieben");
    expect(await submit.getAttribute("class")).toContain("btn-danger");
    await submit.click();
    // before the first event the progress shows "Datenbank" for an existing target
    await page.locator(".transfer-progress .transfer-label", { hasText: "Datenbank" }).waitFor();
    await fake(page, (f) => f.release("transfer_caches_to_database"));
    await dialog.waitFor({ state: "detached" });
    await page.locator(".toast", { hasText: "Verschoben nach „Verein“: 3 neu, 2 übersprungen." }).waitFor();
    const rows = await page.$$eval("tbody tr[data-gc-code]", (r) => r.map((x) => x.getAttribute("data-gc-code")));
    expect(rows.sort()).toEqual(["GC1A2B3", "GC2B3C4"]);
    expect(await page.locator(".detail-drawer").count()).toBe(0);
    expect(await page.locator(".transfer-progress").count()).toBe(0);
    const [{ request }] = (await argsOf(page, "transfer_caches_to_database")) as [{ request: unknown }];
    expect(request).toEqual({
      gcCodes: ["GC1A2B3", "GC2B3C4", "GC3C4D5", "GC4D5E6", "GC5E6F7"],
      targetDbPath: "/mnt/usb/Verein.sqlite",
      newTargetDbName: null,
      mode: "move",
      conflictPolicy: "skip",
    });
  });

  it("labels a new database's progress with its name and shows a failure in the dialog", async () => {
    const fx = withDatabase({ holds: ["transfer_caches_to_database"] });
    const { page } = await start(fx);
    await check(page, "GC2B3C4");
    await openAction(page, "transfer-caches");
    const dialog = page.locator(".xfer-dialog");
    expect(await dialog.locator('[data-scope="selected"]').getAttribute("aria-pressed")).toBe("true");
    await dialog.locator('[data-kind="new"]').click();
    await dialog.locator('input[name="xfer-name"]').fill(" Funde ");
    expect(await dialog.locator('button[data-action="transfer-submit"]').textContent()).toBe("1 Cache kopieren");
    await dialog.locator('button[data-action="transfer-submit"]').click();
    await page.locator(".transfer-progress .transfer-label", { hasText: "Funde" }).waitFor();
    await fake(page, (f) => f.release("transfer_caches_to_database"));
    await page.locator(".toast", { hasText: "Kopiert nach „Funde“: 1 neu." }).waitFor();
    // the copy keeps the selection and the list
    expect(await page.locator('tr[data-gc-code="GC2B3C4"] input[type="checkbox"]').isChecked()).toBe(true);
    await fake(page, (f) =>
      f.setFailure("transfer_caches_to_database", "Quelle und Ziel dürfen nicht dieselbe Datenbank sein."),
    );
    await openAction(page, "transfer-caches");
    await dialog.locator('button[data-action="transfer-submit"]').click();
    await dialog
      .locator('[data-testid="xfer-error"]', { hasText: "Quelle und Ziel dürfen nicht dieselbe Datenbank sein." })
      .waitFor();
    expect(await page.locator(".transfer-progress").count()).toBe(0);
  });
});
