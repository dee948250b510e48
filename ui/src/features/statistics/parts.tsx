// Small building blocks of the statistics tab: cards, bars, cache chips, selections and heat cells.
import { ExternalLink, X } from "lucide-react";
import type { ReactNode } from "react";
import { cacheTypeBadge } from "../../lib/cacheTypes";
import type { Dictionary } from "../../lib/i18n";
import type { Language } from "../../lib/types";
import type { StatsCache } from "./compute";
import { formatInt, formatIsoDate, formatPct } from "./format";

export function Card(p: { title: string; meta?: ReactNode; children: ReactNode; className?: string; id?: string }) {
  return (
    <section className={`stats-card${p.className ? ` ${p.className}` : ""}`} data-section={p.id}>
      <h3>
        <span>{p.title}</span>
        {p.meta !== undefined && <span className="stats-meta">{p.meta}</span>}
      </h3>
      {p.children}
    </section>
  );
}

// Bar width in percent: count / max with a floor; 0 for an empty count unless the floor always holds.
export function barWidth(count: number, max: number, floor: number, keepFloor = false): number {
  if (count <= 0 && !keepFloor) return 0;
  return Math.max(floor, max > 0 ? (count / max) * 100 : 0);
}

export function BarRow(p: {
  label: ReactNode;
  title?: string;
  count: number;
  // Shown in place of the count.
  countText?: string;
  max: number;
  floor: number;
  keepFloor?: boolean;
  color?: string;
  pct?: number;
  extra?: ReactNode;
  lang: Language;
  thin?: boolean;
  wide?: boolean;
  onClick?: () => void;
}) {
  const body = (
    <>
      <span className="label" title={p.title}>
        {p.label}
      </span>
      <span className="stats-bar-track">
        <span
          className="stats-bar-fill"
          style={{ display: "block", width: `${barWidth(p.count, p.max, p.floor, p.keepFloor)}%`, background: p.color }}
        />
      </span>
      <span className="count">{p.countText ?? formatInt(p.count, p.lang)}</span>
      <span className="pct">{p.pct === undefined ? p.extra : formatPct(p.pct, p.lang)}</span>
    </>
  );
  const cls = `stats-bar-row${p.thin ? " thin" : ""}${p.wide ? " wide" : ""}`;
  return p.onClick ? (
    <button type="button" className={cls} onClick={p.onClick}>
      {body}
    </button>
  ) : (
    <div className={cls}>{body}</div>
  );
}

export function TypeBadge({ type }: { type: string }) {
  const b = cacheTypeBadge(type);
  return <span className={`stats-type-badge badge ${b.className}`}>{b.label}</span>;
}

export function CacheChips(p: {
  caches: readonly StatsCache[];
  showDate: boolean;
  lang: Language;
  t: Dictionary;
  onShow: (code: string) => void;
}) {
  const sorted = [...p.caches].sort((a, b) => {
    const fa = a.foundDate ?? "";
    const fb = b.foundDate ?? "";
    return fa < fb ? 1 : fa > fb ? -1 : 0;
  });
  const shown = sorted.slice(0, 30);
  return (
    <div className="stats-chips">
      {shown.map((c) => (
        <button
          key={c.id}
          type="button"
          className="stats-chip"
          title={p.t.statsOpenInTable}
          onClick={() => p.onShow(c.gcCode)}
          data-chip={c.gcCode}
        >
          <TypeBadge type={c.cacheType} />
          <code>{c.gcCode}</code>
          <span className="name">{c.name}</span>
          {p.showDate && <span className="muted">{formatIsoDate(c.foundDate?.slice(0, 10) ?? null, p.lang)}</span>}
          <ExternalLink size={12} aria-hidden />
        </button>
      ))}
      {sorted.length > 30 && <span className="muted">{p.t.statsMoreItems(sorted.length - 30)}</span>}
    </div>
  );
}

export function CacheLink(p: { cache: StatsCache; onShow: (code: string) => void; children?: ReactNode }) {
  return (
    <button
      type="button"
      className="stats-link"
      title={`${p.cache.gcCode} – ${p.cache.name}`}
      onClick={() => p.onShow(p.cache.gcCode)}
    >
      {p.children ?? p.cache.gcCode}
    </button>
  );
}

// A closable list of the caches behind a clicked cell, day or record.
export function SelectionPanel(p: {
  kind: string;
  header: ReactNode;
  caches: readonly StatsCache[];
  showDate: boolean;
  lang: Language;
  t: Dictionary;
  onShow: (code: string) => void;
  onClose: () => void;
}) {
  return (
    <div data-selection={p.kind}>
      <div className="stats-selection-head">
        <span>{p.header}</span>
        <button type="button" className="icon-btn" title={p.t.close} aria-label={p.t.close} onClick={p.onClose}>
          <X size={14} aria-hidden />
        </button>
      </div>
      <CacheChips caches={p.caches} showDate={p.showDate} lang={p.lang} t={p.t} onShow={p.onShow} />
    </div>
  );
}

// A figure box: key, value and an optional line below; a button when it opens something.
export function Box(props: {
  k: string;
  v: ReactNode;
  s?: ReactNode;
  onClick?: () => void;
  disabled?: boolean;
  title?: string;
  id?: string;
}) {
  const inner = (
    <>
      <div className="k">{props.k}</div>
      <div className="v">{props.v}</div>
      {props.s !== undefined && <div className="s">{props.s}</div>}
    </>
  );
  return props.onClick ? (
    <button
      type="button"
      className="stats-box"
      onClick={props.onClick}
      disabled={props.disabled}
      title={props.title}
      data-box={props.id}
    >
      {inner}
    </button>
  ) : (
    <div className="stats-box" data-box={props.id}>
      {inner}
    </div>
  );
}
