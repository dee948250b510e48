// Coordinate converter, projection and distance, and text helpers for puzzle caches.
import { useEffect, useRef, useState, type ReactNode } from "react";
import { Calculator, Check, Copy } from "lucide-react";
import { errorText, invoke } from "../../lib/bridge";
import {
  decodeRot13Hint,
  formatBearing,
  formatCoordsDdm,
  formatCoordsDecimal,
  formatCoordsDms,
  formatDistance,
  formatUtm,
  haversineKm,
  initialBearingDeg,
  parseAnyCoordinates,
  projectCoordinates,
  reciprocalBearing,
  type LatLon,
} from "../../lib/geo";
import type { Dictionary } from "../../lib/i18n";
import { Modal } from "../../lib/Modal";
import type { ToastKind } from "../../lib/toast";
import type { CacheRecord, Language } from "../../lib/types";
import {
  atbash,
  caesarShift,
  isMorseText,
  letterValueSums,
  morseDecode,
  morseEncode,
  reverseText,
  type UmlautMode,
} from "./textTools";
import { projectedWaypointCode, readDecimal } from "./waypointCode";

type Tab = "converter" | "projection" | "ciphers";

export interface MysteryToolsDialogProps {
  open: boolean;
  selectedCache: CacheRecord | null;
  homeCoords: LatLon | null;
  hasActiveDb: boolean;
  lang: Language;
  t: Dictionary;
  onWaypointsChanged: () => void;
  onToast: (kind: ToastKind, text: string) => void;
  onClose: () => void;
}

interface MysteryState {
  tab: Tab;
  input: string;
  projStart: string;
  distance: string;
  unit: "m" | "km";
  bearing: string;
  pointA: string;
  pointB: string;
  text: string;
  mode: UmlautMode;
  shift: number;
  showAll: boolean;
}

const INITIAL: MysteryState = {
  tab: "converter",
  input: "",
  projStart: "",
  distance: "150",
  unit: "m",
  bearing: "90",
  pointA: "",
  pointB: "",
  text: "",
  mode: "standard",
  shift: 3,
  showAll: false,
};

const finitePoint = (c: { lat: number; lon: number } | null | undefined): LatLon | null =>
  c && Number.isFinite(c.lat) && Number.isFinite(c.lon) ? { lat: c.lat, lon: c.lon } : null;

// The state lives while the page runs; the card is drawn only while open.
export function MysteryToolsDialog(p: MysteryToolsDialogProps) {
  const [state, setState] = useState<MysteryState>(INITIAL);
  useEffect(() => {
    if (!p.open) return;
    const source = finitePoint(p.selectedCache) ?? p.homeCoords;
    if (!source) return;
    const ddm = formatCoordsDdm(source.lat, source.lon);
    setState((s) => ({
      ...s,
      input: s.input === "" ? ddm : s.input,
      projStart: s.projStart === "" ? ddm : s.projStart,
      pointA: s.pointA === "" ? ddm : s.pointA,
    }));
    // on opening only
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [p.open]);
  if (!p.open) return null;
  return <MysteryCard {...p} state={state} setState={setState} />;
}

function ResultCard(c: {
  id: string;
  label: string;
  value: string;
  extra?: ReactNode;
  copied: boolean;
  copyLabel: string;
  onCopy: () => void;
}) {
  return (
    <div className="mystery-card" data-card={c.id}>
      <div className="mystery-card-head">
        <span>{c.label}</span>
        <button
          type="button"
          className="icon-btn"
          data-copy={c.id}
          aria-label={c.copyLabel}
          title={c.copyLabel}
          onClick={c.onCopy}
        >
          {c.copied ? <Check size={14} aria-hidden /> : <Copy size={14} aria-hidden />}
        </button>
      </div>
      {c.extra}
      <div className="mystery-card-value" data-value>
        {c.value}
      </div>
    </div>
  );
}

function useCopy() {
  const [copiedKey, setCopiedKey] = useState<string | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  const copy = (key: string, value: string) => {
    navigator.clipboard
      ?.writeText(value)
      .then(() => {
        setCopiedKey(key);
        clearTimeout(timer.current);
        timer.current = setTimeout(() => setCopiedKey(null), 1500);
      })
      .catch(() => {});
  };
  return { copiedKey, copy };
}

function MysteryCard({
  state: s,
  setState,
  ...p
}: MysteryToolsDialogProps & { state: MysteryState; setState: (f: (s: MysteryState) => MysteryState) => void }) {
  const { t, lang } = p;
  const set = (patch: Partial<MysteryState>) => setState((x) => ({ ...x, ...patch }));
  const { copiedKey, copy } = useCopy();
  const [saving, setSaving] = useState(false);

  const Card = (c: { id: string; label: string; value: string; extra?: ReactNode }) => (
    <ResultCard key={c.id} {...c} copied={copiedKey === c.id} copyLabel={t.copy} onCopy={() => copy(c.id, c.value)} />
  );
  const formatCards = (prefix: string, point: LatLon) => (
    <div className="mystery-cards">
      {Card({ id: `${prefix}-ddm`, label: t.mysteryFormatDdm, value: formatCoordsDdm(point.lat, point.lon) })}
      {Card({ id: `${prefix}-dd`, label: t.mysteryFormatDd, value: formatCoordsDecimal(point.lat, point.lon) })}
      {Card({ id: `${prefix}-dms`, label: t.mysteryFormatDms, value: formatCoordsDms(point.lat, point.lon) })}
      {Card({ id: `${prefix}-utm`, label: t.mysteryFormatUtm, value: formatUtm(point.lat, point.lon) })}
    </div>
  );
  const cachePoint = finitePoint(p.selectedCache);
  const quick = (field: "input" | "projStart") => (
    <div className="mystery-row">
      {p.selectedCache && cachePoint && (
        <button
          type="button"
          className="btn btn-secondary btn-sm"
          data-quick="cache"
          onClick={() => set({ [field]: formatCoordsDdm(cachePoint.lat, cachePoint.lon) })}
        >
          {t.mysteryUseSelectedCache(p.selectedCache.gcCode)}
        </button>
      )}
      {p.homeCoords && (
        <button
          type="button"
          className="btn btn-secondary btn-sm"
          data-quick="home"
          onClick={() => set({ [field]: formatCoordsDdm(p.homeCoords!.lat, p.homeCoords!.lon) })}
        >
          {t.mysteryUseHome}
        </button>
      )}
    </div>
  );

  const converted = parseAnyCoordinates(s.input);
  const projStart = parseAnyCoordinates(s.projStart);
  const distance = readDecimal(s.distance);
  const bearing = readDecimal(s.bearing);
  const projected =
    projStart && Number.isFinite(distance) && distance >= 0 && Number.isFinite(bearing)
      ? projectCoordinates(projStart.lat, projStart.lon, s.unit === "km" ? distance * 1000 : distance, bearing)
      : null;
  const a = parseAnyCoordinates(s.pointA);
  const b = parseAnyCoordinates(s.pointB);
  const sums = letterValueSums(s.text, s.mode);
  const morse = isMorseText(s.text);

  const saveWaypoint = async () => {
    const cache = p.selectedCache;
    if (!projected || !cache || saving) return;
    setSaving(true);
    try {
      const existing = await invoke("get_waypoints", { parentGcCode: cache.gcCode });
      const code = projectedWaypointCode(
        cache.gcCode,
        Date.now(),
        existing.map((w) => w.code),
      );
      if (!code) {
        p.onToast("error", t.mysteryNoFreeWpCode);
        return;
      }
      const stored = await invoke("save_waypoint", {
        data: {
          originalCode: null,
          code: code.code,
          parentGcCode: cache.gcCode,
          prefix: code.prefix,
          name: `${t.mysteryProjWpNameDefault} (${s.distance} ${s.unit} / ${s.bearing}°)`,
          waypointType: "Reference Point",
          lat: projected.lat,
          lon: projected.lon,
          comment: `${s.projStart.trim()} → ${s.distance} ${s.unit} @ ${s.bearing}°`,
          url: null,
        },
      });
      p.onWaypointsChanged();
      p.onToast("success", t.toastWpSaved(stored.code));
    } catch (err) {
      p.onToast("error", errorText(err));
    } finally {
      setSaving(false);
    }
  };

  const tabs: [Tab, string][] = [
    ["converter", t.mysteryTabConverter],
    ["projection", t.mysteryTabProjection],
    ["ciphers", t.mysteryTabCiphers],
  ];

  return (
    <Modal
      className="mystery-dialog"
      titleId="mystery-title"
      onClose={p.onClose}
      title={t.mysteryTitle}
      icon={<Calculator size={16} aria-hidden />}
      closeLabel={t.close}
    >
      <nav className="mystery-tabs" role="tablist">
        {tabs.map(([id, label]) => (
          <button
            key={id}
            type="button"
            role="tab"
            aria-selected={s.tab === id}
            className={`mystery-tab${s.tab === id ? " active" : ""}`}
            data-tab={id}
            onClick={() => set({ tab: id })}
          >
            {label}
          </button>
        ))}
      </nav>
      <div className="modal-body" data-mystery-tab={s.tab}>
        {s.tab === "converter" && (
          <>
            <label htmlFor="mystery-input">{t.mysteryInputCoordsLabel}</label>
            <input
              id="mystery-input"
              type="text"
              className="mono"
              spellCheck={false}
              placeholder={t.mysteryInputCoordsPlaceholder}
              value={s.input}
              onChange={(e) => set({ input: e.target.value })}
            />
            {quick("input")}
            {converted
              ? formatCards("conv", converted)
              : s.input.trim() !== "" && (
                  <div className="muted" data-mystery="invalid">
                    {t.mysteryCoordsInvalidHint}
                  </div>
                )}
          </>
        )}
        {s.tab === "projection" && (
          <>
            <h3>{t.mysteryProjSection}</h3>
            <label htmlFor="mystery-proj-start">{t.mysteryProjStartLabel}</label>
            <input
              id="mystery-proj-start"
              type="text"
              className="mono"
              spellCheck={false}
              value={s.projStart}
              onChange={(e) => set({ projStart: e.target.value })}
            />
            {quick("projStart")}
            <div className="mystery-row">
              <input
                type="text"
                inputMode="decimal"
                data-proj="distance"
                value={s.distance}
                onChange={(e) => set({ distance: e.target.value })}
              />
              <select
                data-proj="unit"
                value={s.unit}
                onChange={(e) => set({ unit: e.target.value === "km" ? "km" : "m" })}
              >
                <option value="m">m</option>
                <option value="km">km</option>
              </select>
              <input
                type="text"
                inputMode="decimal"
                data-proj="bearing"
                value={s.bearing}
                onChange={(e) => set({ bearing: e.target.value })}
              />
              <span>°</span>
            </div>
            {projected && (
              <>
                <div className="muted">{t.mysteryProjResultLabel}</div>
                {formatCards("proj", projected)}
                {p.selectedCache && p.hasActiveDb && (
                  <button
                    type="button"
                    className="btn btn-primary"
                    data-action="save-projected-wp"
                    disabled={saving}
                    onClick={() => void saveWaypoint()}
                  >
                    {t.mysteryProjSaveWpBtn(p.selectedCache.gcCode)}
                  </button>
                )}
              </>
            )}
            <h3>{t.mysteryDistSection}</h3>
            <div className="mystery-row">
              <label>
                {t.mysteryDistPointA}
                <input
                  type="text"
                  className="mono"
                  data-dist="a"
                  placeholder="N 50° 06.654 E 008° 40.926"
                  value={s.pointA}
                  onChange={(e) => set({ pointA: e.target.value })}
                />
              </label>
              <label>
                {t.mysteryDistPointB}
                <input
                  type="text"
                  className="mono"
                  data-dist="b"
                  placeholder="N 50° 07.120 E 008° 42.300"
                  value={s.pointB}
                  onChange={(e) => set({ pointB: e.target.value })}
                />
              </label>
            </div>
            {a && b && (
              <div className="mystery-cards" data-mystery="distance">
                {Card({
                  id: "dist",
                  label: t.detailDistance,
                  value: formatDistance(haversineKm(a.lat, a.lon, b.lat, b.lon), lang),
                })}
                {Card({
                  id: "fwd",
                  label: t.mysteryDistForward,
                  value: formatBearing(initialBearingDeg(a.lat, a.lon, b.lat, b.lon), lang),
                })}
                {Card({
                  id: "back",
                  label: t.mysteryDistBack,
                  value: formatBearing(reciprocalBearing(initialBearingDeg(a.lat, a.lon, b.lat, b.lon)), lang),
                })}
              </div>
            )}
          </>
        )}
        {s.tab === "ciphers" && (
          <>
            <label htmlFor="mystery-text">{t.mysteryTextLabel}</label>
            <textarea
              id="mystery-text"
              rows={2}
              placeholder={t.mysteryTextPlaceholder}
              value={s.text}
              onChange={(e) => set({ text: e.target.value })}
            />
            <div className="segmented" role="group" data-setting="umlaut">
              <button
                type="button"
                className={`segmented-btn${s.mode === "standard" ? " active" : ""}`}
                onClick={() => set({ mode: "standard" })}
              >
                {t.mysteryUmlautStandard}
              </button>
              <button
                type="button"
                className={`segmented-btn${s.mode === "expand" ? " active" : ""}`}
                onClick={() => set({ mode: "expand" })}
              >
                {t.mysteryUmlautExpand}
              </button>
            </div>
            <div className="mystery-stats" data-mystery="sums">
              <div data-sum="bww">
                {t.mysteryBwwLabel}: <b>{sums.bww}</b>
              </div>
              <div data-sum="cross">
                {t.mysteryCrossSumLabel}: <b>{sums.crossSum}</b>
              </div>
              <div data-sum="iter">
                {t.mysteryIterCrossSumLabel}: <b>{sums.iterCrossSum}</b>
              </div>
              <div data-sum="reverse">
                {t.mysteryRevBwwLabel}: <b>{sums.reverseBww}</b>
              </div>
              <div data-sum="digits">
                {t.mysteryDigitSumLabel}: <b>{sums.digitSum}</b>
              </div>
              <div data-sum="stats">
                {t.mysteryStatsLabel}: <b>{`${sums.letterCount} / ${sums.charCount} / ${sums.wordCount}`}</b>
              </div>
            </div>
            {s.text.trim() !== "" && (
              <div className="mystery-cards">
                {morse && Card({ id: "morse-decode", label: t.mysteryMorseDecodeLabel, value: morseDecode(s.text) })}
                {Card({ id: "rot13", label: t.mysteryRot13Label, value: decodeRot13Hint(s.text) })}
                {Card({
                  id: "caesar",
                  label: `${t.mysteryCaesarLabel} (+${s.shift})`,
                  value: caesarShift(s.text, s.shift),
                  extra: (
                    <>
                      <input
                        type="range"
                        min={1}
                        max={25}
                        value={s.shift}
                        data-caesar="shift"
                        onChange={(e) => set({ shift: Number(e.target.value) })}
                      />
                      <button
                        type="button"
                        className="link-btn"
                        data-caesar="all"
                        onClick={() => set({ showAll: !s.showAll })}
                      >
                        {t.mysteryCaesarAllToggle}
                      </button>
                      {s.showAll && (
                        <ol className="mono" data-caesar="list">
                          {Array.from({ length: 25 }, (_, i) => (
                            <li key={i}>
                              +{i + 1}: {caesarShift(s.text, i + 1)}
                            </li>
                          ))}
                        </ol>
                      )}
                    </>
                  ),
                })}
                {Card({ id: "atbash", label: t.mysteryAtbashLabel, value: atbash(s.text) })}
                {Card({ id: "mirror", label: t.mysteryMirrorLabel, value: reverseText(s.text) })}
                {!morse && Card({ id: "morse-encode", label: t.mysteryMorseEncodeLabel, value: morseEncode(s.text) })}
              </div>
            )}
          </>
        )}
      </div>
      <footer className="modal-footer">
        <button type="button" className="btn btn-secondary" onClick={p.onClose}>
          {t.close}
        </button>
      </footer>
    </Modal>
  );
}
