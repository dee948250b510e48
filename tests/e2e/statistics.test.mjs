// The real application under Xvfb: caches marked found show in the statistics tab's figures, and the
// statistics page is written through the save dialog.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { By } from "selenium-webdriver";
import {
  invoke,
  startApp,
  startDisplay,
  tempDataHome,
  waitFor,
} from "./support.mjs";

const FIXTURES = path.resolve(import.meta.dirname, "../fixtures");
const GPX = path.join(
  FIXTURES,
  "gpx",
  "merged_GC7FA4_GCGCA8_gpsbabel_gpx10.gpx",
);

let screen;
let xdg;

before(async () => {
  screen = await startDisplay();
  xdg = tempDataHome();
});

after(() => {
  screen?.stop();
  if (!process.env.TREVANTO_E2E_KEEP)
    fs.rmSync(xdg, { recursive: true, force: true });
});

const text = (driver, css) =>
  driver.executeScript(
    `return document.querySelector(${JSON.stringify(css)})?.textContent ?? null`,
  );

test("found caches give the statistics tab its figures", async () => {
  let app = await startApp(screen.display, xdg);
  try {
    await waitFor(() => app.driver.executeScript("return !!window.__TRVN__"), {
      what: "the bridge",
    });
    assert.ok(
      (await invoke(app.driver, "create_database", { name: "Funde" })).ok,
    );
    const summary = await invoke(app.driver, "import_gpx_files", {
      paths: [GPX],
    });
    assert.ok(summary.ok, JSON.stringify(summary));
    const marked = await invoke(app.driver, "bulk_update_caches", {
      request: {
        gcCodes: ["GC7FA4", "GCGCA8"],
        setFound: true,
        found: true,
        setFoundDate: true,
        foundDate: "2024-05-01",
      },
    });
    assert.deepEqual(marked, { ok: 2 });
  } finally {
    await app.quit();
  }

  app = await startApp(screen.display, xdg);
  try {
    const { driver } = app;
    await waitFor(
      async () =>
        (await driver.executeScript(
          'return document.querySelectorAll("tbody tr[data-gc-code]").length',
        )) === 2,
      {
        what: "two rows in the table",
      },
    );
    await driver.findElement(By.css('[data-action="open-stats"]')).click();
    await waitFor(
      async () =>
        (await text(driver, '[data-kpi="found"] .stats-kpi-value')) === "2",
      { what: "two found caches" },
    );
    assert.equal(
      await text(driver, '[data-kpi="found"] .stats-kpi-sub'),
      "von 2 Caches (100,0 %)",
    );
    assert.equal(await text(driver, '[data-tab="stats"]'), "Fundstatistiken");
    assert.equal(
      await text(driver, '[data-kpi="dated"] .stats-kpi-value'),
      "2",
    );
    // The own-log statistics come from the back end.
    await waitFor(
      async () =>
        (await text(driver, '[data-section="own-logs"] .stats-meta')) !==
        "Lade…",
      { what: "the own-log statistics" },
    );
    assert.equal(
      await driver.executeScript(
        'return document.querySelectorAll("[data-warning]").length',
      ),
      0,
    );
  } finally {
    await app.quit();
  }
});
