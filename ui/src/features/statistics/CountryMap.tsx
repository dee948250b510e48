// The live world and Europe map of the statistics tab: heat-coloured countries and small-state dots, a
// tooltip under the pointer, and a click that selects the country in the country list.
import { useMemo, useRef, useState, type MouseEvent } from "react";
import type { Dictionary } from "../../lib/i18n";
import type { Language } from "../../lib/types";
import type { CountryEntry } from "./compute";
import {
  drawnItems,
  HEAT_COLORS,
  loadCountryMapDataset,
  mapHeatLevel,
  mergeCountryCounts,
  VIEW_BOX,
  type CountryCount,
  type MapScope,
} from "./countries";
import { formatDecimal, formatInt } from "./format";
import { Card } from "./parts";

interface Tip {
  x: number;
  y: number;
  name: string;
  count: CountryCount | undefined;
}

export function CountryMapCard(p: {
  byCountry: readonly CountryEntry[];
  lang: Language;
  t: Dictionary;
  selectedCountry: string | null;
  onSelectCountry: (rawName: string | null) => void;
}) {
  const { t, lang } = p;
  const data = loadCountryMapDataset();
  const counts = useMemo(() => mergeCountryCounts(p.byCountry, data), [p.byCountry, data]);
  const [scope, setScope] = useState<MapScope>(() => (counts.hasEuropeanFinds ? "europe" : "world"));
  const [tip, setTip] = useState<Tip | null>(null);
  const stage = useRef<HTMLDivElement>(null);
  const { shapes, dots, max } = useMemo(() => drawnItems(scope, counts, lang, data), [scope, counts, lang, data]);
  const selectedKey = useMemo(() => {
    if (!p.selectedCountry) return null;
    for (const c of counts.byKey.values()) if (c.rawName === p.selectedCountry) return c.key;
    return null;
  }, [p.selectedCountry, counts]);
  const box = VIEW_BOX[scope];

  const move = (e: MouseEvent, key: string, name: string) => {
    const rect = stage.current?.getBoundingClientRect();
    if (!rect) return;
    const px = e.clientX - rect.left;
    const py = e.clientY - rect.top;
    const x = Math.max(8, Math.min(px + 12, rect.width - 210));
    const y = Math.max(8, Math.min(py - 12, rect.height - 64));
    setTip({ x, y, name, count: counts.byKey.get(key) });
  };
  const click = (key: string) => {
    const c = counts.byKey.get(key);
    if (!c || c.count <= 0) return;
    p.onSelectCountry(p.selectedCountry === c.rawName ? null : c.rawName);
  };
  const cls = (key: string) => {
    const n = counts.byKey.get(key)?.count ?? 0;
    return `map-lvl-${mapHeatLevel(n, max)}${n > 0 ? " is-found" : ""}${key === selectedKey ? " is-selected" : ""}`;
  };
  const meta =
    scope === "europe"
      ? t.statsMapEuropeMeta(counts.europeFoundCount, data.totalEuropeCount)
      : t.statsMapWorldMeta(counts.worldFoundCount);

  return (
    <Card
      id="country-map"
      className="stats-map-card"
      title={t.statsSectionCountryMap}
      meta={
        <>
          {meta}
          <span className="stats-tabs" role="tablist">
            {(["europe", "world"] as const).map((s) => (
              <button
                key={s}
                type="button"
                role="tab"
                aria-selected={scope === s}
                className={scope === s ? "active" : ""}
                onClick={() => {
                  setScope(s);
                  setTip(null);
                }}
              >
                {s === "europe" ? t.statsMapScopeEurope : t.statsMapScopeWorld}
              </button>
            ))}
          </span>
        </>
      }
    >
      <div className="stats-map-stage" ref={stage} data-scope={scope}>
        <svg viewBox={`0 0 ${box.w} ${box.h}`} role="img" aria-label={t.statsSectionCountryMap}>
          <rect x="0" y="0" width={box.w} height={box.h} fill="transparent" />
          <g>
            {shapes.map((s) => (
              <path
                key={s.key}
                d={s.path}
                className={cls(s.key)}
                data-key={s.key}
                onMouseMove={(e) => move(e, s.key, s.name)}
                onMouseLeave={() => setTip(null)}
                onClick={() => click(s.key)}
              />
            ))}
          </g>
          <g>
            {dots.map((d) => (
              <circle
                key={d.key}
                cx={d.x}
                cy={d.y}
                r={d.r}
                className={cls(d.key)}
                data-key={d.key}
                onMouseMove={(e) => move(e, d.key, d.name)}
                onMouseLeave={() => setTip(null)}
                onClick={() => click(d.key)}
              />
            ))}
          </g>
        </svg>
        {tip && (
          <div className="stats-map-tooltip" style={{ left: tip.x, top: tip.y }} data-tooltip="">
            <strong>{tip.name}</strong>
            <div>
              {tip.count && tip.count.count > 0
                ? `${formatInt(tip.count.count, lang)} ${t.statsMapFindsLabel} (${formatDecimal(tip.count.pct, lang, 1)} %)${
                    tip.count.stateCount > 0 ? ` · ${t.statsMapRegionsLabel(tip.count.stateCount)}` : ""
                  }`
                : t.statsMapNoFinds}
            </div>
          </div>
        )}
      </div>
      <div className="stats-map-legend">
        <span>{t.statsMapLegendLess}</span>
        {HEAT_COLORS.map((c, i) => (
          <span key={i} className={`sw map-lvl-${i}`} style={{ background: c.fill }} />
        ))}
        <span>{formatInt(max, lang)}</span>
        <span className="stats-footnote" style={{ marginLeft: "auto", marginTop: 0 }}>
          {t.statsMapClickHint}
        </span>
      </div>
    </Card>
  );
}
