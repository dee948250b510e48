// The three tabs of the mystery tools: the coordinate converter, projection and distance, and the text
// helpers.
import { useState } from "react";
import { errorText, invoke } from "../../lib/bridge";
import {
  decodeRot13Hint,
  formatBearing,
  formatDistance,
  haversineKm,
  initialBearingDeg,
  parseAnyCoordinates,
  projectCoordinates,
  reciprocalBearing,
} from "../../lib/geo";
import type { ToastKind } from "../../lib/toast";
import type { CacheRecord } from "../../lib/types";
import type { TabParts } from "./mysteryParts";
import { atbash, caesarShift, isMorseText, letterValueSums, morseDecode, morseEncode, reverseText } from "./textTools";
import { projectedWaypointCode, readDecimal } from "./waypointCode";

export function ConverterTab({ s, set, t, formatCards, quick }: TabParts) {
  const converted = parseAnyCoordinates(s.input);
  return (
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
  );
}

export function ProjectionTab(
  p: TabParts & {
    selectedCache: CacheRecord | null;
    hasActiveDb: boolean;
    onWaypointsChanged: () => void;
    onToast: (kind: ToastKind, text: string) => void;
  },
) {
  const { s, set, t, lang, formatCards, quick, card: Card } = p;
  const [saving, setSaving] = useState(false);
  const projStart = parseAnyCoordinates(s.projStart);
  const distance = readDecimal(s.distance);
  const bearing = readDecimal(s.bearing);
  const projected =
    projStart && Number.isFinite(distance) && distance >= 0 && Number.isFinite(bearing)
      ? projectCoordinates(projStart.lat, projStart.lon, s.unit === "km" ? distance * 1000 : distance, bearing)
      : null;
  const a = parseAnyCoordinates(s.pointA);
  const b = parseAnyCoordinates(s.pointB);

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

  return (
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
        <select data-proj="unit" value={s.unit} onChange={(e) => set({ unit: e.target.value === "km" ? "km" : "m" })}>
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
  );
}

export function CiphersTab({ s, set, t, card: Card }: TabParts) {
  const sums = letterValueSums(s.text, s.mode);
  const morse = isMorseText(s.text);
  return (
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
  );
}
