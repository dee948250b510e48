// The tour planner: the shell's tour as ordered stops with legs, totals, a map, exports and copying (the
// drag of a stop and the exports are in useTourParts.ts).
import { useEffect, useMemo, useRef, useState } from "react";
import { ArrowDown, ArrowUp, Copy, FileCode, GripVertical, Route, Trash2 } from "lucide-react";
import { cacheTypeBadge } from "../../lib/cacheTypes";
import { compassPoint, formatDistance, formatRating, type LatLon } from "../../lib/geo";
import type { Dictionary } from "../../lib/i18n";
import { Checkbox } from "../../lib/ChoiceFields";
import { Modal } from "../../lib/Modal";
import type { ToastKind } from "../../lib/toast";
import type { CacheRecord, Language } from "../../lib/types";
import { optimizeTourRoute, summarizeTour } from "./route";
import { TourMap } from "./TourMap";
import { defaultTourName, formatDuration, moveCode, swapCodes, tourAddMatches } from "./tourText";
import { useStopDrag, useTourExports } from "./useTourParts";

export interface TourPlannerDialogProps {
  open: boolean;
  dbName: string | null;
  allCaches: CacheRecord[];
  filteredCaches: CacheRecord[];
  selectedGcCodes: string[];
  tourCodes: string[];
  homeCoords: LatLon | null;
  lang: Language;
  t: Dictionary;
  onChangeTourCodes: (codes: string[]) => void;
  onToast: (kind: ToastKind, text: string) => void;
  onClose: () => void;
}

// The dialog keeps its options and the tour name while it is closed.
export function TourPlannerDialog(p: TourPlannerDialogProps) {
  const [name, setName] = useState("");
  const [fromHome, setFromHome] = useState(true);
  const [roundTrip, setRoundTrip] = useState(false);
  const [keepFirst, setKeepFirst] = useState(false);
  useEffect(() => {
    if (!p.open) return;
    setName((n) => (n.trim() === "" ? defaultTourName(p.dbName) : n));
    if (!p.homeCoords) setFromHome(false);
    // on opening only
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [p.open]);
  if (!p.open) return null;
  return (
    <TourCard
      {...p}
      name={name}
      onName={setName}
      fromHome={fromHome}
      onFromHome={setFromHome}
      roundTrip={roundTrip}
      onRoundTrip={setRoundTrip}
      keepFirst={keepFirst}
      onKeepFirst={setKeepFirst}
    />
  );
}

interface CardProps extends TourPlannerDialogProps {
  name: string;
  onName: (s: string) => void;
  fromHome: boolean;
  onFromHome: (b: boolean) => void;
  roundTrip: boolean;
  onRoundTrip: (b: boolean) => void;
  keepFirst: boolean;
  onKeepFirst: (b: boolean) => void;
}

function TourCard(p: CardProps) {
  const { t, lang } = p;
  const [highlighted, setHighlighted] = useState<string | null>(null);
  const [query, setQuery] = useState("");
  const [listOpen, setListOpen] = useState(false);
  const [saved, setSaved] = useState(0);
  const [drag, setDrag] = useState<{ code: string; target: string } | null>(null);
  const [panTo, setPanTo] = useState<{ code: string; n: number } | null>(null);
  const rows = useRef(new Map<string, HTMLDivElement>());
  const addBox = useRef<HTMLDivElement>(null);

  const byCode = useMemo(() => new Map(p.allCaches.map((c) => [c.gcCode, c])), [p.allCaches]);
  const stops = useMemo(
    () => p.tourCodes.map((code) => byCode.get(code)).filter((c): c is CacheRecord => c !== undefined),
    [p.tourCodes, byCode],
  );
  const start = p.homeCoords && p.fromHome ? p.homeCoords : null;
  const summary = useMemo(() => summarizeTour(stops, start, p.roundTrip), [stops, start, p.roundTrip]);
  const stopCodes = stops.map((s) => s.gcCode);
  const matches = useMemo(() => tourAddMatches(p.allCaches, p.tourCodes, query), [p.allCaches, p.tourCodes, query]);

  const change = (codes: string[]) => {
    setSaved(0);
    p.onChangeTourCodes(codes);
  };

  useEffect(() => {
    if (!listOpen) return;
    const onDown = (e: MouseEvent) => {
      if (addBox.current && !addBox.current.contains(e.target as Node)) setListOpen(false);
    };
    document.addEventListener("mousedown", onDown);
    return () => document.removeEventListener("mousedown", onDown);
  }, [listOpen]);

  useStopDrag(drag, setDrag, stopCodes, rows, (code, target) => change(moveCode(p.tourCodes, code, target)));
  const { exporting, exportAs, copied, copyCodes } = useTourExports(p, stopCodes);

  const highlight = (code: string, pan: boolean) => {
    setHighlighted(code);
    if (pan) setPanTo((x) => ({ code, n: (x?.n ?? 0) + 1 }));
    else rows.current.get(code)?.scrollIntoView?.({ block: "nearest" });
  };

  const optimize = () => {
    const r = optimizeTourRoute(stops, start, p.roundTrip, p.keepFirst);
    p.onChangeTourCodes(r.order.map((c) => c.gcCode));
    setSaved(r.kmSaved);
    if (r.kmSaved > 0.01) p.onToast("success", t.tourOptimizedSavedToast(formatDistance(r.kmSaved, lang)));
    else p.onToast("info", t.tourOptimizedAlreadyBestToast);
  };

  const filteredCount = Math.min(200, p.filteredCaches.length);
  const legText = (km: number | null, bearing: number | null, cumulative: number) =>
    km === null || bearing === null
      ? null
      : `+${formatDistance(km, lang)} ${compassPoint(bearing, lang)} · Σ ${formatDistance(cumulative, lang)}`;

  return (
    <Modal
      className="tour-dialog"
      titleId="tour-title"
      onClose={p.onClose}
      title={t.tourModalTitle}
      icon={<Route size={16} aria-hidden />}
      headerExtra={
        <>
          {stops.length > 0 && (
            <span className="muted" data-tour="header-count">
              {t.tourStopsCount(stops.length)} · {formatDistance(summary.totalKm, lang)}
            </span>
          )}
        </>
      }
      closeLabel={t.close}
    >
      <div className="modal-body tour-body">
        <div className="tour-side">
          <label className="tour-name">
            <span>{t.tourNameLabel}</span>
            <input
              type="text"
              data-tour="name"
              value={p.name}
              placeholder={t.tourNamePlaceholder}
              onChange={(e) => p.onName(e.target.value)}
            />
          </label>
          <div className="tour-toolbar">
            {p.selectedGcCodes.length > 0 && (
              <button
                type="button"
                className="btn btn-secondary btn-sm"
                data-action="tour-load-selected"
                title={t.tourLoadSelectedTitle}
                onClick={() => change([...new Set(p.selectedGcCodes)])}
              >
                {t.tourLoadSelected(p.selectedGcCodes.length)}
              </button>
            )}
            <button
              type="button"
              className="btn btn-secondary btn-sm"
              data-action="tour-load-filtered"
              title={t.tourLoadFilteredTitle}
              disabled={p.filteredCaches.length === 0}
              onClick={() => change(p.filteredCaches.slice(0, 200).map((c) => c.gcCode))}
            >
              {t.tourLoadFiltered(filteredCount)}
            </button>
            <button
              type="button"
              className="btn btn-secondary btn-sm"
              data-action="tour-clear"
              title={t.tourClearTitle}
              disabled={p.tourCodes.length === 0}
              onClick={() => {
                change([]);
                setHighlighted(null);
              }}
            >
              {t.tourClearBtn}
            </button>
            <button
              type="button"
              className="btn btn-secondary btn-sm"
              data-action="tour-reverse"
              title={t.tourReverseTitle}
              disabled={stops.length < 2}
              onClick={() => change([...p.tourCodes].reverse())}
            >
              {t.tourReverseBtn}
            </button>
            <button
              type="button"
              className="btn btn-primary btn-sm"
              data-action="tour-optimize"
              title={t.tourOptimizeTitle}
              disabled={stops.length < 3}
              onClick={optimize}
            >
              {t.tourOptimizeBtn}
            </button>
          </div>
          <div className="tour-options">
            {p.homeCoords && (
              <Checkbox
                data-option="from-home"
                label={t.tourStartFromHome}
                checked={p.fromHome}
                onCheckedChange={p.onFromHome}
              />
            )}
            <Checkbox
              data-option="round-trip"
              label={t.tourRoundTrip}
              checked={p.roundTrip}
              onCheckedChange={p.onRoundTrip}
            />
            <Checkbox
              data-option="keep-first"
              label={t.tourKeepFirstFixed}
              checked={p.keepFirst}
              onCheckedChange={p.onKeepFirst}
            />
          </div>
          <div className="tour-add" ref={addBox}>
            <input
              type="text"
              data-tour="add"
              placeholder={t.tourAddCachePlaceholder}
              value={query}
              onChange={(e) => {
                setQuery(e.target.value);
                setListOpen(true);
              }}
              onFocus={() => setListOpen(true)}
            />
            {listOpen && query.trim() !== "" && (
              <div className="tour-add-list" data-tour="add-list">
                {matches.length === 0 ? (
                  <div className="muted tour-add-item">{t.tourAddNoMatches}</div>
                ) : (
                  matches.map((c) => (
                    <button
                      key={c.gcCode}
                      type="button"
                      className="tour-add-item"
                      data-add={c.gcCode}
                      onClick={() => {
                        change([...p.tourCodes, c.gcCode]);
                        setQuery("");
                        setListOpen(false);
                        setHighlighted(c.gcCode);
                      }}
                    >
                      <span className={`badge ${cacheTypeBadge(c.cacheType).className}`}>
                        {cacheTypeBadge(c.cacheType).label}
                      </span>
                      <span className="mono">{c.gcCode}</span>
                      <span>{c.name}</span>
                    </button>
                  ))
                )}
              </div>
            )}
          </div>
          <div className="tour-list" data-tour="list">
            {start && (
              <div className="tour-row muted" data-tour="home-row">
                {t.tourStartHomeRow}
              </div>
            )}
            {stops.length === 0 && <div className="muted tour-row">{t.tourEmptyHint}</div>}
            {summary.stops.map((leg, i) => {
              const c = leg.stop;
              const badge = cacheTypeBadge(c.cacheType);
              const legLine = legText(leg.legKm, leg.bearingDeg, leg.cumulativeKm);
              const rowClass = `tour-row${highlighted === c.gcCode ? " highlighted" : ""}${drag?.code === c.gcCode ? " dragging" : ""}${drag && drag.target === c.gcCode && drag.code !== c.gcCode ? " drop-target" : ""}`;
              return (
                <div
                  key={c.gcCode}
                  className={rowClass}
                  data-stop={c.gcCode}
                  ref={(el) => {
                    if (el) rows.current.set(c.gcCode, el);
                    else rows.current.delete(c.gcCode);
                  }}
                  onClick={() => highlight(c.gcCode, true)}
                >
                  <span
                    className="tour-handle"
                    data-action="tour-drag"
                    title={t.tourDragHandleTitle}
                    onPointerDown={(e) => {
                      e.preventDefault();
                      setDrag({ code: c.gcCode, target: c.gcCode });
                    }}
                  >
                    <GripVertical size={14} aria-hidden />
                  </span>
                  <span className={`badge tour-num ${badge.className}`}>{i + 1}</span>
                  <div className="tour-row-main">
                    <div className="tour-row-name">
                      <span className="mono">{c.gcCode}</span> {c.name}
                    </div>
                    <div className="tour-row-meta">
                      D {formatRating(c.difficulty)} / T {formatRating(c.terrain)}
                      {legLine && <span data-leg> {legLine}</span>}
                    </div>
                  </div>
                  <button
                    type="button"
                    className="icon-btn"
                    data-action="tour-up"
                    title={t.tourMoveUp}
                    aria-label={t.tourMoveUp}
                    disabled={i === 0}
                    onClick={(e) => {
                      e.stopPropagation();
                      change(swapCodes(p.tourCodes, c.gcCode, stops[i - 1]!.gcCode));
                    }}
                  >
                    <ArrowUp size={14} aria-hidden />
                  </button>
                  <button
                    type="button"
                    className="icon-btn"
                    data-action="tour-down"
                    title={t.tourMoveDown}
                    aria-label={t.tourMoveDown}
                    disabled={i === stops.length - 1}
                    onClick={(e) => {
                      e.stopPropagation();
                      change(swapCodes(p.tourCodes, c.gcCode, stops[i + 1]!.gcCode));
                    }}
                  >
                    <ArrowDown size={14} aria-hidden />
                  </button>
                  <button
                    type="button"
                    className="icon-btn"
                    data-action="tour-remove"
                    title={t.tourRemoveStop}
                    aria-label={t.tourRemoveStop}
                    onClick={(e) => {
                      e.stopPropagation();
                      change(p.tourCodes.filter((x) => x !== c.gcCode));
                      setHighlighted((h) => (h === c.gcCode ? null : h));
                    }}
                  >
                    <Trash2 size={14} aria-hidden />
                  </button>
                </div>
              );
            })}
            {summary.returnLeg && (
              <div className="tour-row muted" data-tour="return-row">
                {t.tourReturnLegLabel}: +{formatDistance(summary.returnLeg.km, lang)}{" "}
                {compassPoint(summary.returnLeg.bearingDeg, lang)} · Σ {formatDistance(summary.totalKm, lang)}
              </div>
            )}
          </div>
          <div className="tour-summary" data-tour="summary">
            <span>
              {t.tourSummaryStops}: <b>{stops.length}</b>
            </span>
            <span>
              {t.tourSummaryDistance}: <b>{formatDistance(summary.totalKm, lang)}</b>
            </span>
            <span>
              {t.tourSummaryWalkTime}: <b>~{formatDuration(summary.walkMinutes, lang)}</b>
            </span>
            {saved > 0.01 && (
              <span data-tour="saved">
                {t.tourSummarySaved}: <b>−{formatDistance(saved, lang)}</b>
              </span>
            )}
          </div>
          <div className="tour-toolbar">
            <button
              type="button"
              className="btn btn-secondary"
              data-action="tour-export-html"
              disabled={stops.length === 0 || exporting}
              onClick={() => void exportAs("html")}
            >
              <FileCode size={14} aria-hidden />
              {t.tourExportHtmlBtn}
            </button>
            <button
              type="button"
              className="btn btn-secondary"
              data-action="tour-export-gpx"
              disabled={stops.length === 0 || exporting}
              onClick={() => void exportAs("gpx")}
            >
              <Route size={14} aria-hidden />
              {t.tourExportGpxBtn}
            </button>
            <button
              type="button"
              className="btn btn-secondary"
              data-action="tour-copy"
              disabled={stops.length === 0}
              onClick={copyCodes}
            >
              <Copy size={14} aria-hidden />
              {copied ? t.statsCopiedShort : t.tourCopyCodesBtn}
            </button>
          </div>
        </div>
        <TourMap
          legs={summary.stops}
          start={start}
          roundTrip={p.roundTrip}
          highlighted={highlighted}
          fitToken={`${stopCodes.join(",")}|${start ? 1 : 0}`}
          lang={lang}
          homeTooltip={t.mapHomeTooltip}
          fitTitle={t.tourFitMapTitle}
          onMarkerClick={(code) => highlight(code, false)}
          panTo={panTo}
        />
      </div>
      <footer className="modal-footer">
        <button type="button" className="btn btn-secondary" onClick={p.onClose}>
          {t.close}
        </button>
      </footer>
    </Modal>
  );
}
