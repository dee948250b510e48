import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import {
  CacheDetailDrawer,
  foundDateDisplay,
  logPillClass,
  attributeDisplayName,
  attributeInfo,
  ATTRIBUTE_CATALOGUE,
  type DrawerApi,
  type DrawerCache,
  type CacheLogRecord,
} from ".";
import { makeCache } from "../../lib/testing/makeCache";
import { DRAWER_TEXTS as T } from "./testing/texts";

afterEach(cleanup);

const flush = () => act(async () => {});

function deferred<V>() {
  let resolve!: (v: V) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<V>((ok, fail) => {
    resolve = ok;
    reject = fail;
  });
  return { promise, resolve, reject };
}

const log = (i: number, over: Partial<CacheLogRecord> = {}): CacheLogRecord => ({
  logId: `L${i}`,
  logDate: `2024-01-${String(10 + i).padStart(2, "0")}T10:00:00`,
  logType: "Found it",
  finder: `finder${i}`,
  text: `log text ${i}`,
  encoded: false,
  ...over,
});

function api(over: Partial<DrawerApi> = {}): DrawerApi {
  return {
    getCacheDetail: vi.fn(async (code: string) => ({
      ...(cache(code) as DrawerCache),
      shortDescription: "Short",
      longDescription: "<p>Long <b>text</b></p>",
    })),
    getWaypoints: vi.fn(async (code: string) => [
      {
        code: `P1${code.slice(2)}`,
        prefix: "P1",
        name: "Parking",
        waypointType: "Parking Area",
        lat: 50.1,
        lon: 8.1,
        comment: "Free",
      },
    ]),
    getCacheAttributes: vi.fn(async () => [
      { attributeId: 1, inc: true, name: "Dogs" },
      { attributeId: 16, inc: false, name: "Stored name" },
    ]),
    getCacheLogs: vi.fn(async () => Array.from({ length: 7 }, (_, i) => log(i))),
    ...over,
  };
}

const cache = (code = "GC1", over: Partial<DrawerCache> = {}): DrawerCache =>
  ({
    ...makeCache({ gcCode: code, name: `Cache ${code}`, waypointCount: 1, logCount: 7 }),
    attributeCount: 2,
    ...over,
  }) as DrawerCache;

function renderDrawer(c: DrawerCache, a: DrawerApi, extra: Partial<Parameters<typeof CacheDetailDrawer>[0]> = {}) {
  const props = {
    cache: c,
    dbPath: "/db/a.db",
    reference: { point: { lat: 50, lon: 8 }, custom: false },
    width: 360,
    copyKey: null,
    language: "en",
    t: T,
    api: a,
    badgeClass: () => "badge-other",
    onStartResize: () => {},
    onResetWidth: () => {},
    onCopy: vi.fn(),
    onEdit: vi.fn(),
    onClose: vi.fn(),
    onShowOnMap: vi.fn(),
    onOpenListing: vi.fn(),
    onDelete: vi.fn(),
    onSaveNote: vi.fn(async () => undefined),
    ...extra,
  };
  const view = render(<CacheDetailDrawer {...props} />);
  return { ...view, props };
}

describe("CacheDetailDrawer", () => {
  it("makes the four loads and shows waypoints, attributes, descriptions and five of seven logs", async () => {
    const a = api();
    renderDrawer(cache(), a);
    expect(screen.getByText(T.loadingLogs)).toBeTruthy();
    expect(screen.getByText(T.loadingWaypoints)).toBeTruthy();
    await flush();
    expect(a.getCacheDetail).toHaveBeenCalledWith("GC1");
    expect(a.getWaypoints).toHaveBeenCalledWith("GC1");
    expect(a.getCacheAttributes).toHaveBeenCalledWith("GC1");
    expect(a.getCacheLogs).toHaveBeenCalledWith("GC1");
    expect(screen.getByText("Waypoints (1)")).toBeTruthy();
    expect(screen.getByText("Parking")).toBeTruthy();
    expect(screen.getByText("Attributes (2)")).toBeTruthy();
    expect(screen.getByTitle("✓ Dogs")).toBeTruthy();
    const unknown = screen.getByTitle("✕ Stored name");
    expect(unknown.querySelector('[data-icon="unknown"]')).not.toBeNull();
    expect(screen.getByText("Long text")).toBeTruthy();
    expect(screen.getByText("Logs (7)")).toBeTruthy();
    expect(document.querySelectorAll(".log-card")).toHaveLength(5);
    fireEvent.click(screen.getByText("Show all 7 logs"));
    expect(document.querySelectorAll(".log-card")).toHaveLength(7);
  });

  it("shows no more-logs button for exactly five logs and empty lists when loads fail", async () => {
    const five = api({ getCacheLogs: vi.fn(async () => Array.from({ length: 5 }, (_, i) => log(i))) });
    renderDrawer(cache(), five);
    await flush();
    expect(document.querySelectorAll(".log-card")).toHaveLength(5);
    expect(screen.queryByText(/Show all/)).toBeNull();
    cleanup();
    const failing = api({
      getCacheDetail: vi.fn(async () => Promise.reject("Cache 'GC1' konnte nicht geladen werden: x")),
      getWaypoints: vi.fn(async () => Promise.reject("boom")),
      getCacheAttributes: vi.fn(async () => Promise.reject("boom")),
      getCacheLogs: vi.fn(async () => Promise.reject("boom")),
    });
    renderDrawer(cache(), failing);
    await flush();
    expect(screen.getByText("Waypoints (0)")).toBeTruthy();
    expect(screen.getByText(T.wpAddBtn)).toBeTruthy();
    expect(screen.queryByText(T.detailDescription)).toBeNull();
    expect(screen.queryByText(/Logs \(/)).toBeNull();
  });

  it("drops the answers for a cache that is no longer selected", async () => {
    const first = deferred<CacheLogRecord[]>();
    const a = api({
      getCacheLogs: vi.fn((code: string) =>
        code === "GC1" ? first.promise : Promise.resolve([log(1, { text: "second cache log" })]),
      ),
    });
    const { rerender, props } = renderDrawer(cache("GC1"), a);
    rerender(<CacheDetailDrawer {...props} cache={cache("GC2")} />);
    await flush();
    first.resolve([log(1, { text: "first cache log" })]);
    await flush();
    expect(screen.getByText("second cache log")).toBeTruthy();
    expect(screen.queryByText("first cache log")).toBeNull();
  });

  it("keeps cache HTML inert", async () => {
    const w = window as unknown as { __ran?: boolean };
    const a = api({
      getCacheDetail: vi.fn(async () => ({
        ...cache(),
        longDescription: `<img src=x onerror="window.__ran=true"><script>window.__ran=true</script><p>Visible</p>`,
      })),
      getCacheLogs: vi.fn(async () => [log(1, { text: `<img src=x onerror="window.__ran=true">Log body` })]),
    });
    renderDrawer(cache(), a);
    await flush();
    await new Promise((r) => setTimeout(r, 50));
    expect(w.__ran).toBeUndefined();
    expect(document.querySelector(".detail-drawer img")).toBeNull();
    expect(document.querySelector(".detail-drawer script")).toBeNull();
    expect(screen.getByText("Visible")).toBeTruthy();
    expect(screen.getByText("Log body")).toBeTruthy();
  });

  it("offers the listing only for web addresses", async () => {
    const { props } = renderDrawer(cache("GC1", { url: " https://coord.info/GC1 " }), api());
    await flush();
    fireEvent.click(screen.getByTitle(T.openListing));
    expect(props.onOpenListing).toHaveBeenCalledWith("https://coord.info/GC1");
    cleanup();
    renderDrawer(cache("GC1", { url: "javascript:alert(1)" }), api());
    await flush();
    expect(screen.queryByTitle(T.openListing)).toBeNull();
  });

  it("shows and decodes the hint", async () => {
    renderDrawer(cache("GC1", { encodedHints: "[Tipp] Haqre gur fgrva" }), api());
    await flush();
    expect(screen.getByText(T.hintHiddenNotice)).toBeTruthy();
    fireEvent.click(screen.getByText(T.hintShow));
    expect(screen.getByText("[Tipp] Haqre gur fgrva")).toBeTruthy();
    fireEvent.click(screen.getByTitle(T.hintRot13Title));
    expect(screen.getByText("[Tipp] Under the stein")).toBeTruthy();
  });

  it("hides the hint and turns ROT13 off whenever the cache changes", async () => {
    const hints: Record<string, string> = { GC1: "Haqre n fgbar", GC2: "Oruvaq gur gerr" };
    const withHint = (code: string) => cache(code, { encodedHints: hints[code] });
    const a = api();
    const { rerender, props } = renderDrawer(withHint("GC1"), a);
    await flush();
    fireEvent.click(screen.getByText(T.hintShow));
    fireEvent.click(screen.getByTitle(T.hintRot13Title));
    expect(screen.getByText("Under a stone")).toBeTruthy();
    // to another cache with a hint, to one without, and back
    for (const next of [withHint("GC2"), cache("GC3"), withHint("GC1")]) {
      rerender(<CacheDetailDrawer {...props} cache={next} />);
      await flush();
      if (next.encodedHints) {
        expect(document.querySelectorAll('[data-section="hint"]')).toHaveLength(1);
        expect(screen.getByText(T.hintHiddenNotice)).toBeTruthy();
        expect(screen.queryByTitle(T.hintRot13Title)).toBeNull();
        fireEvent.click(screen.getByText(T.hintShow));
        expect(screen.getByText(next.encodedHints)).toBeTruthy();
      }
    }
  });

  it("saves the personal note with Ctrl+Enter once, trimmed, and clears it for blanks", async () => {
    const save = deferred<void>();
    const onSaveNote = vi.fn(() => save.promise);
    renderDrawer(cache("GC1", { personalNote: "old" }), api(), { onSaveNote });
    await flush();
    fireEvent.click(within(document.querySelector('section[data-section="note"]') as HTMLElement).getByText(T.edit));
    const box = screen.getByPlaceholderText(T.detailPersonalNotePlaceholder) as HTMLTextAreaElement;
    expect(box.value).toBe("old");
    fireEvent.change(box, { target: { value: "  new note  " } });
    fireEvent.keyDown(box, { key: "Enter", ctrlKey: true });
    fireEvent.keyDown(box, { key: "Enter", ctrlKey: true });
    expect(onSaveNote).toHaveBeenCalledTimes(1);
    expect(onSaveNote).toHaveBeenCalledWith("GC1", "new note");
    expect(screen.getByText(T.saving)).toBeTruthy();
    await act(async () => save.resolve());
    expect(screen.queryByPlaceholderText(T.detailPersonalNotePlaceholder)).toBeNull();

    const clear = vi.fn(async () => undefined);
    cleanup();
    renderDrawer(cache("GC1", { personalNote: null }), api(), { onSaveNote: clear });
    await flush();
    fireEvent.click(screen.getByText(T.detailPersonalNoteAddBtn));
    const empty = screen.getByPlaceholderText(T.detailPersonalNotePlaceholder);
    fireEvent.change(empty, { target: { value: "   " } });
    fireEvent.click(screen.getByText(T.save));
    expect(clear).toHaveBeenCalledWith("GC1", null);
  });

  it("escape cancels the note editor and restores the stored note", async () => {
    const onSaveNote = vi.fn(async () => undefined);
    renderDrawer(cache("GC1", { personalNote: "kept" }), api(), { onSaveNote });
    await flush();
    fireEvent.click(within(document.querySelector('section[data-section="note"]') as HTMLElement).getByText(T.edit));
    const box = screen.getByPlaceholderText(T.detailPersonalNotePlaceholder);
    fireEvent.change(box, { target: { value: "changed" } });
    fireEvent.keyDown(box, { key: "Escape" });
    expect(onSaveNote).not.toHaveBeenCalled();
    expect(screen.getByText("kept")).toBeTruthy();
  });
});

describe("drawer helpers and the attribute catalogue", () => {
  it.each([
    ["2024-05-04T14:03:00+02:00", "2024-05-04 14:03:00"],
    ["2024-05-04T14:03:00Z", "2024-05-04 14:03:00"],
    ["2024-05-04T14:03:00-0530", "2024-05-04 14:03:00"],
    ["2024-05-04", "2024-05-04"],
  ])("found date %s → %s", (text, shown) => {
    expect(foundDateDisplay(text)).toBe(shown);
  });

  it.each([
    ["Owner Maintenance", "log-pill-warning"],
    ["Didn't find it", "log-pill-dnf"],
    ["Found it", "log-pill-found"],
    ["Temporarily Disable Listing", "log-pill-warning"],
    ["Write note", "log-pill-note"],
  ])("log pill of %s → %s", (type, cls) => {
    expect(logPillClass(type)).toBe(cls);
  });

  it("holds 70 entries without ids 16 and 68, grouped by category", () => {
    expect(ATTRIBUTE_CATALOGUE).toHaveLength(70);
    expect(new Set(ATTRIBUTE_CATALOGUE.map((a) => a.id)).size).toBe(70);
    expect(attributeInfo(16)).toBeNull();
    expect(attributeInfo(68)).toBeNull();
    const order = ["conditions", "equipment", "permissions", "facilities", "hazards"];
    const cats = ATTRIBUTE_CATALOGUE.map((a) => order.indexOf(a.category));
    expect(cats).toEqual([...cats].sort((x, y) => x - y));
    expect(ATTRIBUTE_CATALOGUE.every((a) => a.en === a.gpxName)).toBe(true);
  });

  it.each([
    [1, "x", "de", "Hunde erlaubt"],
    [1, "x", "en", "Dogs"],
    [16, "Stored", "de", "Stored"],
  ])("display name of %i (%s, %s) → %s", (id, fallback, lang, name) => {
    expect(attributeDisplayName(id, fallback, lang)).toBe(name);
  });
});
