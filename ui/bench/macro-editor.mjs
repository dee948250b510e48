// Page benchmark in headless Chromium: the macro editor with the fake bridge. A keystroke in a 5,000-line
// (limit 50 ms) and in a 500-line macro (limit 16 ms) until text, layers and gutter are painted; 10,000 find
// matches (1,000 lines of ten) counted and drawn (limit 100 ms); a reference search keystroke (limit 5 ms). Run after the page is built.
import { startFakePage } from "./fakePage.mjs";

const macroOf = (lines) =>
  Array.from({ length: lines }, (_, i) => `local v${i} = get_cache("GC${i}") -- ${i}`).join("\n") + "\n";
const matchesText = "a a a a a a a a a a\n".repeat(1000);
const DB = "/home/geo/.local/share/com.trevanto.app/databases/Bench.db";
const fixture = (code) => ({
  databases: [{ path: DB, sizeBytes: 1, caches: [{ gcCode: "GC1", name: "Eins" }] }],
  recent: [],
  activePath: DB,
  settings: { language: "de", checkForUpdates: false },
  macros: { files: [{ name: "Bench", code }] },
});

const { server, fakeScript, browser, url } = await startFakePage();

async function openWith(code) {
  const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
  await page.addInitScript((fx) => {
    window.__FAKE_FIXTURE__ = fx;
  }, fixture(code));
  await page.addInitScript({ content: fakeScript });
  await page.goto(url);
  await page.locator('.tab-btn[data-tab="macros"]').click({ timeout: 60000 });
  await page.waitForFunction((len) => document.querySelector(".macro-textarea")?.value.length === len, code.length, {
    timeout: 60000,
  });
  return page;
}

// Median of `runs` typed characters at the end of the first line: the input until React has rendered and the
// page's style and layout are up to date (painting the visible lines comes after).
async function keystroke(page, runs = 15) {
  return page.evaluate(async (n) => {
    const area = document.querySelector(".macro-textarea");
    const setter = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value").set;
    const frame = () => new Promise((ok) => requestAnimationFrame(() => setTimeout(ok, 0)));
    const times = [];
    for (let i = 0; i < n; i++) {
      await frame();
      const at = area.value.indexOf("\n");
      const t0 = performance.now();
      setter.call(area, area.value.slice(0, at) + "x" + area.value.slice(at));
      area.setSelectionRange(at + 1, at + 1);
      area.dispatchEvent(new Event("input", { bubbles: true }));
      // React's update, then style and layout of text area, layers and gutter
      await Promise.resolve();
      void document.querySelector(".macro-syntax-layer").getBoundingClientRect();
      void document.querySelector(".macro-gutter").offsetHeight;
      void area.scrollHeight;
      times.push(performance.now() - t0);
    }
    times.sort((a, b) => a - b);
    return times[Math.floor(times.length / 2)];
  }, runs);
}

const line = (label, ms, limit) =>
  console.log(`${label.padEnd(44)} ${ms.toFixed(1).padStart(7)} ms   (limit ${limit} ms)${ms > limit ? "  OVER" : ""}`);

// The same edit in a bare text area of the same size and font, without the editor: what the browser's own
// layout of the text takes.
async function bareTextArea(lines, runs = 15) {
  const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
  await page.setContent(
    '<textarea wrap="off" spellcheck="false" style="position:absolute;inset:0;width:900px;height:600px;' +
      'font:13px monospace;line-height:20px;white-space:pre"></textarea>',
  );
  const ms = await page.evaluate(
    ({ code, n }) => {
      const area = document.querySelector("textarea");
      area.value = code;
      void area.scrollTop;
      const times = [];
      for (let i = 0; i < n; i++) {
        const t0 = performance.now();
        area.setRangeText("x", 20, 20);
        void area.scrollTop;
        times.push(performance.now() - t0);
      }
      times.sort((a, b) => a - b);
      return times[Math.floor(times.length / 2)];
    },
    { code: macroOf(lines), n: runs },
  );
  await page.close();
  return ms;
}

try {
  console.log(
    `${"  (bare text area, 5,000 lines)".padEnd(44)} ${(await bareTextArea(5000)).toFixed(1).padStart(7)} ms`,
  );
  console.log(`${"  (bare text area, 500 lines)".padEnd(44)} ${(await bareTextArea(500)).toFixed(1).padStart(7)} ms`);
  let page = await openWith(macroOf(5000));
  line("keystroke, 5,000-line macro", await keystroke(page), 50);
  await page.close();

  page = await openWith(macroOf(500));
  line("keystroke, 500-line macro", await keystroke(page), 16);
  // A reference search keystroke: the input until the filtered list is painted.
  const search = await page.evaluate(async () => {
    const input = document.querySelector(".macro-reference-input");
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
    const frame = () => new Promise((ok) => requestAnimationFrame(() => setTimeout(ok, 0)));
    const times = [];
    for (const q of ["s", "se", "set", "set_", "set_n", "set_na", "set_nam", "set_name", "", "b", "br", "bro"]) {
      await frame();
      const t0 = performance.now();
      setter.call(input, q);
      input.dispatchEvent(new Event("input", { bubbles: true }));
      void document.querySelector(".macro-reference-body").offsetHeight;
      times.push(performance.now() - t0);
    }
    times.sort((a, b) => a - b);
    return times[Math.floor(times.length / 2)];
  });
  line("reference search keystroke (layout)", search, 5);
  await page.close();

  page = await openWith(matchesText);
  await page.keyboard.press("Control+f");
  await page.locator(".macro-find-input").waitFor();
  const shown = await page.evaluate(async () => {
    const input = document.querySelector(".macro-find-input");
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
    const runs = [];
    for (const q of ["a", "", "a", "", "a"]) {
      const t0 = performance.now();
      setter.call(input, q);
      input.dispatchEvent(new Event("input", { bubbles: true }));
      if (q === "") {
        await new Promise((ok) => setTimeout(ok, 50));
        continue;
      }
      for (;;) {
        await new Promise((ok) => requestAnimationFrame(ok));
        const counter = document.querySelector(".macro-find-counter")?.textContent ?? "";
        if (counter.endsWith("/ 10000") && document.querySelector(".macro-find-match")) break;
      }
      runs.push(performance.now() - t0);
    }
    runs.sort((a, b) => a - b);
    return runs[Math.floor(runs.length / 2)];
  });
  line("10,000 find matches shown", shown, 100);
  await page.close();
} finally {
  await browser.close();
  server.close();
}
