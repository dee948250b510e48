// The geocaching tab: the in-app browser's chrome (tab strip, toolbar, job banners, notice) above the native
// view of the active browser tab, which the panel keeps placed right below the chrome.
import { useCallback, useEffect, useLayoutEffect, useRef, type MouseEvent } from "react";
import { AlertTriangle, ArrowLeft, ArrowRight, Compass, Globe, Loader2, Plus, RotateCw, X } from "lucide-react";
import { errorText, invoke } from "../../lib/bridge";
import type { Dictionary } from "../../lib/i18n";
import {
  activeTabOf,
  DEFAULT_TOP_OFFSET,
  GEOCACHING_NAME,
  GEOCACHING_START,
  hostOf,
  isGeocachingHost,
  isProjectGcHost,
  labsBannerText,
  pgcBannerText,
  pqBannerText,
  progressText,
  PROJECT_GC_START,
  quickAddTooltip,
  tabIcon,
  tabLabel,
  tabTooltip,
  type BrowserNotice,
  type BrowserProgress,
  type BrowserTab,
  type LabsStatus,
  type PgcStatus,
  type PqStatus,
} from "./browserRules";
import "./browser.css";

export interface BrowserPanelProps {
  overlayOpen: boolean;
  activeDbName: string | null;
  tabs: BrowserTab[];
  activeTabId: number | null;
  quickAddSuccess: string | null;
  progress: BrowserProgress | null;
  pgcImportStatus: PgcStatus | null;
  labsImportStatus: LabsStatus | null;
  pqImportStatus: PqStatus | null;
  notice: BrowserNotice | null;
  t: Dictionary;
  onNewTab: () => void;
  onSelectTab: (id: number) => void;
  onCloseTab: (id: number) => void;
  onQuickAdd: () => void;
  onCancelPgcImport: () => void;
  onCancelLabsImport: () => void;
  onCancelPqImport: () => void;
  onDismissNotice: () => void;
  onErrorNotice: (text: string) => void;
}

// The chrome's bottom edge in page pixels, raised to a whole pixel; 116 without chrome.
export function chromeOffset(el: HTMLElement | null): number {
  if (!el || !el.isConnected) return DEFAULT_TOP_OFFSET;
  return Math.ceil(el.getBoundingClientRect().bottom);
}

export function BrowserPanel(props: BrowserPanelProps) {
  const { overlayOpen, t, tabs, notice, pgcImportStatus, labsImportStatus, pqImportStatus, progress } = props;
  const chromeRef = useRef<HTMLDivElement | null>(null);
  const frame = useRef<number | null>(null);
  const overlayRef = useRef(overlayOpen);
  overlayRef.current = overlayOpen;
  const errorRef = useRef(props.onErrorNotice);
  errorRef.current = props.onErrorNotice;

  // A placement that failed is not asked for again until the geometry changes, and a lasting failure is
  // shown once: the notice it raises would otherwise ask for the same placement again, every frame.
  const failed = useRef<{ visible: boolean; topOffset: number } | null>(null);
  const shownFailure = useRef<string | null>(null);

  // One placement per animation frame: a new request replaces a pending one.
  const requestSync = useCallback(() => {
    if (frame.current !== null) cancelAnimationFrame(frame.current);
    frame.current = requestAnimationFrame(() => {
      frame.current = null;
      const visible = !overlayRef.current;
      const topOffset = chromeOffset(chromeRef.current);
      const last = failed.current;
      if (last && last.visible === visible && last.topOffset === topOffset) return;
      invoke("gc_browser_sync", { visible, topOffset }).then(
        () => {
          failed.current = null;
          shownFailure.current = null;
        },
        (err: unknown) => {
          failed.current = { visible, topOffset };
          const text = errorText(err);
          if (!visible || shownFailure.current === text) return;
          shownFailure.current = text;
          errorRef.current(text);
        },
      );
    });
  }, []);

  const pgcActive = pgcImportStatus?.active === true;
  const labsActive = labsImportStatus?.active === true;
  const noticeId = notice?.id ?? null;
  useLayoutEffect(() => {
    requestSync();
  }, [requestSync, overlayOpen, noticeId, pgcActive, labsActive]);

  useEffect(() => {
    const el = chromeRef.current;
    if (!el || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(() => requestSync());
    observer.observe(el, { box: "border-box" });
    return () => observer.disconnect();
  }, [requestSync]);

  // Leaving the tab hides the view, then lets views sized by the window measure themselves again.
  useEffect(
    () => () => {
      if (frame.current !== null) cancelAnimationFrame(frame.current);
      frame.current = null;
      invoke("gc_browser_sync", { visible: false, topOffset: DEFAULT_TOP_OFFSET })
        .catch(() => undefined)
        .then(() => requestAnimationFrame(() => window.dispatchEvent(new Event("resize"))));
    },
    [],
  );

  const active = activeTabOf(tabs, props.activeTabId);
  const host = hostOf(active?.url ?? GEOCACHING_START);
  const loading = active?.loading ?? false;
  const canQuickAdd = Boolean(active?.hasGpxDownload && props.activeDbName && !progress);
  const busy = progress !== null || pgcActive || labsActive || pqImportStatus?.active === true;
  const ignore = () => undefined;
  const openPreset = (site: string) =>
    invoke("gc_browser_open_preset", { site }).catch((err: unknown) => props.onErrorNotice(errorText(err)));
  const many = tabs.length > 1;
  const onTabMouseDown = (e: MouseEvent, id: number) => {
    if (e.button === 1) {
      e.preventDefault();
      if (many) props.onCloseTab(id);
    }
  };

  return (
    <div className="browser-panel" data-view="geocaching">
      <div className="browser-chrome" ref={chromeRef} data-testid="browser-chrome">
        <div className="browser-tabstrip" role="tablist">
          {tabs.length === 0 ? (
            <div className="browser-tab active" role="tab" aria-selected="true" data-placeholder="true">
              <Loader2 size={14} className="spin" aria-hidden />
              <span className="browser-tab-label">{GEOCACHING_NAME}</span>
            </div>
          ) : (
            tabs.map((tab) => {
              const isActive = tab.id === active?.id;
              const icon = tabIcon(tab);
              return (
                <div
                  key={tab.id}
                  className={`browser-tab${isActive ? " active" : ""}`}
                  role="tab"
                  aria-selected={isActive}
                  data-tab-id={tab.id}
                  title={tabTooltip(tab)}
                  onClick={() => props.onSelectTab(tab.id)}
                  onMouseDown={(e) => onTabMouseDown(e, tab.id)}
                  onAuxClick={(e) => e.preventDefault()}
                >
                  {icon === "spinner" ? (
                    <Loader2 size={14} className="spin" aria-hidden data-icon="spinner" />
                  ) : icon === "project-gc" ? (
                    <Compass size={14} aria-hidden data-icon="project-gc" />
                  ) : (
                    <Globe size={14} aria-hidden data-icon="geocaching" />
                  )}
                  <span className="browser-tab-label">{tabLabel(tab)}</span>
                  {many && (
                    <button
                      type="button"
                      className="browser-tab-close"
                      title={t.browserCloseTab}
                      aria-label={t.browserCloseTab}
                      onClick={(e) => {
                        e.stopPropagation();
                        props.onCloseTab(tab.id);
                      }}
                    >
                      <X size={12} aria-hidden />
                    </button>
                  )}
                </div>
              );
            })
          )}
          <button
            type="button"
            className="browser-new-tab"
            title={t.browserNewTab}
            aria-label={t.browserNewTab}
            onClick={props.onNewTab}
          >
            <Plus size={14} aria-hidden />
          </button>
        </div>
        <div className="browser-toolbar">
          <button
            type="button"
            title={t.browserBack}
            aria-label={t.browserBack}
            onClick={() => void invoke("gc_browser_go_back").catch(ignore)}
          >
            <ArrowLeft size={16} aria-hidden />
          </button>
          <button
            type="button"
            title={t.browserForward}
            aria-label={t.browserForward}
            onClick={() => void invoke("gc_browser_go_forward").catch(ignore)}
          >
            <ArrowRight size={16} aria-hidden />
          </button>
          <button
            type="button"
            title={t.browserReload}
            aria-label={t.browserReload}
            onClick={() => void invoke("gc_browser_reload").catch(ignore)}
          >
            <RotateCw size={16} aria-hidden className={loading ? "spin" : undefined} />
          </button>
          <button
            type="button"
            className={`browser-site${isGeocachingHost(host) ? " active" : ""}`}
            data-site="geocaching"
            title={GEOCACHING_START}
            onClick={() => void openPreset("geocaching")}
          >
            {GEOCACHING_NAME}
          </button>
          <button
            type="button"
            className={`browser-site${isProjectGcHost(host) ? " active" : ""}`}
            data-site="project-gc"
            title={PROJECT_GC_START}
            onClick={() => void openPreset("project-gc")}
          >
            Project-GC
          </button>
          <span title={quickAddTooltip(t, active, props.activeDbName)} className="browser-quick-add-wrap">
            <button
              type="button"
              className="browser-quick-add primary"
              disabled={!canQuickAdd}
              onClick={props.onQuickAdd}
            >
              <Plus size={14} aria-hidden />
              {t.browserQuickAddBtn}
            </button>
          </span>
          <div className="browser-toolbar-space">
            {progress ? (
              <span className="browser-pill status" data-pill="progress">
                <Loader2 size={14} className="spin" aria-hidden />
                {progressText(t, progress)}
              </span>
            ) : props.quickAddSuccess ? (
              <span className="browser-pill success" data-pill="success">
                {props.quickAddSuccess}
              </span>
            ) : null}
          </div>
          {props.activeDbName ? (
            <span className="browser-badge" title={t.browserGpxOnlyTooltip(props.activeDbName)}>
              {t.browserGpxOnlyBadge}
            </span>
          ) : (
            <span className="browser-badge warning" title={t.browserNoDbTooltip}>
              {t.browserNoDbBadge}
            </span>
          )}
          {busy && (
            <div className="browser-progress-line" aria-hidden>
              <div className="browser-progress-bar" />
            </div>
          )}
        </div>
        {pqImportStatus?.active && (
          <Banner
            waiting={pqImportStatus.stage === "waiting_login"}
            job="pq"
            text={pqBannerText(t, pqImportStatus)}
            cancel={t.cancel}
            onCancel={props.onCancelPqImport}
          />
        )}
        {labsImportStatus?.active && (
          <Banner
            waiting={labsImportStatus.stage === "waiting_login"}
            job="labs"
            text={labsBannerText(t, labsImportStatus)}
            cancel={t.cancel}
            onCancel={props.onCancelLabsImport}
          />
        )}
        {pgcImportStatus?.active && (
          <Banner
            waiting={pgcImportStatus.stage === "waiting_login"}
            job="pgc"
            text={pgcBannerText(t, pgcImportStatus)}
            cancel={t.cancel}
            onCancel={props.onCancelPgcImport}
          />
        )}
        {notice && (
          <div className={`browser-notice ${notice.kind}`} role="status" data-notice={notice.kind}>
            <AlertTriangle size={14} aria-hidden />
            <span className="browser-notice-text">{notice.text}</span>
            <button type="button" title={t.close} aria-label={t.close} onClick={props.onDismissNotice}>
              <X size={14} aria-hidden />
            </button>
          </div>
        )}
      </div>
      <div className="browser-view-area" data-placeholder={overlayOpen ? "paused" : "loading"}>
        <p className="muted">{overlayOpen ? t.browserPausedOverlay : t.browserLoadingText}</p>
      </div>
    </div>
  );
}

function Banner(props: { waiting: boolean; job: string; text: string; cancel: string; onCancel: () => void }) {
  return (
    <div className={`browser-banner ${props.waiting ? "warning" : "info"}`} data-banner={props.job}>
      {props.waiting ? <AlertTriangle size={14} aria-hidden /> : <Loader2 size={14} className="spin" aria-hidden />}
      <span className="browser-banner-text">{props.text}</span>
      <button type="button" onClick={props.onCancel}>
        {props.cancel}
      </button>
    </div>
  );
}
