// The compass rose of the statistics tab: one wedge per sector with finds, scaled to the largest.
import type { Language } from "../../lib/types";
import type { FoundStats } from "./compute";
import { formatInt, formatPct } from "./format";
import { statsTexts } from "./texts";

const point = (deg: number, r: number) => {
  const a = ((deg - 90) * Math.PI) / 180;
  return [110 + r * Math.cos(a), 110 + r * Math.sin(a)] as const;
};

export function CompassRose({ compass, lang }: { compass: NonNullable<FoundStats["compassStats"]>; lang: Language }) {
  const x = statsTexts(lang);
  const max = Math.max(1, ...compass.sectors.map((s) => s.count));
  return (
    <svg viewBox="0 0 220 220" width="220" height="220" role="img" aria-label={x.compassRoseTitle}>
      <title>{x.compassRoseTitle}</title>
      {[19, 38, 57, 76].map((r) => (
        <circle key={r} cx="110" cy="110" r={r} fill="none" stroke="var(--border-strong)" strokeDasharray="2 3" />
      ))}
      <line x1="110" y1="34" x2="110" y2="186" stroke="var(--border-strong)" />
      <line x1="34" y1="110" x2="186" y2="110" stroke="var(--border-strong)" />
      {compass.sectors.map((s, i) => {
        if (s.count <= 0) return null;
        const r = Math.max(10, (s.count / max) * 76);
        const [ax, ay] = point(i * 45 - 20, r);
        const [bx, by] = point(i * 45 + 20, r);
        return (
          <path
            key={s.key}
            d={`M110 110L${ax} ${ay}A${r} ${r} 0 0 1 ${bx} ${by}Z`}
            fill="#10b981"
            fillOpacity="0.78"
            stroke="var(--bg-surface)"
            strokeWidth="1.5"
            data-sector={s.key}
          >
            <title>{`${lang === "en" ? s.labelEn : s.labelDe}: ${formatInt(s.count, lang)} (${formatPct(s.pct, lang)})`}</title>
          </path>
        );
      })}
      {x.compassLetters.map((l, i) => {
        const [lx, ly] = point(i * 45, 94);
        return (
          <text
            key={l + i}
            x={lx}
            y={ly}
            textAnchor="middle"
            dominantBaseline="middle"
            fontSize={i % 2 === 0 ? 13 : 10}
          >
            {l}
          </text>
        );
      })}
      <circle cx="110" cy="110" r="5" fill="var(--bg-surface)" stroke="#10b981" strokeWidth="2" />
    </svg>
  );
}
