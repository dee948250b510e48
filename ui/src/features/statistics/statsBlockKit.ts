// What every block of the statistics tab gets: the figures, the view's props and state, and the formatters.
import type { Dictionary } from "../../lib/i18n";
import type { ReactNode } from "react";
import type { CacheRecord, DbStatus, Language, OwnLogStats } from "../../lib/types";
import type { AttributeNameOf } from "./html";
import type { FoundStats } from "./compute";
import { daysUnit } from "./sentences";
import { EN_DASH, formatInt, formatIsoDate, formatPct } from "./format";
import type { StatsTexts } from "./texts";

export interface StatsViewProps {
  dbStatus: DbStatus;
  caches: readonly CacheRecord[];
  filteredCaches: readonly CacheRecord[];
  isFiltered: boolean;
  labCacheFinds: number | null | undefined;
  homeCoords: { lat: number; lon: number } | null;
  cacherName: string | null | undefined;
  lang: Language;
  t: Dictionary;
  // Whether the tab is shown: the own-log statistics are requested only then.
  visible: boolean;
  attributeName?: AttributeNameOf;
  attributeIcon?: (id: number, inc: boolean, size: number, title: string) => ReactNode;
  onShowInTable: (code: string) => void;
  onBackToCaches: () => void;
  onToast: (kind: "success" | "error", text: string) => void;
}

export interface BlockProps {
  s: FoundStats;
  p: StatsViewProps;
  x: StatsTexts;
  own: { stats: OwnLogStats | null; loading: boolean };
  selectedCell: [number, number] | null;
  setSelectedCell: (v: [number, number] | null) => void;
  selectedYear: number | null;
  setSelectedYear: (v: number | null) => void;
  selectedDay: [number, number] | null;
  setSelectedDay: (v: [number, number] | null) => void;
  recordOpen: boolean;
  setRecordOpen: (v: boolean) => void;
  selectedCountry: string | null;
  setSelectedCountry: (v: string | null) => void;
  attrFilter: "all" | "yes" | "no";
  setAttrFilter: (v: "all" | "yes" | "no") => void;
  show: (code: string) => void;
}

export const DT = [1, 1.5, 2, 2.5, 3, 3.5, 4, 4.5, 5];

// The formatters of the tab's language.
export function formatters(t: Dictionary, x: StatsTexts, lang: Language) {
  const d = (iso: string | null | undefined) => formatIsoDate(iso, lang);
  const n = (v: number) => formatInt(v, lang);
  return {
    d,
    n,
    share: (a: number, total: number) => (total > 0 ? formatPct((a / total) * 100, lang) : EN_DASH),
    range: (a: string, z: string) => (a === z ? d(a) : `${d(a)} – ${d(z)}`),
    days: (v: number) => `${n(v)} ${daysUnit(v, x, t.statsDaysUnit)}`,
    month: (i: number) => t.statsMonthsShort(i),
  };
}
