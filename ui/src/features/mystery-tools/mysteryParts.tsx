// The mystery tools' state, kept while the page runs, and the parts its tabs share: a result card with
// its copy button, the four formats of a point, and the quick buttons that fill a coordinate field.
import { useEffect, useRef, useState, type ReactNode } from "react";
import { Check, Copy } from "lucide-react";
import { formatCoordsDdm, formatCoordsDecimal, formatCoordsDms, formatUtm, type LatLon } from "../../lib/geo";
import type { Dictionary } from "../../lib/i18n";
import type { CacheRecord, Language } from "../../lib/types";
import type { UmlautMode } from "./textTools";

export type Tab = "converter" | "projection" | "ciphers";

export interface MysteryState {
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

export const INITIAL: MysteryState = {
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

export const finitePoint = (c: { lat: number; lon: number } | null | undefined): LatLon | null =>
  c && Number.isFinite(c.lat) && Number.isFinite(c.lon) ? { lat: c.lat, lon: c.lon } : null;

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

// What each tab is given: the state, a patch of it, and the shared parts.
export interface TabParts {
  s: MysteryState;
  set: (patch: Partial<MysteryState>) => void;
  t: Dictionary;
  lang: Language;
  card: (c: { id: string; label: string; value: string; extra?: ReactNode }) => ReactNode;
  formatCards: (prefix: string, point: LatLon) => ReactNode;
  quick: (field: "input" | "projStart") => ReactNode;
}

export function useTabParts(
  s: MysteryState,
  set: TabParts["set"],
  t: Dictionary,
  lang: Language,
  selectedCache: CacheRecord | null,
  homeCoords: LatLon | null,
): TabParts {
  const { copiedKey, copy } = useCopy();
  const card: TabParts["card"] = (c) => (
    <ResultCard key={c.id} {...c} copied={copiedKey === c.id} copyLabel={t.copy} onCopy={() => copy(c.id, c.value)} />
  );
  const formatCards = (prefix: string, point: LatLon) => (
    <div className="mystery-cards">
      {card({ id: `${prefix}-ddm`, label: t.mysteryFormatDdm, value: formatCoordsDdm(point.lat, point.lon) })}
      {card({ id: `${prefix}-dd`, label: t.mysteryFormatDd, value: formatCoordsDecimal(point.lat, point.lon) })}
      {card({ id: `${prefix}-dms`, label: t.mysteryFormatDms, value: formatCoordsDms(point.lat, point.lon) })}
      {card({ id: `${prefix}-utm`, label: t.mysteryFormatUtm, value: formatUtm(point.lat, point.lon) })}
    </div>
  );
  const cachePoint = finitePoint(selectedCache);
  const quick = (field: "input" | "projStart") => (
    <div className="mystery-row">
      {selectedCache && cachePoint && (
        <button
          type="button"
          className="btn btn-secondary btn-sm"
          data-quick="cache"
          onClick={() => set({ [field]: formatCoordsDdm(cachePoint.lat, cachePoint.lon) })}
        >
          {t.mysteryUseSelectedCache(selectedCache.gcCode)}
        </button>
      )}
      {homeCoords && (
        <button
          type="button"
          className="btn btn-secondary btn-sm"
          data-quick="home"
          onClick={() => set({ [field]: formatCoordsDdm(homeCoords.lat, homeCoords.lon) })}
        >
          {t.mysteryUseHome}
        </button>
      )}
    </div>
  );
  return { s, set, t, lang, card, formatCards, quick };
}
