// The cache edit dialog, its waypoint editor, and the create mode against the fake bridge.
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { fake, settle, withPages } from "./harness";
import type { FakeControl, FakeFixture } from "../fake-bridge/fakeBridge";
import { DB_DIR, withDatabase } from "./fixtures";

const pages = withPages();

const HOME = `${DB_DIR}/Home.db`;

function fixture(extra: Partial<FakeFixture> = {}): FakeFixture {
  const base = withDatabase(extra);
  const home = base.databases!.find((d) => d.path === HOME)!;
  home.caches = [
    ...home.caches,
    {
      gcCode: "GC1ABCD",
      name: "Am Bach",
      cacheType: "Traditional Cache",
      container: "Small",
      difficulty: 2,
      terrain: 3.5,
      elevation: 123.45,
      lat: 50.1109,
      lon: 8.6821,
      waypointCount: 1,
    },
  ];
  home.details = {
    GC1ABCD: {
      shortDescription: "Kurz",
      longDescription: "Lang",
      waypoints: [
        {
          code: "PK1ABCD",
          prefix: "PK",
          name: "Parkplatz",
          waypointType: "Sonderpunkt",
          lat: 50.112,
          lon: 8.683,
          comment: null,
          url: "https://example.org/wp",
        },
      ] as never,
    },
  };
  return base;
}

async function start(fx: FakeFixture) {
  const { page, problems } = await pages.open(fx);
  await page.locator('[data-shell="main"]').waitFor();
  return { page, problems };
}

async function openEdit(page: Page, code: string) {
  await page.locator(`tr[data-gc-code="${code}"] td[data-col="name"]`).click();
  await page.locator(`.detail-drawer[data-gc-code="${code}"] header button[title="Bearbeiten"]`).first().click();
  const dialog = page.locator(".cache-edit-dialog");
  await dialog.waitFor();
  return dialog;
}

const calls = (page: Page, cmd: string) =>
  fake(
    page,
    new Function("f", `return f.calls.filter((c) => c.cmd === ${JSON.stringify(cmd)}).map((c) => c.args)`) as (
      f: FakeControl,
    ) => Record<string, unknown>[],
  );

describe("cache edit dialog", () => {
  it("edits name and coordinates, keeps the stored elevation and unknown values, and updates the row", async () => {
    const { page, problems } = await start(fixture());
    const dialog = await openEdit(page, "GC1ABCD");
    expect(await dialog.locator("#cache-edit-title").textContent()).toBe("Cache bearbeiten — GC1ABCD");
    expect(await dialog.locator('input[name="elevation"]').inputValue()).toBe("123.45");
    await dialog.locator('input[name="name"]').fill("  Am Bach (neu) ");
    // a quick DMS input writes six decimals and marks the coordinates corrected
    await dialog.locator('input[name="quickCoords"]').fill(`N 50° 06' 39.2" E 008° 40' 55.6"`);
    await dialog.locator('input[name="quickCoords"]').press("Enter");
    expect(await dialog.locator('input[name="lat"]').inputValue()).toBe("50.110889");
    expect(await dialog.locator('input[name="lon"]').inputValue()).toBe("8.682111");
    expect(await dialog.locator('input[name="hasCorrectedCoords"]').isChecked()).toBe(true);
    expect(await dialog.locator(".cache-edit-coords-title").textContent()).toBe(" N 50° 06.653  E 008° 40.927");
    await dialog.locator('button[data-action="save-cache"]').click();
    await dialog.waitFor({ state: "detached" });
    const [sent] = await calls(page, "update_cache");
    expect(sent!.data).toMatchObject({
      gcCode: "GC1ABCD",
      name: "Am Bach (neu)",
      lat: 50.110889,
      lon: 8.682111,
      hasCorrectedCoords: true,
      elevation: 123.45,
      difficulty: 2,
      terrain: 3.5,
      shortDescription: "Kurz",
      longDescription: "Lang",
    });
    await page.locator(".toast", { hasText: "Cache GC1ABCD gespeichert." }).waitFor();
    await page.locator('tr[data-gc-code="GC1ABCD"] td[data-col="name"]', { hasText: "Am Bach (neu)" }).waitFor();
    // only the row was replaced: no list reload
    expect(await calls(page, "get_caches")).toHaveLength(1);
    expect(problems).toEqual([]);
  });

  it("reads a UTM quick input, refuses an unknown one, and checks the coordinate fields", async () => {
    const { page } = await start(fixture());
    const dialog = await openEdit(page, "GC1ABCD");
    const quick = dialog.locator('input[name="quickCoords"]');
    await quick.fill("32U 477270 5551010");
    await dialog.locator('button[data-action="apply-quick-coords"]').click();
    expect(Number(await dialog.locator('input[name="lat"]').inputValue())).toBeCloseTo(50.1109, 4);
    await quick.fill("irgendwo");
    await quick.press("Enter");
    await dialog.getByText("Koordinatenformat nicht erkannt (z. B. N 52° 35.793 E 012° 59.893).").waitFor();
    await quick.fill("");
    expect(await dialog.getByText("Koordinatenformat nicht erkannt", { exact: false }).count()).toBe(0);
    expect(await dialog.locator('button[data-action="apply-quick-coords"]').isDisabled()).toBe(true);
    await dialog.locator('input[name="lat"]').fill("");
    await dialog.locator('button[data-action="save-cache"]').click();
    await dialog
      .locator('[data-testid="cache-edit-error"]', {
        hasText: "Bitte gültige Koordinaten eingeben (Lat -90..90, Lon -180..180).",
      })
      .waitFor();
    await dialog.locator('input[name="lon"]').fill("");
    await dialog.locator('input[name="elevation"]').fill("9000.5");
    await dialog.locator('button[data-action="save-cache"]').click();
    await dialog.waitFor({ state: "detached" });
    const [sent] = await calls(page, "update_cache");
    expect(sent!.data).toMatchObject({ lat: 0, lon: 0, elevation: null });
  });

  it("keeps the input and shows the back end's text when saving fails", async () => {
    const { page } = await start(fixture({ failures: { update_cache: "Datenbank-Sperre fehlgeschlagen" } }));
    const dialog = await openEdit(page, "GC1ABCD");
    await dialog.locator('[data-tab="userdata"]').click();
    await dialog.locator('textarea[name="userData2"]').fill("Lösung 42");
    await dialog.locator('button[data-action="save-cache"]').click();
    await dialog.locator('[data-testid="cache-edit-error"]', { hasText: "Datenbank-Sperre fehlgeschlagen" }).waitFor();
    expect(await dialog.locator('textarea[name="userData2"]').inputValue()).toBe("Lösung 42");
    expect(await dialog.locator('[data-tab="userdata"] .tab-count').textContent()).toBe("1");
    expect(await dialog.locator('button[data-action="save-cache"]').textContent()).toBe("Speichern");
  });

  it("does not open on the row when the full record cannot be loaded", async () => {
    const { page } = await start(fixture());
    await page.locator('tr[data-gc-code="GC1ABCD"] td[data-col="name"]').click();
    await page.locator('.detail-drawer[data-gc-code="GC1ABCD"]').waitFor();
    await fake(page, (f) => f.setFailure("get_cache_detail", "Cache 'GC1ABCD' konnte nicht geladen werden: kaputt"));
    await page.locator('.detail-drawer header button[title="Bearbeiten"]').first().click();
    await page.locator(".toast", { hasText: "Cache 'GC1ABCD' konnte nicht geladen werden: kaputt" }).waitFor();
    expect(await page.locator(".cache-edit-dialog").count()).toBe(0);
  });

  it("picks attributes and sends them with their GPX names", async () => {
    const { page } = await start(fixture());
    const dialog = await openEdit(page, "GC1ABCD");
    await dialog.locator('[data-tab="attributes"]').click();
    await dialog
      .getByText(
        "Klicke ein Attribut an: 1× = ✓ Ja (vorhanden), 2× = ✕ Nein (negiert, falls zulässig), 3× = Entfernen.",
      )
      .waitFor();
    await dialog.locator('.attr-picker-grid button[data-attribute-id="1"]').click();
    await dialog.locator('.attr-picker-grid button[data-attribute-id="1"]').click();
    await dialog.locator('.attr-picker-grid button[data-attribute-id="12"]').click();
    expect(await dialog.locator('[data-tab="attributes"] .tab-count').textContent()).toBe("2");
    await dialog.locator('button[data-action="save-cache"]').click();
    await dialog.waitFor({ state: "detached" });
    const [sent] = await calls(page, "update_cache");
    expect((sent!.data as { attributes: unknown }).attributes).toEqual([
      { attributeId: 1, inc: false, name: "Dogs" },
      { attributeId: 12, inc: true, name: "May require swimming" },
    ]);
  });
});

describe("create mode", () => {
  it("proposes a Lab code, sends an empty container, selects and scrolls to the new cache", async () => {
    const { page } = await start(fixture());
    await page.locator('button[data-action="create-cache"]').click();
    const dialog = page.locator(".cache-edit-dialog");
    expect(await dialog.locator("#cache-edit-title").textContent()).toBe("Neuen Cache anlegen");
    expect(await dialog.locator('[data-tab="waypoints"]').count()).toBe(0);
    await dialog.locator('select[name="cacheType"]').selectOption("Adventure Lab");
    expect(await dialog.locator('input[name="gcCode"]').inputValue()).toBe("LAB00001");
    expect(await dialog.locator('input[name="foundTime"]').inputValue()).toBe("23:50:00");
    await dialog.locator('input[name="name"]').fill("Stadtrundgang");
    await dialog.locator('input[name="lat"]').fill("50,1");
    await dialog.locator('input[name="lon"]').fill("8.6");
    expect(await dialog.locator('input[name="hasCorrectedCoords"]').isChecked()).toBe(false);
    await dialog.locator('input[name="elevation"]').fill("8848,86");
    await dialog.locator('input[name="foundDate"]').fill("2024-05-01");
    expect(await dialog.locator('input[name="found"]').isChecked()).toBe(true);
    await dialog.locator('button[data-action="save-cache"]').click();
    await dialog.waitFor({ state: "detached" });
    const [sent] = await calls(page, "create_cache");
    expect(sent!.data).toMatchObject({
      gcCode: "LAB00001",
      cacheType: "Adventure Lab",
      container: "",
      difficulty: null,
      terrain: null,
      elevation: 8848.9,
      lat: 50.1,
      lon: 8.6,
      found: true,
      foundDate: "2024-05-01T23:50:00Z",
    });
    await page.locator(".toast", { hasText: "Cache LAB00001 wurde angelegt." }).waitFor();
    await page.locator('tr[data-gc-code="LAB00001"]').waitFor();
    await page.locator('.detail-drawer[data-gc-code="LAB00001"]').waitFor();
  });

  it("refuses a duplicate or malformed code before sending", async () => {
    const { page } = await start(fixture());
    await page.locator('button[data-action="create-cache"]').click();
    const dialog = page.locator(".cache-edit-dialog");
    const err = dialog.locator('[data-testid="cache-edit-error"]');
    await dialog.locator('input[name="gcCode"]').fill("gc1abcd");
    expect(await dialog.locator('input[name="gcCode"]').inputValue()).toBe("GC1ABCD");
    await dialog.locator('input[name="name"]').fill("Doppelt");
    await dialog.locator('input[name="name"]').press("Enter");
    await err.getByText("Der Code „GC1ABCD“ existiert bereits in dieser Datenbank.").waitFor();
    await dialog.locator('input[name="gcCode"]').fill("GC 123");
    await dialog.locator('button[data-action="save-cache"]').click();
    await err.getByText("Bitte einen gültigen GC-Code eingeben (z. B. GC12345 oder LAB00001).").waitFor();
    await dialog.locator('input[name="gcCode"]').fill("gc12345");
    await dialog.locator('input[name="name"]').fill("");
    await dialog.locator('button[data-action="save-cache"]').click();
    await err.getByText("Bitte einen Cache-Namen eingeben.").waitFor();
    expect(await calls(page, "create_cache")).toEqual([]);
  });
});

describe("waypoint editor", () => {
  async function openWaypoints(page: Page) {
    const dialog = await openEdit(page, "GC1ABCD");
    await dialog.locator('[data-tab="waypoints"]').click();
    await dialog.locator('.wpe-card[data-code="PK1ABCD"]').waitFor();
    return dialog;
  }

  it("adds waypoints with the back end's codes and updates the table's count", async () => {
    const { page, problems } = await start(fixture());
    const dialog = await openWaypoints(page);
    expect(await dialog.locator('[data-tab="waypoints"] .tab-count').textContent()).toBe("1");
    await dialog.getByText("Wegpunkt anlegen").click();
    const form = dialog.locator(".wpe-form");
    expect(await form.locator('input[name="wp-prefix"]').inputValue()).toBe("S1");
    expect(await form.locator('input[name="wp-code"]').getAttribute("placeholder")).toBe("S11ABCD");
    expect(await form.locator('input[name="wpe-coords"]').inputValue()).toBe("N 50° 06.654  E 008° 40.926");
    await form.locator('input[name="wpe-coords"]').fill("50.1115, 8.6830");
    expect(await form.locator('[data-testid="wpe-coords-echo"]').textContent()).toBe("N 50° 06.690  E 008° 40.980");
    await form.getByText("Wegpunkt speichern").click();
    await page.locator(".toast", { hasText: "Wegpunkt S11ABCD gespeichert." }).waitFor();
    await dialog.locator('.wpe-card[data-code="S11ABCD"]').waitFor();
    await dialog.getByText("Wegpunkt anlegen").click();
    await form.locator('input[name="wp-prefix"]').fill("");
    expect(await form.locator('input[name="wp-code"]').getAttribute("placeholder")).toBe("WP1ABCD");
    await form.getByText("Wegpunkt speichern").click();
    await dialog.locator('.wpe-card[data-code="WP1ABCD"]').waitFor();
    const saved = await calls(page, "save_waypoint");
    expect(saved.map((a) => a.data)).toEqual([
      {
        originalCode: null,
        code: "",
        parentGcCode: "GC1ABCD",
        prefix: "S1",
        name: "",
        waypointType: "Reference Point",
        lat: 50.1115,
        lon: 8.683,
        comment: null,
        url: null,
      },
      expect.objectContaining({ prefix: "", code: "", url: null }),
    ]);
    await dialog.locator(".wpe-editor h3", { hasText: "Unterwegpunkte (3)" }).waitFor();
    expect(await dialog.locator('[data-tab="waypoints"] .tab-count').textContent()).toBe("3");
    await page.locator('tr[data-gc-code="GC1ABCD"] td[data-col="waypointCount"]', { hasText: "3" }).waitFor();
    expect(problems).toEqual([]);
  });

  it("keeps an unknown type and the stored URL, and replaces a renamed waypoint", async () => {
    const { page } = await start(fixture());
    const dialog = await openWaypoints(page);
    await dialog.locator('.wpe-card[data-code="PK1ABCD"] button[aria-label="Bearbeiten PK1ABCD"]').click();
    const form = dialog.locator(".wpe-form");
    expect(await form.locator("h4").textContent()).toBe("Wegpunkt PK1ABCD bearbeiten");
    expect(await form.locator('select[name="wp-type"]').inputValue()).toBe("Sonderpunkt");
    await form.locator('input[name="wp-code"]').fill("fn1abcd");
    await form.getByText("Wegpunkt speichern").click();
    await dialog.locator('.wpe-card[data-code="FN1ABCD"]').waitFor();
    expect(await dialog.locator(".wpe-card").count()).toBe(1);
    const [sent] = await calls(page, "save_waypoint");
    expect(sent!.data).toMatchObject({
      originalCode: "PK1ABCD",
      code: "FN1ABCD",
      waypointType: "Sonderpunkt",
      url: "https://example.org/wp",
    });
  });

  it("projects a point into the form without saving, and ignores unreadable input", async () => {
    const { page } = await start(fixture());
    const dialog = await openWaypoints(page);
    await dialog.getByText("Wegpunkt anlegen").click();
    const form = dialog.locator(".wpe-form");
    const coords = form.locator('input[name="wpe-coords"]');
    await form.getByText("Wegpunkt projizieren").click();
    expect(await form.locator('select[name="wp-project-start"] option').allTextContents()).toEqual([
      "Cache-Koordinaten (GC1ABCD)",
      "PK1ABCD – Parkplatz",
    ]);
    await form.locator('input[name="wp-project-distance"]').fill("-5");
    await form.getByText("Projizieren", { exact: true }).click();
    expect(await coords.inputValue()).toBe("N 50° 06.654  E 008° 40.926");
    await form.locator('input[name="wp-project-distance"]').fill("1,5");
    await form.locator('select[name="wp-project-unit"]').selectOption("km");
    await form.locator('input[name="wp-project-bearing"]').fill("");
    await form.getByText("Projizieren", { exact: true }).click();
    expect(await coords.inputValue()).toBe("N 50° 06.654  E 008° 40.926");
    await form.locator('input[name="wp-project-bearing"]').fill("90");
    await form.getByText("Projizieren", { exact: true }).click();
    expect(await coords.inputValue()).toBe("N 50° 06.654  E 008° 42.188");
    expect(await form.locator('input[name="wp-project-distance"]').count()).toBe(0);
    expect(await calls(page, "save_waypoint")).toEqual([]);
    // degrees and decimal minutes with 61 minutes do not parse: the save button stays disabled
    await coords.fill("N 50° 61.000 E 008° 40.926");
    expect(await form.getByText("Wegpunkt speichern").isDisabled()).toBe(true);
  });

  it("deletes a waypoint only after the warning box is accepted", async () => {
    const { page } = await start(fixture());
    const dialog = await openWaypoints(page);
    const bin = dialog.locator('.wpe-card[data-code="PK1ABCD"] button[aria-label="Entfernen PK1ABCD"]');
    await bin.click();
    await page.waitForFunction(() => window.__FAKE__!.dialogs.length === 1);
    expect(await fake(page, (f) => f.dialogs[0])).toEqual({
      kind: "ask",
      text: "Wegpunkt „PK1ABCD“ wirklich löschen?",
      options: { title: "Wegpunkte", kind: "warning", okLabel: "Löschen", cancelLabel: "Abbrechen" },
    });
    await settle(page);
    expect(await calls(page, "delete_waypoint")).toEqual([]);
    await fake(page, (f) => f.askResults.push(true));
    await bin.click();
    await page.locator(".toast", { hasText: "Wegpunkt PK1ABCD gelöscht." }).waitFor();
    await dialog.getByText("Noch keine Unterwegpunkte vorhanden.").waitFor();
    expect(await calls(page, "delete_waypoint")).toEqual([{ code: "PK1ABCD" }]);
  });
});
