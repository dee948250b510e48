// The main window's controller of the in-app browser: mirrors its tabs, opens listings, starts and cancels
// the site jobs, and turns downloads into confirmed imports into the active database, one at a time.
import {
  useCallback,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type Dispatch,
  type SetStateAction,
} from "react";
import { askBox, errorText, invoke, listen, openUrl } from "../../lib/bridge";
import type { Dictionary } from "../../lib/i18n";
import type { ShowToast } from "../../lib/toast";
import type { TransferStore } from "../../lib/transfer";
import type { CacheRecord, DbStatus, ImportReport } from "../../lib/types";
import type { BrowserPanelProps } from "./BrowserPanel";
import {
  activeTabOf,
  baseName,
  listingUrl,
  NOTICE_MS,
  projectGcCodes,
  projectGcListName,
  SUCCESS_MS,
  successCode,
  type BrowserNotice,
  type BrowserProgress,
  type BrowserTab,
  type LabsStatus,
  type PgcStatus,
  type PqStatus,
} from "./browserRules";

export interface GpxDownload {
  paths: string[];
  gpxNames: string[];
  fileName: string;
  fromZip: boolean;
  cleanupPath: string;
  autoImport: boolean;
  pageFavoritePoints: number | null;
  pageFavoriteGcCode: string | null;
}

export interface CsvDownload {
  path: string;
  fileName: string;
  cleanupPath: string;
}

export interface BrowserControllerInputs {
  dbStatus: DbStatus;
  listingBrowser: "internal" | "system";
  t: Dictionary;
  // Reloads the status and the list (only the latest reload's answers are shown); throws on failure.
  reloadList: () => Promise<unknown>;
  setCaches: Dispatch<SetStateAction<CacheRecord[]>>;
  // the busy flag, the modal progress and the import summary
  transfer: TransferStore;
  // the codes an export would take, in the table's order (none: empty)
  exportCodes: () => string[];
  onOpenBrowserTab: () => void;
  showToast: ShowToast;
}

const dbLabel = (status: DbStatus) => status.activeName || status.activePath || "";

export function useBrowserController(inputs: BrowserControllerInputs) {
  const [browserTabs, setBrowserTabs] = useState<BrowserTab[]>([]);
  const [activeBrowserTabId, setActiveBrowserTabId] = useState<number | null>(null);
  const [browserQuickAddSuccess, setSuccessState] = useState<string | null>(null);
  const [browserProgress, setBrowserProgress] = useState<BrowserProgress | null>(null);
  const [pgcImportStatus, setPgcImportStatus] = useState<PgcStatus | null>(null);
  const [labsImportStatus, setLabsImportStatus] = useState<LabsStatus | null>(null);
  const [pqImportStatus, setPqImportStatus] = useState<PqStatus | null>(null);
  const [browserNotice, setNoticeState] = useState<BrowserNotice | null>(null);

  // The handlers read the inputs current when they run (a queued download takes the status of its turn).
  const ref = useRef(inputs);
  const tabsRef = useRef({ tabs: browserTabs, activeId: activeBrowserTabId });
  useLayoutEffect(() => {
    ref.current = inputs;
    tabsRef.current = { tabs: browserTabs, activeId: activeBrowserTabId };
  });

  const noticeTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const successTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(
    () => () => {
      if (noticeTimer.current) clearTimeout(noticeTimer.current);
      if (successTimer.current) clearTimeout(successTimer.current);
    },
    [],
  );

  const setBrowserNotice = useCallback((notice: BrowserNotice | null) => {
    setNoticeState(notice);
    if (noticeTimer.current) clearTimeout(noticeTimer.current);
    noticeTimer.current = null;
    if (notice && !notice.sticky) {
      noticeTimer.current = setTimeout(() => {
        noticeTimer.current = null;
        setNoticeState((current) => (current?.id === notice.id ? null : current));
      }, NOTICE_MS);
    }
  }, []);
  const notify = useCallback(
    (kind: BrowserNotice["kind"], text: string, sticky = false) =>
      setBrowserNotice({ id: Date.now() + Math.random(), kind, text, ...(sticky ? { sticky } : {}) }),
    [setBrowserNotice],
  );
  const setBrowserQuickAddSuccess = useCallback((text: string | null) => {
    setSuccessState(text);
    if (successTimer.current) clearTimeout(successTimer.current);
    successTimer.current = null;
    if (text !== null) {
      successTimer.current = setTimeout(() => {
        successTimer.current = null;
        setSuccessState(null);
      }, SUCCESS_MS);
    }
  }, []);

  const refreshShell = useCallback(async () => {
    await ref.current.reloadList();
  }, []);

  const endTransfer = () => ref.current.transfer.end("import");
  const cleanup = async (path: string) => {
    try {
      await invoke("cleanup_browser_download", { path });
    } catch {
      // the downloads folder is tidied again on the next start
    }
  };

  const handleGpxDownload = useCallback(
    async (d: GpxDownload) => {
      try {
        const { dbStatus, t } = ref.current;
        if (!dbStatus.activePath) {
          notify("warning", t.browserGpxNoDbWarning(d.fileName));
          return;
        }
        const db = dbLabel(dbStatus);
        if (!d.autoImport) {
          const yes = d.fromZip
            ? await askBox(t.browserZipConfirmMsg(d.fileName, d.gpxNames, db), {
                title: t.browserZipConfirmTitle,
                kind: "info",
                okLabel: t.browserGpxConfirmOk,
                cancelLabel: t.cancel,
              })
            : await askBox(t.browserGpxConfirmMsg(d.fileName, db), {
                title: t.browserGpxConfirmTitle,
                kind: "info",
                okLabel: t.browserGpxConfirmOk,
                cancelLabel: t.cancel,
              });
          if (!yes) return;
        }
        const many = d.paths.length > 1;
        ref.current.transfer.begin(
          "import",
          d.autoImport
            ? null
            : {
                kind: "import",
                stage: "parsing",
                current: 0,
                total: 0,
                label: d.fileName || baseName(d.paths[0] ?? "") || "GPX",
                fileIndex: many ? 1 : null,
                fileTotal: many ? d.paths.length : null,
              },
        );
        try {
          const summary = await invoke("import_gpx_files", {
            paths: d.paths,
            fromBrowser: !d.fromZip,
            pageFavoritePoints: d.fromZip ? null : d.pageFavoritePoints,
            pageFavoriteGcCode: d.fromZip ? null : d.pageFavoriteGcCode,
          });
          await refreshShell();
          if (d.autoImport) {
            const tt = ref.current.t;
            if (d.fromZip || summary.imported + summary.updated > 1) {
              setBrowserQuickAddSuccess(tt.browserQuickAddListSuccess(summary.imported, summary.updated, db));
            } else {
              const code = successCode(d.pageFavoriteGcCode, d.fileName);
              setBrowserQuickAddSuccess(
                summary.imported > 0
                  ? tt.browserQuickAddSuccessNew(code, db)
                  : tt.browserQuickAddSuccessUpdated(code, db),
              );
            }
          } else {
            ref.current.transfer.showReport({ source: "gpx", summary });
          }
        } catch (err) {
          notify("error", errorText(err));
        }
      } finally {
        endTransfer();
        await cleanup(d.cleanupPath);
      }
    },
    [notify, refreshShell, setBrowserQuickAddSuccess],
  );

  const handleCsvDownload = useCallback(
    async (d: CsvDownload) => {
      try {
        const { dbStatus, t } = ref.current;
        if (!dbStatus.activePath) {
          notify("warning", t.browserGpxNoDbWarning(d.fileName));
          return;
        }
        const db = dbLabel(dbStatus);
        const yes = await askBox(t.browserCsvConfirmMsg(d.fileName, db), {
          title: t.browserCsvConfirmTitle,
          kind: "info",
          okLabel: t.browserCsvConfirmOk,
          cancelLabel: t.cancel,
        });
        if (!yes) return;
        ref.current.transfer.begin("import", {
          kind: "import",
          stage: "reading",
          current: 0,
          total: 0,
          label: d.fileName || baseName(d.path),
          fileIndex: null,
          fileTotal: null,
        });
        try {
          const result = await invoke("import_project_gc_csv", { path: d.path });
          await refreshShell();
          ref.current.transfer.showReport({ source: "projectGcCsv", summary: result });
        } catch (err) {
          notify("error", errorText(err));
        }
      } finally {
        endTransfer();
        await cleanup(d.cleanupPath);
      }
    },
    [notify, refreshShell],
  );

  // Downloads are handled strictly one after another; a failure never stops the queue.
  const queue = useRef<Promise<void>>(Promise.resolve());
  const enqueue = useCallback((job: () => Promise<void>) => {
    queue.current = queue.current.then(job).catch(() => undefined);
  }, []);

  const handlers = useRef({ handleGpxDownload, handleCsvDownload, setBrowserQuickAddSuccess, notify, refreshShell });
  useLayoutEffect(() => {
    handlers.current = { handleGpxDownload, handleCsvDownload, setBrowserQuickAddSuccess, notify, refreshShell };
  });

  useEffect(() => {
    let alive = true;
    const offs: (() => void)[] = [];
    const h = () => handlers.current;
    const tt = () => ref.current.t;
    const updateRows = (gcCode: string, patch: Partial<CacheRecord>) => {
      const code = gcCode.toUpperCase();
      ref.current.setCaches((rows) => {
        if (!rows.some((r) => r.gcCode.toUpperCase() === code)) return rows;
        return rows.map((r) => (r.gcCode.toUpperCase() === code ? { ...r, ...patch } : r));
      });
    };
    const registrations: [string, (payload: never) => void][] = [
      [
        "gc-browser-tabs-changed",
        (p: { tabs: BrowserTab[]; activeTabId: number | null }) => {
          setBrowserTabs(p.tabs ?? []);
          setActiveBrowserTabId(p.activeTabId ?? null);
        },
      ],
      [
        "gc-browser-progress",
        (p: BrowserProgress) =>
          setBrowserProgress(
            p.stage === "downloading" || p.stage === "extracting" ? { stage: p.stage, fileName: p.fileName } : null,
          ),
      ],
      [
        "gc-browser-download-blocked",
        (p: { fileName: string }) => h().notify("warning", tt().browserDownloadBlocked(p.fileName)),
      ],
      [
        "gc-browser-zip-no-gpx",
        (p: { fileName: string; error: string | null }) =>
          p.error
            ? h().notify("error", tt().browserZipExtractError(p.fileName, p.error))
            : h().notify("warning", tt().browserZipNoGpx(p.fileName)),
      ],
      [
        "gc-cache-favorites-updated",
        (p: { gcCode: string; favoritePoints: number }) => updateRows(p.gcCode, { favoritePoints: p.favoritePoints }),
      ],
      [
        "gc-cache-personal-note-updated",
        (p: { gcCode: string; personalNote: string }) => updateRows(p.gcCode, { personalNote: p.personalNote }),
      ],
      [
        "gc-browser-pgc-status",
        (p: PgcStatus) => {
          if (p.active) return setPgcImportStatus(p);
          setPgcImportStatus(null);
          if (p.stage === "done") h().setBrowserQuickAddSuccess(tt().browserPgcDone(p.listName, p.totalCodes));
          else if (p.stage === "error") h().notify("error", p.error || "Project-GC-Import fehlgeschlagen.", true);
          else if (p.stage === "cancelled") h().notify("info", tt().browserPgcCancelled(p.listName));
        },
      ],
      [
        "gc-browser-labs-status",
        (p: LabsStatus) => {
          if (p.active) return setLabsImportStatus(p);
          setLabsImportStatus(null);
          if (p.stage === "done") {
            const text = tt().browserLabsDone(p.importedCount, p.skippedCount, p.pagesVisited);
            h().setBrowserQuickAddSuccess(text);
            ref.current.showToast("success", text);
            h()
              .refreshShell()
              .catch(() => undefined);
          } else if (p.stage === "error")
            h().notify("error", p.error || "Fehler beim Laden der gefundenen Labs.", true);
          else if (p.stage === "cancelled") h().notify("info", tt().browserLabsCancelled);
        },
      ],
      [
        "gc-browser-pq-status",
        (p: PqStatus) => {
          if (p.active) return setPqImportStatus(p);
          setPqImportStatus(null);
          if (p.stage === "done") {
            h()
              .refreshShell()
              .catch(() => undefined);
            if (p.summary) ref.current.transfer.showReport({ source: "pq", summary: p.summary } as ImportReport);
          } else if (p.stage === "error")
            h().notify("error", p.error || "Fehler beim Laden der Pocket Queries / Housekeeping.", true);
          else if (p.stage === "cancelled") h().notify("info", tt().browserPqCancelled);
        },
      ],
      ["gc-browser-gpx-downloaded", (p: GpxDownload) => enqueue(() => h().handleGpxDownload(p))],
      ["gc-browser-csv-downloaded", (p: CsvDownload) => enqueue(() => h().handleCsvDownload(p))],
    ];
    // Registered one after another; a registration that completes after the unmount is removed at once.
    void (async () => {
      for (const [name, cb] of registrations) {
        if (!alive) return;
        const off = await Promise.resolve(listen(name, cb as (payload: unknown) => void));
        if (!alive) {
          off();
          return;
        }
        offs.push(off);
      }
    })();
    return () => {
      alive = false;
      for (const off of offs) off();
    };
  }, [enqueue]);

  const handleNewTab = useCallback(() => {
    invoke("gc_browser_new_tab", { url: null }).catch((err: unknown) => notify("error", errorText(err)));
  }, [notify]);
  const handleSelectTab = useCallback(
    (tabId: number) => {
      invoke("gc_browser_select_tab", { tabId }).catch((err: unknown) => notify("error", errorText(err)));
    },
    [notify],
  );
  const handleCloseTab = useCallback(
    (tabId: number) => {
      invoke("gc_browser_close_tab", { tabId }).catch((err: unknown) => notify("error", errorText(err)));
    },
    [notify],
  );

  const handleOpenListing = useCallback(
    (url: string) => {
      const target = listingUrl(url);
      if (target === null) return;
      const io = ref.current;
      if (io.listingBrowser === "system") {
        openUrl(target).catch((err: unknown) => io.showToast("error", errorText(err)));
        return;
      }
      io.onOpenBrowserTab();
      invoke("gc_browser_open_url", { url: target }).catch((err: unknown) => notify("error", errorText(err)));
    },
    [notify],
  );

  const handleBrowserQuickAdd = useCallback(async () => {
    const { dbStatus, t } = ref.current;
    if (!dbStatus.activePath) {
      notify("warning", t.errNoActiveDb);
      return;
    }
    const tab = activeTabOf(tabsRef.current.tabs, tabsRef.current.activeId);
    setBrowserQuickAddSuccess(null);
    const fail = (err: unknown) => notify("error", errorText(err));
    if (tab?.quickAddKind === "list") {
      const yes = await askBox(t.browserQuickAddListConfirmMsg(dbLabel(dbStatus)), {
        title: t.browserQuickAddListConfirmTitle,
        kind: "info",
        okLabel: t.browserGpxConfirmOk,
        cancelLabel: t.cancel,
      });
      if (!yes) return;
      invoke("gc_browser_quick_add_list").catch(fail);
      return;
    }
    invoke("gc_browser_quick_add_cache").catch(fail);
  }, [notify, setBrowserQuickAddSuccess]);

  const handleImportProjectGcList = useCallback(
    (codes?: string[]) => {
      const io = ref.current;
      if (!io.dbStatus.activePath) return;
      const source = codes && codes.length > 0 ? codes : io.exportCodes();
      const gcCodes = projectGcCodes(source);
      if (gcCodes.length === 0) return;
      setBrowserNotice(null);
      io.onOpenBrowserTab();
      invoke("gc_browser_start_pgc_vgps_import", {
        listName: projectGcListName(io.dbStatus.activeName),
        gcCodes,
      }).catch((err: unknown) => notify("error", errorText(err)));
    },
    [notify, setBrowserNotice],
  );

  const startJob = useCallback(
    (start: () => Promise<unknown>) => {
      const io = ref.current;
      if (!io.dbStatus.activePath) {
        io.showToast("error", io.t.errNoActiveDb);
        return;
      }
      setBrowserNotice(null);
      io.onOpenBrowserTab();
      start().catch((err: unknown) => notify("error", errorText(err)));
    },
    [notify, setBrowserNotice],
  );
  const handleStartLabsImport = useCallback(() => startJob(() => invoke("gc_browser_start_labs_import")), [startJob]);
  const handleStartPqImport = useCallback(
    (settings: Record<string, unknown>) => startJob(() => invoke("gc_browser_start_pq_import", { settings })),
    [startJob],
  );
  const ignore = () => undefined;
  const handleCancelPgcImport = useCallback(() => void invoke("gc_browser_cancel_pgc_vgps_import").catch(ignore), []);
  const handleCancelLabsImport = useCallback(() => void invoke("gc_browser_cancel_labs_import").catch(ignore), []);
  const handleCancelPqImport = useCallback(() => void invoke("gc_browser_cancel_pq_import").catch(ignore), []);
  const handleErrorNotice = useCallback((text: string) => notify("error", text), [notify]);

  // What the browser panel shows and the handlers of its controls.
  const panel = useMemo(
    (): Omit<BrowserPanelProps, "overlayOpen" | "activeDbName" | "t"> => ({
      tabs: browserTabs,
      activeTabId: activeBrowserTabId,
      quickAddSuccess: browserQuickAddSuccess,
      progress: browserProgress,
      pgcImportStatus,
      labsImportStatus,
      pqImportStatus,
      notice: browserNotice,
      onNewTab: handleNewTab,
      onSelectTab: handleSelectTab,
      onCloseTab: handleCloseTab,
      onQuickAdd: () => void handleBrowserQuickAdd(),
      onCancelPgcImport: handleCancelPgcImport,
      onCancelLabsImport: handleCancelLabsImport,
      onCancelPqImport: handleCancelPqImport,
      onDismissNotice: () => setBrowserNotice(null),
      onErrorNotice: handleErrorNotice,
    }),
    [
      browserTabs,
      activeBrowserTabId,
      browserQuickAddSuccess,
      browserProgress,
      pgcImportStatus,
      labsImportStatus,
      pqImportStatus,
      browserNotice,
      handleNewTab,
      handleSelectTab,
      handleCloseTab,
      handleBrowserQuickAdd,
      handleCancelPgcImport,
      handleCancelLabsImport,
      handleCancelPqImport,
      setBrowserNotice,
      handleErrorNotice,
    ],
  );

  return {
    panel,
    handleOpenListing,
    handleImportProjectGcList,
    handleStartLabsImport,
    handleStartPqImport,
  };
}

export type BrowserController = ReturnType<typeof useBrowserController>;
