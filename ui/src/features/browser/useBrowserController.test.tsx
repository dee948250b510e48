import { act, renderHook, render } from "@testing-library/react";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { de } from "../../lib/i18n/de";
import type { DbStatus, ImportSummary } from "../../lib/types";
import { createTransferStore } from "../../lib/transfer";
import { useBrowserController, type BrowserControllerInputs } from "./useBrowserController";
import { BrowserPanel, type BrowserPanelProps } from "./BrowserPanel";

type Listener = (payload: unknown) => void;

// A small bridge: records commands, answers them from a table, holds listeners and queues ask boxes.
function installBridge(answers: Record<string, (args: Record<string, unknown>) => unknown> = {}) {
  const calls: { cmd: string; args: Record<string, unknown> }[] = [];
  const listeners = new Map<string, Set<Listener>>();
  const asks: { text: string; title?: string; resolve: (yes: boolean) => void }[] = [];
  window.__TRVN__ = {
    label: "main",
    invoke: async (cmd: string, args: Record<string, unknown>) => {
      calls.push({ cmd, args });
      const answer = answers[cmd];
      return answer ? answer(args) : null;
    },
    listen: (event: string, cb: Listener) => {
      if (!listeners.has(event)) listeners.set(event, new Set());
      listeners.get(event)!.add(cb);
      return () => listeners.get(event)!.delete(cb);
    },
    ask: (text: string, opts?: { title?: string }) =>
      new Promise<boolean>((resolve) => asks.push({ text, title: opts?.title, resolve })),
    openUrl: async (url: string) => {
      calls.push({ cmd: "openUrl", args: { url } });
    },
  } as unknown as NonNullable<Window["__TRVN__"]>;
  const emit = (event: string, payload: unknown) => {
    for (const cb of listeners.get(event) ?? []) cb(payload);
  };
  const count = () => [...listeners.values()].reduce((n, s) => n + s.size, 0);
  return { calls, emit, asks, count, listeners };
}

const STATUS: DbStatus = {
  databasesDir: "/d",
  activePath: "/d/Home.db",
  activeName: "Home",
  cacheCount: 0,
  waypointCount: 0,
  logCount: 0,
  recentDatabases: [],
};

const summary = (imported: number, updated: number) => ({ imported, updated }) as unknown as ImportSummary;

function inputs(over: Partial<BrowserControllerInputs> = {}): BrowserControllerInputs {
  return {
    dbStatus: STATUS,
    listingBrowser: "internal",
    t: de,
    reloadList: vi.fn(async () => null),
    setCaches: vi.fn(),
    transfer: createTransferStore(),
    exportCodes: () => [],
    onOpenBrowserTab: vi.fn(),
    showToast: vi.fn(),
    ...over,
  };
}

const flush = async () => {
  for (let i = 0; i < 20; i++) await act(async () => await Promise.resolve());
};

const gpx = (over: Record<string, unknown> = {}) => ({
  paths: ["/dl/gc12abc.gpx"],
  gpxNames: ["gc12abc.gpx"],
  fileName: "gc12abc.gpx",
  fromZip: false,
  cleanupPath: "/dl/gc12abc.gpx",
  autoImport: false,
  pageFavoritePoints: 12,
  pageFavoriteGcCode: null,
  url: "https://www.geocaching.com/x",
  ...over,
});

describe("BrowserController", () => {
  let bridge: ReturnType<typeof installBridge>;
  beforeEach(() => {
    bridge = installBridge({
      import_gpx_files: () => summary(1, 0),
      get_db_status: () => STATUS,
      get_caches: () => [],
      import_project_gc_csv: () => ({ updated: 1 }),
    });
  });
  afterEach(() => {
    vi.useRealTimers();
    delete window.__TRVN__;
  });

  it("registers eleven listeners and removes them all on unmount", async () => {
    const { unmount } = renderHook(() => useBrowserController(inputs()));
    await flush();
    expect(bridge.count()).toBe(11);
    unmount();
    expect(bridge.count()).toBe(0);
  });

  it("removes a registration that completes after the unmount", async () => {
    const { unmount } = renderHook(() => useBrowserController(inputs()));
    unmount();
    await flush();
    expect(bridge.count()).toBe(0);
  });

  it("handles two downloads one after the other and cleans both up", async () => {
    const io = inputs();
    renderHook(() => useBrowserController(io));
    await flush();
    act(() => {
      bridge.emit("gc-browser-gpx-downloaded", gpx());
      bridge.emit(
        "gc-browser-gpx-downloaded",
        gpx({ fileName: "b.gpx", paths: ["/dl/b.gpx"], cleanupPath: "/dl/b.gpx" }),
      );
    });
    await flush();
    expect(bridge.asks).toHaveLength(1);
    expect(bridge.asks[0]!.text).toBe(de.browserGpxConfirmMsg("gc12abc.gpx", "Home"));
    await act(async () => bridge.asks[0]!.resolve(true));
    await flush();
    const imports = bridge.calls.filter((c) => c.cmd === "import_gpx_files");
    expect(imports[0]!.args).toEqual({
      paths: ["/dl/gc12abc.gpx"],
      fromBrowser: true,
      pageFavoritePoints: 12,
      pageFavoriteGcCode: null,
    });
    expect(io.transfer.get().report).toEqual({ source: "gpx", summary: summary(1, 0) });
    expect(bridge.asks).toHaveLength(2);
    await act(async () => bridge.asks[1]!.resolve(false));
    await flush();
    expect(bridge.calls.filter((c) => c.cmd === "import_gpx_files")).toHaveLength(1);
    expect(bridge.calls.filter((c) => c.cmd === "cleanup_browser_download").map((c) => c.args.path)).toEqual([
      "/dl/gc12abc.gpx",
      "/dl/b.gpx",
    ]);
    expect(io.transfer.get()).toMatchObject({ importing: false, progress: null });
  });

  it("imports a quick add without a question and names the file's code", async () => {
    const { result } = renderHook(() => useBrowserController(inputs()));
    await flush();
    act(() => bridge.emit("gc-browser-gpx-downloaded", gpx({ autoImport: true })));
    await flush();
    expect(bridge.asks).toHaveLength(0);
    expect(result.current.panel.quickAddSuccess).toBe("GC12ABC zu „Home“ hinzugefügt");
  });

  it("sends ZIP files without the page fields and asks with the archive's names", async () => {
    renderHook(() => useBrowserController(inputs()));
    await flush();
    const names = ["1.gpx", "2.gpx", "3.gpx", "4.gpx", "5.gpx", "6.gpx"];
    act(() =>
      bridge.emit(
        "gc-browser-gpx-downloaded",
        gpx({ fromZip: true, gpxNames: names, paths: names, fileName: "pq.zip" }),
      ),
    );
    await flush();
    expect(bridge.asks[0]!.title).toBe("GPX aus ZIP-Archiv importieren");
    expect(bridge.asks[0]!.text).toContain("1.gpx, 2.gpx, 3.gpx, 4.gpx (+2 weitere)");
    await act(async () => bridge.asks[0]!.resolve(true));
    await flush();
    expect(bridge.calls.find((c) => c.cmd === "import_gpx_files")!.args).toMatchObject({
      fromBrowser: false,
      pageFavoritePoints: null,
      pageFavoriteGcCode: null,
    });
  });

  it("warns without a database and still cleans the download up; a declined CSV too", async () => {
    const { result, rerender } = renderHook((p: BrowserControllerInputs) => useBrowserController(p), {
      initialProps: inputs({ dbStatus: { ...STATUS, activePath: null, activeName: null } }),
    });
    await flush();
    act(() => bridge.emit("gc-browser-gpx-downloaded", gpx()));
    await flush();
    expect(result.current.panel.notice).toMatchObject({
      kind: "warning",
      text: "„gc12abc.gpx“ wurde heruntergeladen, aber es ist aktuell keine Datenbank geöffnet. Bitte wähle zuerst eine Datenbank aus.",
    });
    rerender(inputs());
    act(() =>
      bridge.emit("gc-browser-csv-downloaded", { path: "/dl/x.csv", fileName: "x.csv", cleanupPath: "/dl/x.csv" }),
    );
    await flush();
    expect(bridge.asks[0]!.title).toBe("Project-GC CSV verarbeiten");
    await act(async () => bridge.asks[0]!.resolve(false));
    await flush();
    expect(bridge.calls.some((c) => c.cmd === "import_project_gc_csv")).toBe(false);
    expect(bridge.calls.filter((c) => c.cmd === "cleanup_browser_download").map((c) => c.args.path)).toEqual([
      "/dl/gc12abc.gpx",
      "/dl/x.csv",
    ]);
  });

  it("a declined list quick add sends nothing", async () => {
    const { result } = renderHook(() => useBrowserController(inputs()));
    await flush();
    act(() =>
      bridge.emit("gc-browser-tabs-changed", {
        tabs: [
          {
            id: 3,
            url: "https://x/list",
            title: "",
            loading: false,
            hasGpxDownload: true,
            quickAddKind: "list",
            gcCode: null,
          },
        ],
        activeTabId: 3,
      }),
    );
    void act(() => result.current.panel.onQuickAdd());
    await flush();
    expect(bridge.asks[0]!.title).toBe("Liste importieren");
    await act(async () => bridge.asks[0]!.resolve(false));
    await flush();
    expect(bridge.calls.some((c) => c.cmd.startsWith("gc_browser_quick_add"))).toBe(false);
  });

  it.each([
    [
      "gc-browser-pgc-status",
      { active: false, stage: "error", error: null, listName: "L" },
      "error",
      "Project-GC-Import fehlgeschlagen.",
    ],
    [
      "gc-browser-pgc-status",
      { active: false, stage: "cancelled", error: null, listName: "L" },
      "info",
      "Project-GC-Import „L“ wurde abgebrochen.",
    ],
    [
      "gc-browser-labs-status",
      { active: false, stage: "error", error: "" },
      "error",
      "Fehler beim Laden der gefundenen Labs.",
    ],
    ["gc-browser-labs-status", { active: false, stage: "error", error: "kaputt" }, "error", "kaputt"],
    [
      "gc-browser-pq-status",
      { active: false, stage: "error", error: null },
      "error",
      "Fehler beim Laden der Pocket Queries / Housekeeping.",
    ],
    [
      "gc-browser-pq-status",
      { active: false, stage: "cancelled", error: null },
      "info",
      "Pocket-Query-Download / Housekeeping wurde abgebrochen.",
    ],
  ])("%s %o gives the %s notice", async (event, payload, kind, text) => {
    const { result } = renderHook(() => useBrowserController(inputs()));
    await flush();
    act(() => bridge.emit(event, payload));
    expect(result.current.panel.notice).toMatchObject({ kind, text });
  });

  it("stores an active status and turns a finished Project-GC job into the success text", async () => {
    const { result } = renderHook(() => useBrowserController(inputs()));
    await flush();
    const running = {
      active: true,
      stage: "adding",
      listName: "L",
      currentBatch: 1,
      totalBatches: 1,
      importedCodes: 1,
      totalCodes: 1500,
      error: null,
    };
    act(() => bridge.emit("gc-browser-pgc-status", running));
    expect(result.current.panel.pgcImportStatus).toEqual(running);
    act(() => bridge.emit("gc-browser-pgc-status", { ...running, active: false, stage: "done" }));
    expect(result.current.panel.pgcImportStatus).toBeNull();
    expect(result.current.panel.quickAddSuccess).toBe("Project-GC-Liste „L“ mit 1.500 Caches erfolgreich importiert.");
  });

  it("clears the notice after 6500 ms and the success text after 4500 ms", async () => {
    vi.useFakeTimers();
    const { result } = renderHook(() => useBrowserController(inputs()));
    await act(async () => await vi.advanceTimersByTimeAsync(0));
    act(() => bridge.emit("gc-browser-download-blocked", { fileName: "a.pdf" }));
    expect(result.current.panel.notice?.text).toBe(
      "Download von „a.pdf“ blockiert — im integrierten Browser sind nur GPX-, ZIP- und CSV-Dateien erlaubt.",
    );
    act(() => bridge.emit("gc-browser-pgc-status", { active: false, stage: "done", listName: "L", totalCodes: 2 }));
    act(() => vi.advanceTimersByTime(4499));
    expect(result.current.panel.quickAddSuccess).not.toBeNull();
    act(() => vi.advanceTimersByTime(1));
    expect(result.current.panel.quickAddSuccess).toBeNull();
    act(() => vi.advanceTimersByTime(1999));
    expect(result.current.panel.notice).not.toBeNull();
    act(() => vi.advanceTimersByTime(1));
    expect(result.current.panel.notice).toBeNull();
  });

  it.each([
    ["gc-browser-pq-status", { active: false, stage: "error", error: "offline" }],
    ["gc-browser-labs-status", { active: false, stage: "error", error: "offline" }],
    ["gc-browser-pgc-status", { active: false, stage: "error", error: "offline", listName: "L" }],
  ])("the notice of a failed job (%s) stays until it is closed", async (event, payload) => {
    vi.useFakeTimers();
    const { result } = renderHook(() => useBrowserController(inputs()));
    await act(async () => await vi.advanceTimersByTimeAsync(0));
    act(() => bridge.emit(event, payload));
    act(() => vi.advanceTimersByTime(10 * 60 * 1000));
    expect(result.current.panel.notice).toMatchObject({ kind: "error", text: "offline" });
    act(() => result.current.panel.onDismissNotice());
    expect(result.current.panel.notice).toBeNull();
    // A later notice of another kind goes after its time again.
    act(() => bridge.emit("gc-browser-download-blocked", { fileName: "a.pdf" }));
    act(() => vi.advanceTimersByTime(6500));
    expect(result.current.panel.notice).toBeNull();
  });

  it("a replaced notice keeps its own timer", async () => {
    vi.useFakeTimers();
    const { result } = renderHook(() => useBrowserController(inputs()));
    await act(async () => await vi.advanceTimersByTimeAsync(0));
    act(() => bridge.emit("gc-browser-zip-no-gpx", { fileName: "a.zip", error: null }));
    act(() => vi.advanceTimersByTime(5000));
    act(() => bridge.emit("gc-browser-zip-no-gpx", { fileName: "b.zip", error: "kaputt" }));
    act(() => vi.advanceTimersByTime(2000));
    expect(result.current.panel.notice).toMatchObject({
      kind: "error",
      text: "ZIP-Archiv „b.zip“ konnte nicht entpackt werden: kaputt",
    });
  });

  it("opens listings in the internal or the system browser", async () => {
    const io = inputs();
    const { result, rerender } = renderHook((p: BrowserControllerInputs) => useBrowserController(p), {
      initialProps: io,
    });
    act(() => result.current.handleOpenListing("  coord.info/GC1 "));
    act(() => result.current.handleOpenListing("   "));
    rerender({ ...io, listingBrowser: "system" });
    act(() => result.current.handleOpenListing("http://x.org/GC2"));
    await flush();
    expect(io.onOpenBrowserTab).toHaveBeenCalledTimes(1);
    expect(bridge.calls.filter((c) => c.cmd === "gc_browser_open_url" || c.cmd === "openUrl")).toEqual([
      { cmd: "gc_browser_open_url", args: { url: "https://coord.info/GC1" } },
      { cmd: "openUrl", args: { url: "http://x.org/GC2" } },
    ]);
  });

  it("sends a Project-GC list of the selection's GC codes", async () => {
    const io = inputs({ exportCodes: () => ["GC1", "OC123", " gc2 "] });
    const { result } = renderHook(() => useBrowserController(io));
    act(() => result.current.handleImportProjectGcList());
    await flush();
    expect(bridge.calls.find((c) => c.cmd === "gc_browser_start_pgc_vgps_import")!.args).toEqual({
      listName: "TRVN_Home",
      gcCodes: ["GC1", " gc2 "],
    });
  });

  it("starts no job without a database: a toast instead", () => {
    const io = inputs({ dbStatus: { ...STATUS, activePath: null } });
    const { result } = renderHook(() => useBrowserController(io));
    act(() => result.current.handleStartLabsImport());
    expect(io.showToast).toHaveBeenCalledWith("error", de.errNoActiveDb);
    expect(bridge.calls.some((c) => c.cmd === "gc_browser_start_labs_import")).toBe(false);
  });

  it("applies favourite points to the row ignoring case", async () => {
    const rows = [
      { gcCode: "GC12ABC", favoritePoints: 1 },
      { gcCode: "GC2", favoritePoints: 5 },
    ];
    let next: unknown = null;
    const io = inputs({ setCaches: ((f: (r: typeof rows) => unknown) => (next = f(rows))) as never });
    renderHook(() => useBrowserController(io));
    await flush();
    act(() => bridge.emit("gc-cache-favorites-updated", { gcCode: "gc12abc", favoritePoints: 40 }));
    expect(next).toEqual([
      { gcCode: "GC12ABC", favoritePoints: 40 },
      { gcCode: "GC2", favoritePoints: 5 },
    ]);
  });
});

describe("BrowserPanel", () => {
  let bridge: ReturnType<typeof installBridge>;
  let frames: FrameRequestCallback[];
  beforeEach(() => {
    bridge = installBridge();
    frames = [];
    vi.stubGlobal("requestAnimationFrame", (cb: FrameRequestCallback) => frames.push(cb));
    vi.stubGlobal("cancelAnimationFrame", (id: number) => {
      frames[id - 1] = () => undefined;
    });
  });
  afterEach(() => {
    vi.unstubAllGlobals();
    delete window.__TRVN__;
  });
  const runFrames = () => {
    const pending = frames;
    frames = [];
    for (const f of pending) f(0);
  };

  const props = (over: Partial<BrowserPanelProps> = {}): BrowserPanelProps => ({
    overlayOpen: false,
    activeDbName: "Home",
    tabs: [],
    activeTabId: null,
    quickAddSuccess: null,
    progress: null,
    pgcImportStatus: null,
    labsImportStatus: null,
    pqImportStatus: null,
    notice: null,
    t: de,
    onNewTab: vi.fn(),
    onSelectTab: vi.fn(),
    onCloseTab: vi.fn(),
    onQuickAdd: vi.fn(),
    onCancelPgcImport: vi.fn(),
    onCancelLabsImport: vi.fn(),
    onCancelPqImport: vi.fn(),
    onDismissNotice: vi.fn(),
    onErrorNotice: vi.fn(),
    ...over,
  });

  it("syncs once per frame, hides under an overlay and sends 116 on removal", async () => {
    const view = render(<BrowserPanel {...props()} />);
    view.rerender(<BrowserPanel {...props({ notice: { id: 1, kind: "info", text: "x" } })} />);
    runFrames();
    const syncs = () => bridge.calls.filter((c) => c.cmd === "gc_browser_sync").map((c) => c.args);
    expect(syncs()).toHaveLength(1);
    expect(syncs()[0]).toMatchObject({ visible: true });
    view.rerender(<BrowserPanel {...props({ overlayOpen: true })} />);
    runFrames();
    expect(syncs()[1]).toMatchObject({ visible: false });
    expect(view.container.querySelector("[data-placeholder='paused']")?.textContent).toBe(
      "Browser-Ansicht vorübergehend ausgeblendet",
    );
    const resized = vi.fn();
    window.addEventListener("resize", resized);
    view.unmount();
    expect(syncs()[2]).toEqual({ visible: false, topOffset: 116 });
    await flush();
    runFrames();
    expect(resized).toHaveBeenCalledTimes(1);
    window.removeEventListener("resize", resized);
  });

  it("asks again for a failed placement only when the geometry changes and shows a lasting failure once", async () => {
    let fail = true;
    bridge = installBridge({
      gc_browser_sync: () => {
        if (fail) throw "Hauptfenster nicht gefunden.";
        return null;
      },
    });
    // The shell turns every failure into a new notice, as the application does.
    let notices = 0;
    function Shell({ overlayOpen }: { overlayOpen: boolean }) {
      const [notice, setNotice] = useState<BrowserPanelProps["notice"]>(null);
      return (
        <BrowserPanel
          {...props({
            overlayOpen,
            notice,
            onErrorNotice: (text) => {
              notices += 1;
              setNotice({ id: notices, kind: "error", text });
            },
          })}
        />
      );
    }
    const syncs = () => bridge.calls.filter((c) => c.cmd === "gc_browser_sync");
    const view = render(<Shell overlayOpen={false} />);
    for (let i = 0; i < 60; i++) {
      await act(async () => {
        runFrames();
        await flush();
      });
    }
    expect(syncs()).toHaveLength(1);
    expect(notices).toBe(1);
    // A new geometry is asked for once; the same lasting failure is not shown again.
    const settle = async () => {
      for (let i = 0; i < 10; i++) {
        await act(async () => {
          runFrames();
          await flush();
        });
      }
    };
    view.rerender(<Shell overlayOpen={true} />);
    await settle();
    view.rerender(<Shell overlayOpen={false} />);
    await settle();
    expect(syncs().map((c) => c.args.visible)).toEqual([true, false, true]);
    expect(notices).toBe(1);
    // Once placing works again, a later failure is shown again.
    fail = false;
    view.rerender(<Shell overlayOpen={true} />);
    await settle();
    fail = true;
    view.rerender(<Shell overlayOpen={false} />);
    await settle();
    expect(syncs()).toHaveLength(5);
    expect(notices).toBe(2);
  });

  it("closes tabs by middle click only when there are several", () => {
    const tab = {
      id: 1,
      url: "https://www.geocaching.com/",
      title: "A",
      loading: false,
      hasGpxDownload: false,
      quickAddKind: null,
      gcCode: null,
    };
    const p = props({ tabs: [tab] });
    const view = render(<BrowserPanel {...p} />);
    const el = view.container.querySelector("[data-tab-id='1']")!;
    el.dispatchEvent(new MouseEvent("mousedown", { bubbles: true, button: 1 }));
    expect(p.onCloseTab).not.toHaveBeenCalled();
    expect(view.container.querySelector(".browser-tab-close")).toBeNull();
    const p2 = props({ tabs: [tab, { ...tab, id: 2 }] });
    view.rerender(<BrowserPanel {...p2} />);
    view.container
      .querySelector("[data-tab-id='2']")!
      .dispatchEvent(new MouseEvent("mousedown", { bubbles: true, button: 1 }));
    expect(p2.onCloseTab).toHaveBeenCalledWith(2);
  });

  it("shows back-end texts as text, never as markup", () => {
    const view = render(<BrowserPanel {...props({ notice: { id: 1, kind: "error", text: "<b>x</b>" } })} />);
    expect(view.container.querySelector(".browser-notice-text")!.textContent).toBe("<b>x</b>");
    expect(view.container.querySelector(".browser-notice b")).toBeNull();
  });
});
