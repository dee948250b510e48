// The real application under Xvfb: the macros tab saves a macro into the data folder with Ctrl+S, runs it and
// shows its output, answers a popup form, marks a failing line and leaves the database as it was after a
// dry run, and finds in the editor (a runaway expression is stopped).
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { test } from "node:test";
import { By, Key } from "selenium-webdriver";
import {
  dataDir,
  invoke,
  pageScript,
  shown,
  useDisplayAndDataFolder,
  waitFor,
} from "./support.mjs";

const FIXTURES = path.resolve(import.meta.dirname, "../fixtures");
const GPX = path.join(
  FIXTURES,
  "gpx",
  "merged_GC7FA4_GCGCA8_gpsbabel_gpx10.gpx",
);

const env = useDisplayAndDataFolder({ app: true });

const text = (driver, css) =>
  driver.executeScript(
    `return document.querySelector(${JSON.stringify(css)})?.textContent ?? null`,
  );

// Puts `value` into a React-controlled field as typing would.
function setField(driver, css, value) {
  return driver.executeScript(
    function (css, value) {
      const el = document.querySelector(css);
      const proto =
        el instanceof HTMLTextAreaElement
          ? HTMLTextAreaElement.prototype
          : HTMLInputElement.prototype;
      Object.getOwnPropertyDescriptor(proto, "value").set.call(el, value);
      el.dispatchEvent(new Event("input", { bubbles: true }));
    },
    css,
    value,
  );
}

async function runMacro(driver, code, button = ".macro-run") {
  await setField(driver, ".macro-textarea", code);
  await driver.executeScript(
    'document.querySelector(".macro-console-clear")?.click()',
  );
  await waitFor(
    async () => (await text(driver, ".macro-console-hint")) !== null,
    { what: "an empty console" },
  );
  await driver.findElement(By.css(button)).click();
  await waitFor(
    async () => (await text(driver, ".macro-status-pill")) !== null,
    { what: "the run result" },
  );
}

test("the macros tab saves, runs, answers a form, marks errors and dry-runs", async () => {
  const { driver } = env.app;
  assert.ok((await invoke(driver, "create_database", { name: "Makros" })).ok);
  assert.ok((await invoke(driver, "import_gpx_files", { paths: [GPX] })).ok);
  await pageScript(driver, "location.reload()", { navigates: true });
  await waitFor(
    async () =>
      (await driver.executeScript(
        'return document.querySelectorAll("tbody tr[data-gc-code]").length',
      )) === 2,
    {
      what: "two rows in the table",
    },
  );

  await (await shown(driver, By.css('.tab-btn[data-tab="macros"]'))).click();
  await shown(driver, By.css('.macro-list-item[data-macro="Beispiel_Makro"]'));

  // Ctrl+S in the editor writes the data folder's macros/NAME.lua.
  await driver.findElement(By.css(".macro-new")).click();
  await setField(driver, ".macro-name-input", "E2E_Test");
  const code =
    'print("Anzahl: " .. cache_count())\nfor c in each(caches()) do print(c.gc_code) end\n';
  await setField(driver, ".macro-textarea", code);
  await driver
    .findElement(By.css(".macro-textarea"))
    .sendKeys(Key.chord(Key.CONTROL, "s"));
  const file = path.join(dataDir(env.xdg), "macros", "E2E_Test.lua");
  await waitFor(() => fs.existsSync(file), { what: "the stored macro file" });
  assert.equal(fs.readFileSync(file, "utf8"), code);
  await shown(
    driver,
    By.css('.macro-list-item.is-current[data-macro="E2E_Test"]'),
  );

  // A run shows its output.
  await driver
    .findElement(By.css(".macro-textarea"))
    .sendKeys(Key.chord(Key.CONTROL, Key.ENTER));
  await waitFor(
    async () =>
      (await text(driver, ".macro-console-output")) ===
      "Anzahl: 2\nGC7FA4\nGCGCA8",
    {
      what: "the printed lines",
    },
  );
  assert.equal(await text(driver, ".macro-status-pill"), "Erfolgreich");

  // Find in the window: Ctrl+F opens the bar, the matches are counted and drawn; Escape selects the current one.
  await driver
    .findElement(By.css(".macro-textarea"))
    .sendKeys(Key.chord(Key.CONTROL, "f"));
  const search = await shown(driver, By.css(".macro-find-input"));
  await search.sendKeys("print");
  await waitFor(
    async () => (await text(driver, ".macro-find-counter")) === "1 / 2",
    {
      what: "two matches",
    },
  );
  assert.equal(
    await driver.executeScript(
      'return document.querySelectorAll(".macro-find-match").length',
    ),
    2,
  );
  await search.sendKeys(Key.ESCAPE);
  await waitFor(
    () =>
      driver.executeScript(
        'const a = document.querySelector(".macro-textarea"); return a.value.slice(a.selectionStart, a.selectionEnd) === "print"',
      ),
    { what: "the current match selected" },
  );

  // A regular expression that backtracks for seconds is stopped after one. Each line's match stays
  // under the engine's own backtracking cap (which would end one long search with "no match").
  await setField(driver, ".macro-textarea", ("a".repeat(20) + "!\n").repeat(300));
  await driver
    .findElement(By.css(".macro-textarea"))
    .sendKeys(Key.chord(Key.CONTROL, "f"));
  await driver
    .findElement(By.css('.macro-find-option[data-option="regex"]'))
    .click();
  await setField(driver, ".macro-find-input", "(a+)+!b|!");
  const stopped = await waitFor(
    () =>
      driver.executeScript(
        'const c = document.querySelector(".macro-find-counter"); return c?.textContent === "Ungültiger Regex" ? c.title : null',
      ),
    { what: "the stopped expression" },
  );
  assert.equal(stopped, "Zeitlimit überschritten");
  await driver.findElement(By.css(".macro-find-close")).click();

  // A show_form answered in the window hands its values back to the macro.
  await setField(
    driver,
    ".macro-textarea",
    'local r = show_form({ title = "Frage", fields = { { id = "name", type = "text", label = "Name" } },\n' +
      '  buttons = { { id = "ok", label = "OK", variant = "primary" } } })\n' +
      'print(r.button .. ":" .. r.values.name)\n',
  );
  await driver.findElement(By.css(".macro-run")).click();
  const input = await shown(driver, By.css(".macro-form-card #macro-ui-name"));
  await input.sendKeys("Wald");
  await driver
    .findElement(By.css('.macro-form-card [data-button="ok"]'))
    .click();
  await waitFor(
    async () => (await text(driver, ".macro-console-output")) === "ok:Wald",
    { what: "the form answer" },
  );

  // A failing line is marked in the console and the gutter.
  await runMacro(driver, 'print(1)\nerror("kaputt")\n');
  assert.equal(await text(driver, ".macro-status-pill"), "Fehler");
  assert.equal(await text(driver, ".macro-console-error"), "Zeile 2: kaputt");
  assert.equal(await text(driver, ".macro-gutter-error"), "2");

  // A dry run changes nothing.
  await runMacro(
    driver,
    'set_name("GC7FA4", "Umbenannt")\ndelete_cache("GCGCA8")\n',
    ".macro-dry-run",
  );
  assert.equal(
    await text(driver, ".macro-status-pill"),
    "Testlauf (nicht gespeichert)",
  );
  assert.equal(
    await text(driver, ".macro-stat-chip").then((t) =>
      t.replace(/ · \d+ ms$/, ""),
    ),
    "1 akt. · 1 gel.",
  );
  const caches = await invoke(driver, "get_caches");
  assert.deepEqual(
    caches.ok.map((c) => c.gcCode),
    ["GC7FA4", "GCGCA8"],
  );
  assert.notEqual(
    caches.ok.find((c) => c.gcCode === "GC7FA4").name,
    "Umbenannt",
  );
});
