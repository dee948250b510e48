import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { fake, settle, withPages } from "./harness";
import type { FakeFixture } from "../fake-bridge/fakeBridge";
import type { FakeMacroFixture } from "../fake-bridge/fakeMacros";
import { withDatabase, withoutDatabase } from "./fixtures";

const pages = withPages();

const FILES = [
  { name: "Alpha", code: "print(1)\n" },
  { name: "beta", code: "local list = caches()\nprint(#list)\n" },
];

async function start(
  macros: FakeMacroFixture = { files: FILES },
  base: FakeFixture = withDatabase(),
  localStorage: Record<string, string> = {},
) {
  const { page, problems } = await pages.open({ ...base, macros }, "/index.html", { localStorage });
  await page.locator('[data-shell="main"]').waitFor();
  await page.locator('.tab-btn[data-tab="macros"]').click();
  await page.locator(".macros-view .macro-list-item").first().waitFor();
  return { page, problems };
}

const area = (page: Page) => page.locator(".macro-textarea");
const code = (page: Page) => area(page).inputValue();
const calls = (page: Page, cmd: string) =>
  fake(page, (f) => f.calls).then((list) => list.filter((c) => c.cmd === cmd).map((c) => c.args));
const toast = (page: Page, text: string) => page.locator(".toast", { hasText: text }).waitFor();
const currentName = (page: Page) => page.locator(".macro-list-item.is-current .macro-list-name").textContent();

describe("macro list", () => {
  it("loads the list and makes the last used macro current", async () => {
    const { page, problems } = await start(undefined, withDatabase(), { "trvn:lastMacroName": "beta" });
    expect(await page.locator(".macro-list-name").allTextContents()).toEqual(["Alpha", "beta"]);
    expect(await currentName(page)).toBe("beta");
    expect(await code(page)).toBe(FILES[1]!.code);
    expect(await page.locator(".macro-name-input").inputValue()).toBe("beta");
    expect(await page.locator(".macro-console-hint").textContent()).toBe(
      "Klicke auf „Testlauf“ für eine gefahrlose Vorschau oder auf „Ausführen“ (Strg+Enter), um das Makro anzuwenden.",
    );
    expect(await area(page).getAttribute("aria-label")).toBe("Lua-Makro-Editor");
    expect(problems).toEqual([]);
  });

  it("asks before discarding changes and keeps them on no", async () => {
    const { page } = await start();
    await area(page).click();
    await page.keyboard.type("-- x");
    expect(await currentName(page)).toBe("Alpha •");
    await fake(page, (f) => f.askResults.push(false));
    await page.locator('.macro-list-item[data-macro="beta"] .macro-list-open').click();
    await page.waitForFunction(() => window.__FAKE__!.dialogs.length === 1);
    const [dialog] = await fake(page, (f) => f.dialogs);
    expect(dialog).toMatchObject({
      kind: "ask",
      text: "Das aktuelle Makro hat ungespeicherte Änderungen. Trotzdem verwerfen?",
      options: { title: "Ungespeicherte Änderungen", kind: "warning", okLabel: "Verwerfen", cancelLabel: "Abbrechen" },
    });
    expect(await currentName(page)).toBe("Alpha •");
    await fake(page, (f) => f.askResults.push(true));
    await page.locator('.macro-list-item[data-macro="beta"] .macro-list-open').click();
    await page.locator('.macro-list-item.is-current[data-macro="beta"]').waitFor();
    expect(await code(page)).toBe(FILES[1]!.code);
  });

  it("names a new macro after the listed ones and shows the template", async () => {
    const { page } = await start({
      files: [
        { name: "Makro_1", code: "" },
        { name: "makro_2", code: "" },
      ],
    });
    await page.locator(".macro-new").click();
    await page.waitForFunction(
      () => (document.querySelector(".macro-name-input") as HTMLInputElement).value === "Makro_3",
    );
    expect((await code(page)).split("\n").slice(0, 4)).toEqual([
      "-- Neues Lua-Makro",
      "-- Verfügbare Listen: caches(), filtered_caches(), selected_caches()",
      "",
      "local list = filtered_caches()",
    ]);
    expect(await page.locator(".macro-list-item.is-current").count()).toBe(0);
    expect(await calls(page, "save_macro")).toEqual([]);
  });

  it("saves with Ctrl+S, renames by saving and deleting the old file", async () => {
    const { page } = await start();
    await page.locator(".macro-name-input").fill("Gamma");
    await area(page).click();
    await page.keyboard.press("Control+s");
    await toast(page, "Makro „Gamma“ gespeichert.");
    expect(await calls(page, "save_macro")).toEqual([{ name: "Gamma", code: "print(1)\n" }]);
    expect(await calls(page, "delete_macro")).toEqual([{ name: "Alpha" }]);
    await page.locator('.macro-list-item.is-current[data-macro="Gamma"]').waitFor();
    expect(await page.locator(".macro-list-name").allTextContents()).toEqual(["beta", "Gamma"]);
    // the same name in other letters deletes nothing
    await page.locator(".macro-name-input").fill("gamma");
    await page.locator(".macro-save").click();
    await toast(page, "Makro „gamma“ gespeichert.");
    expect(await calls(page, "delete_macro")).toHaveLength(1);
    expect(await page.locator(".macro-save").getAttribute("title")).toBe("Speichern (Strg+S)");
  });

  it("refuses a blank name and shows the back end's name errors", async () => {
    const { page } = await start();
    await page.locator(".macro-name-input").fill("   ");
    expect(await page.locator(".macro-save").isDisabled()).toBe(true);
    await area(page).click();
    await page.keyboard.press("Control+s");
    await page.locator(".toast-error", { hasText: "Bitte einen Makronamen eingeben." }).waitFor();
    await page.locator(".macro-name-input").fill("a..b");
    await page.locator(".macro-save").click();
    await page.locator(".toast-error", { hasText: "Ungültiger Makroname." }).waitFor();
  });

  it("deletes the current macro and makes the first one current", async () => {
    const { page } = await start();
    await fake(page, (f) => f.askResults.push(true));
    await page.locator('.macro-list-item[data-macro="Alpha"] .macro-list-delete').click();
    await toast(page, "Makro „Alpha“ gelöscht.");
    const [dialog] = await fake(page, (f) => f.dialogs);
    expect(dialog).toMatchObject({
      text: "Möchtest du das Makro „Alpha“ wirklich löschen?",
      options: { title: "Makro löschen", okLabel: "Löschen" },
    });
    await page.locator('.macro-list-item.is-current[data-macro="beta"]').waitFor();
    expect(await fake(page, (f) => f.macros().map((m) => m.name))).toEqual(["beta"]);
  });

  it("exports under a cleaned name with the Lua extension", async () => {
    const { page } = await start();
    await page.locator(".macro-name-input").fill("a/b:c");
    await fake(page, (f) => f.saveResults.push("/home/geo/out"));
    await page.locator(".macro-export").click();
    await toast(page, "Makro „a_b_c“ exportiert.");
    const [dialog] = await fake(page, (f) => f.dialogs);
    expect(dialog).toMatchObject({
      kind: "save",
      options: {
        title: "Makro exportieren (.lua)",
        defaultPath: "a_b_c.lua",
        filters: [{ name: "Lua-Makro", extensions: ["lua"] }],
      },
    });
    expect(await fake(page, (f) => f.written)).toEqual([{ path: "/home/geo/out.lua", content: "print(1)\n" }]);
  });

  it("loads the examples: selects a stored one, stores a missing one", async () => {
    const { page } = await start({ files: [...FILES, { name: "Beispiel_Makro", code: "-- stored\n" }] });
    await page.locator(".macro-load-example").click();
    await page.locator('.macro-list-item.is-current[data-macro="Beispiel_Makro"]').waitFor();
    expect(await code(page)).toBe("-- stored\n");
    await page.locator(".macro-load-gui-example").click();
    await toast(page, "Makro „Beispiel_GUI_Makro“ gespeichert.");
    await page.locator('.macro-list-item.is-current[data-macro="Beispiel_GUI_Makro"]').waitFor();
    expect(await calls(page, "save_macro")).toEqual([{ name: "Beispiel_GUI_Makro", code: '-- GUI\nalert("Hallo")\n' }]);
  });

  it("an empty folder gives the back end's example", async () => {
    const { page } = await start({ files: [] });
    expect(await currentName(page)).toBe("Beispiel_Makro");
  });
});

describe("runs", () => {
  const changed = {
    cachesUpdated: 2,
    cachesDeleted: 1,
    output: ["eins", "zwei"],
    filterAction: { clearFilter: false, selectionCodes: ["GC1A2B3"] },
  };

  it("a real run reloads the list, applies the selection and shows the output", async () => {
    const { page } = await start({ files: FILES, runResults: [changed] });
    expect(await page.locator(".macro-scope-badge").textContent()).toBe("Home · 5 / 5 gefiltert");
    const before = (await calls(page, "get_caches")).length;
    await area(page).click();
    await page.keyboard.press("Control+Enter");
    await toast(page, "Makro ausgeführt: 2 aktualisiert, 1 gelöscht.");
    expect((await calls(page, "get_caches")).length).toBe(before + 1);
    const [run] = await calls(page, "run_macro");
    expect(run).toMatchObject({ code: "print(1)\n", dryRun: false, selectedGcCodes: [], allowBrowserControl: false });
    expect((run!.filteredGcCodes as string[]).length).toBe(5);
    await page.locator(".macro-scope-badge", { hasText: "Home · 5 / 5 gefiltert · 1 markiert" }).waitFor();
    expect(await page.locator(".macro-status-pill").textContent()).toBe("Erfolgreich");
    expect(await page.locator(".macro-stat-chip").textContent()).toBe("2 akt. · 1 gel. · 3 ms");
    expect(await page.locator(".macro-console-output").textContent()).toBe("eins\nzwei");
    await page.locator(".macro-console-clear").click();
    await page.locator(".macro-console-hint").waitFor();
  });

  it("a dry run reloads nothing and applies no filter", async () => {
    const { page } = await start({ files: FILES, runResults: [changed] });
    const before = (await calls(page, "get_caches")).length;
    await page.locator(".macro-dry-run").click();
    await toast(page, "Testlauf abgeschlossen: 2 würden aktualisiert, 1 gelöscht (nicht gespeichert).");
    expect(await page.locator(".macro-status-pill").textContent()).toBe("Testlauf (nicht gespeichert)");
    expect((await calls(page, "get_caches")).length).toBe(before);
    expect(await page.locator(".macro-scope-badge").textContent()).toBe("Home · 5 / 5 gefiltert");
    expect(await page.locator(".macro-dry-run").getAttribute("title")).toContain("Project-GC");
  });

  it("a run that only sets the selection does not reload the list", async () => {
    const { page } = await start({ files: FILES, runResults: [{ filterAction: changed.filterAction }] });
    const before = (await calls(page, "get_caches")).length;
    await page.locator(".macro-run").click();
    await page.locator(".macro-scope-badge", { hasText: "1 markiert" }).waitFor();
    expect((await calls(page, "get_caches")).length).toBe(before);
    await page
      .locator(".macro-console-empty", { hasText: "Makro erfolgreich abgeschlossen (keine Konsolenausgabe)." })
      .waitFor();
  });

  it("a failed run shows its error line, marks the gutter and refreshes nothing", async () => {
    const failed = { success: false, error: "attempt to call a nil value", errorLine: 2, ...{ cachesUpdated: 0 } };
    const { page } = await start({ files: FILES, runResults: [failed, { ...failed, errorLine: null }] });
    const before = (await calls(page, "get_caches")).length;
    await page.locator(".macro-run").click();
    await page.locator(".macro-console-error", { hasText: "Zeile 2: attempt to call a nil value" }).waitFor();
    expect(await page.locator(".macro-status-pill").textContent()).toBe("Fehler");
    expect(await page.locator(".macro-gutter-error").textContent()).toBe("2");
    expect(await page.locator(".toast-success").count()).toBe(0);
    expect((await calls(page, "get_caches")).length).toBe(before);
    await page.locator(".macro-run").click();
    await page.locator(".macro-console-error", { hasText: /^attempt to call a nil value$/ }).waitFor();
    expect(await page.locator(".macro-gutter-error").count()).toBe(0);
  });

  it("a failing command gives an error toast", async () => {
    const { page } = await start();
    await fake(page, (f) => f.setFailure("run_macro", "Makro-Task fehlgeschlagen: weg"));
    await page.locator(".macro-run").click();
    await page.locator(".toast-error", { hasText: "Makro-Task fehlgeschlagen: weg" }).waitFor();
    await page.locator(".macro-console-hint").waitFor();
  });

  it("without a database the run buttons are off and the badge warns", async () => {
    const { page } = await start(undefined, withoutDatabase());
    expect(await page.locator(".macro-scope-badge").textContent()).toBe("Keine DB gewählt");
    expect(await page.locator(".macro-run").isDisabled()).toBe(true);
    expect(await page.locator(".macro-dry-run").isDisabled()).toBe(true);
  });
});

describe("risk card", () => {
  const browserMacro = { name: "Alpha", code: 'browser_click("#go")\nprint(browser_text())\n' };

  it("asks before a browser-driving run; cancel runs nothing, confirm allows the control", async () => {
    const { page } = await start({ files: [browserMacro] });
    await page.locator(".macro-run").click();
    const card = page.locator(".macro-risk-card");
    await card.waitFor();
    expect(await card.locator("h2").textContent()).toBe(" Warnhinweis: Browser-Steuerung im Makro");
    expect((await card.locator(".macro-risk-pill").allTextContents()).sort()).toEqual([
      "browser_click()",
      "browser_text()",
    ]);
    await card.locator("button", { hasText: "Abbrechen" }).click();
    await card.waitFor({ state: "detached" });
    expect(await calls(page, "run_macro")).toEqual([]);
    await page.locator(".macro-run").click();
    await card.locator(".macro-risk-confirm", { hasText: "Risiko eingehen & ausführen" }).click();
    await toast(page, "Makro ausgeführt");
    expect((await calls(page, "run_macro"))[0]).toMatchObject({ dryRun: false, allowBrowserControl: true });
  });

  it("the dry-run card says what it does not undo; Escape and the backdrop close it", async () => {
    const { page } = await start({ files: [browserMacro] });
    await page.locator(".macro-dry-run").click();
    const card = page.locator(".macro-risk-card");
    await card.waitFor();
    expect(await card.locator(".macro-risk-confirm").textContent()).toBe(" Risiko eingehen & Testlauf starten");
    expect(await card.locator(".macro-risk-dry-note").textContent()).toContain(
      "Browser-Aktionen und Project-GC-Aufträge",
    );
    await page.keyboard.press("Escape");
    await card.waitFor({ state: "detached" });
    await page.locator(".macro-dry-run").click();
    await card.waitFor();
    await page.mouse.click(5, 700);
    await card.waitFor({ state: "detached" });
    expect(await calls(page, "run_macro")).toEqual([]);
  });

  it("a browser call inside a comment runs without the card", async () => {
    const { page } = await start({ files: [{ name: "Alpha", code: "-- browser_click('#x')\nprint(1)\n" }] });
    await page.locator(".macro-run").click();
    await toast(page, "Makro ausgeführt");
    expect(await page.locator(".macro-risk-card").count()).toBe(0);
  });
});

describe("editor", () => {
  it("highlights Lua and keeps the layer as high as the text", async () => {
    const { page } = await start({ files: [{ name: "Alpha", code: "-- c\nprint(1)\n" }] });
    const layer = page.locator(".macro-syntax-layer");
    expect(await layer.locator("span").evaluateAll((els) => els.map((e) => `${e.className}:${e.textContent}`))).toEqual(
      ["tok-comment:-- c", "tok-builtin:print", "tok-number:1"],
    );
    expect(await page.locator(".macro-gutter").textContent()).toBe("1\n2\n3\n");
  });

  it("Tab inserts two blanks; undo and redo through keys and buttons", async () => {
    const { page } = await start();
    await area(page).click();
    await page.keyboard.press("Control+End");
    await page.keyboard.press("Tab");
    await page.keyboard.type("x");
    expect(await code(page)).toBe("print(1)\n  x");
    await page.keyboard.press("Control+z");
    expect(await code(page)).toBe("print(1)\n  ");
    await page.locator(".macro-undo").click();
    expect(await code(page)).toBe("print(1)\n");
    expect(await page.locator(".macro-undo").isDisabled()).toBe(true);
    await page.keyboard.press("Control+y");
    expect(await code(page)).toBe("print(1)\n  ");
    await page.locator(".macro-redo").click();
    expect(await code(page)).toBe("print(1)\n  x");
  });

  it("remembers the caret per macro", async () => {
    const { page } = await start();
    await area(page).click();
    await page.evaluate(() => {
      const a = document.querySelector(".macro-textarea") as HTMLTextAreaElement;
      a.setSelectionRange(3, 5);
      a.dispatchEvent(new Event("select", { bubbles: true }));
    });
    await page.keyboard.up("Shift");
    // The click's caret may have been stored first (the save waits for a quiet moment): wait for the selection's.
    await page.waitForFunction(() => {
      const alpha = JSON.parse(localStorage.getItem("trvn:macroEditorState") ?? "{}").Alpha;
      return alpha?.selectionStart === 3 && alpha?.selectionEnd === 5;
    });
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem("trvn:macroEditorState")!).Alpha);
    expect(stored).toMatchObject({ selectionStart: 3, selectionEnd: 5 });
    await page.locator('.macro-list-item[data-macro="beta"] .macro-list-open').click();
    await page.locator('.macro-list-item.is-current[data-macro="beta"]').waitFor();
    await page.locator('.macro-list-item[data-macro="Alpha"] .macro-list-open').click();
    await page.waitForFunction(() => {
      const a = document.querySelector(".macro-textarea") as HTMLTextAreaElement;
      return a.value === "print(1)\n" && a.selectionStart === 3 && a.selectionEnd === 5;
    });
  });

  it("reference search and snippet insertion", async () => {
    const { page } = await start({ files: [{ name: "Alpha", code: "" }] });
    const panel = page.locator(".macro-reference");
    expect(await panel.locator("h3").textContent()).toBe("Lua-Hilfe & Befehle");
    expect(await panel.locator(".macro-reference-item").count()).toBe(96);
    await panel.locator(".macro-reference-input").fill("rot13");
    expect(await panel.locator(".macro-reference-item code").allTextContents()).toEqual(["rot13(text)"]);
    await panel.locator(".macro-snippet-insert").click();
    expect(await code(page)).toBe('print(rot13("Hagre qrz Fgrva"))');
    expect(await panel.locator(".macro-snippet-insert").textContent()).toBe(" Eingefügt");
    await panel.locator(".macro-snippet-insert", { hasText: "Einfügen" }).waitFor();
    await panel.locator(".macro-reference-input").fill("gibtesnicht");
    await panel.locator(".macro-reference-empty", { hasText: "Keine passenden Einträge gefunden." }).waitFor();
    await page.locator(".macro-help-btn").click();
    expect(await panel.count()).toBe(0);
  });

  it("find keys: Ctrl+F, F3, Shift+F3, Escape; Ctrl+H and replace all", async () => {
    const { page } = await start({ files: [{ name: "Alpha", code: "local a = 1\nlocal b = a\nprint(a)\n" }] });
    await area(page).click();
    await page.keyboard.press("Control+f");
    await page.locator(".macro-find-input").waitFor();
    await page.keyboard.type("a");
    const counter = page.locator(".macro-find-counter");
    await page.waitForFunction(() => document.querySelector(".macro-find-counter")?.textContent?.endsWith("/ 5"));
    await page.locator(".macro-find-option[data-option=wholeWord]").click();
    await page.locator(".macro-find-counter", { hasText: "/ 3" }).waitFor();
    const first = await counter.textContent();
    await page.keyboard.press("F3");
    expect(await counter.textContent()).not.toBe(first);
    await page.keyboard.press("Shift+F3");
    expect(await counter.textContent()).toBe(first);
    expect(await page.locator(".macro-find-match").count()).toBe(3);
    await page.keyboard.press("Escape");
    await page.locator(".macro-find-bar").waitFor({ state: "detached" });
    const sel = await page.evaluate(() => {
      const a = document.querySelector(".macro-textarea") as HTMLTextAreaElement;
      return a.value.slice(a.selectionStart, a.selectionEnd);
    });
    expect(sel).toBe("a");
    // with the selection collapsed the search text stays and the replace field gets the focus
    await page.keyboard.press("ArrowRight");
    await page.keyboard.press("Control+h");
    const replace = page.locator(".macro-replace-input");
    await replace.waitFor();
    expect(await page.evaluate(() => document.activeElement?.className)).toBe("macro-replace-input");
    await replace.fill("x");
    await page.locator(".macro-replace-all").click();
    await toast(page, "3 Vorkommen ersetzt.");
    expect(await code(page)).toBe("local x = 1\nlocal b = x\nprint(x)\n");
    await page.locator(".macro-find-input").fill("(");
    await page.locator(".macro-find-option[data-option=regex]").click();
    await page.locator(".macro-find-counter", { hasText: "Ungültiger Regex" }).waitFor();
    expect(await page.locator(".macro-replace-all").isDisabled()).toBe(true);
    expect(await page.locator(".macro-replace-one").isDisabled()).toBe(true);
  });

  it("a regular expression that takes too long is stopped", async () => {
    const { page } = await start({ files: [{ name: "Alpha", code: "a".repeat(40) + "!\n" }] });
    await area(page).click();
    await page.keyboard.press("Control+f");
    await page.locator(".macro-find-option[data-option=regex]").click();
    await page.locator(".macro-find-input").fill("(a+)+$");
    const counter = page.locator(".macro-find-counter", { hasText: "Ungültiger Regex" });
    await counter.waitFor();
    expect(await counter.getAttribute("title")).toBe("Zeitlimit überschritten");
    // the page still answers
    await page.locator(".macro-find-input").fill("a!");
    await page.locator(".macro-find-counter", { hasText: "1 / 1" }).waitFor();
  });
});

describe("macro form dialog", () => {
  const request = {
    requestId: "macro_ui_1",
    title: "Auswahl",
    description: "Bitte wählen",
    width: 2000,
    dryRun: true,
    fields: [
      { id: "h", type: "heading", label: "Kopf" },
      { id: "i", type: "info", label: "", description: "Hinweis" },
      { id: "d", type: "divider" },
      { id: "name", type: "text", label: "Name", placeholder: "Name...", required: true },
      { id: "n", type: "number", label: "Anzahl", value: 2 },
      { id: "day", type: "date", label: "Tag" },
      { id: "notes", type: "textarea", label: "Notiz" },
      {
        id: "kind",
        type: "select",
        label: "Art",
        options: [
          { value: "a", label: "A" },
          { value: "b", label: "B" },
        ],
      },
      {
        id: "r",
        type: "radio",
        label: "Radio",
        value: "y",
        options: [
          { value: "x", label: "X" },
          { value: "y", label: "Y" },
        ],
      },
      { id: "ok", type: "checkbox", label: "Sicher", required: true },
    ],
    buttons: [
      { id: "no", label: "Nein", cancel: true },
      { id: "go", label: "Los", variant: "primary" },
    ],
  };

  it("shows every field type, checks required fields and sends the values with Enter", async () => {
    const { page } = await start();
    await page.evaluate((r) => window.__FAKE__!.emit("macro-ui-request", r), request);
    const card = page.locator(".macro-form-card");
    await card.waitFor();
    expect(await card.evaluate((e) => e.getBoundingClientRect().width)).toBe(1068);
    expect(await card.locator(".macro-form-dry-badge").textContent()).toBe(" Testlauf");
    expect(await card.locator(".macro-form-heading").textContent()).toBe("Kopf");
    expect(await card.locator(".macro-form-info").textContent()).toBe(" Hinweis");
    expect(await card.locator("hr").count()).toBe(1);
    expect(await card.locator("#macro-ui-n").getAttribute("type")).toBe("number");
    expect(await card.locator("#macro-ui-day").getAttribute("type")).toBe("date");
    expect(await card.locator("#macro-ui-notes").getAttribute("rows")).toBe("4");
    expect(await card.locator('input[name="macro-ui-r"]:checked').getAttribute("value")).toBe("y");
    await page.waitForFunction(() => document.activeElement?.id === "macro-ui-name");
    await page.keyboard.press("Enter");
    await card.locator(".macro-form-error", { hasText: "Bitte das Pflichtfeld „Name“ ausfüllen." }).waitFor();
    await page.keyboard.type("Wald");
    expect(await card.locator(".macro-form-error").count()).toBe(0);
    await card.locator(".macro-form-check input").check();
    await card.locator("#macro-ui-name").focus();
    await page.keyboard.press("Enter");
    await card.waitFor({ state: "detached" });
    const [sent] = await calls(page, "submit_macro_ui_response");
    expect(sent).toEqual({
      requestId: "macro_ui_1",
      response: {
        cancelled: false,
        button: "go",
        values: { name: "Wald", n: 2, day: "", notes: "", kind: "a", r: "y", ok: true },
      },
    });
  });

  it("Escape and cancel buttons answer as cancelled", async () => {
    const { page } = await start();
    const card = page.locator(".macro-form-card");
    await page.evaluate((r) => window.__FAKE__!.emit("macro-ui-request", r), { ...request, width: null });
    await card.waitFor();
    await page.keyboard.press("Escape");
    await card.waitFor({ state: "detached" });
    await page.evaluate((r) => window.__FAKE__!.emit("macro-ui-request", r), { ...request, requestId: "macro_ui_2" });
    await card.locator("button", { hasText: "Nein" }).click();
    await card.waitFor({ state: "detached" });
    expect((await calls(page, "submit_macro_ui_response")).map((c) => c.response)).toEqual([
      { cancelled: true, button: "cancel", values: {} },
      { cancelled: true, button: "no", values: {} },
    ]);
  });

  it("a form with only cancel buttons ignores Enter", async () => {
    const { page } = await start();
    const card = page.locator(".macro-form-card");
    await page.evaluate((r) => window.__FAKE__!.emit("macro-ui-request", r), {
      ...request,
      fields: [],
      buttons: [{ id: "x", label: "Zu", cancel: true, variant: "primary" }],
    });
    await card.waitFor();
    await page.keyboard.press("Enter");
    await settle(page);
    expect(await card.count()).toBe(1);
    expect(await calls(page, "submit_macro_ui_response")).toEqual([]);
  });
});
