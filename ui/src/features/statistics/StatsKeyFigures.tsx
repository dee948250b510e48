// The key figures and the badges above the statistics.
import type { ReactNode } from "react";
import { formatDistance, formatElevation } from "../../lib/geo";
import { EN_DASH, formatDecimal } from "./format";
import { CacheLink } from "./parts";
import { tierOf } from "./texts";
import { formatters, type BlockProps } from "./statsBlockKit";

function Kpi(props: { label: string; value: ReactNode; sub: ReactNode; id: string }) {
  return (
    <div className="stats-kpi" data-kpi={props.id}>
      <div className="stats-kpi-label">{props.label}</div>
      <div className="stats-kpi-value">{props.value}</div>
      <div className="stats-kpi-sub">{props.sub}</div>
    </div>
  );
}

function Badge(props: {
  title: string;
  value: ReactNode;
  line: ReactNode;
  color?: string;
  id: string;
  onClick?: () => void;
}) {
  const style = props.color ? { borderColor: props.color } : undefined;
  const inner = (
    <>
      <div className="stats-badge-title">{props.title}</div>
      <div className="stats-badge-value" style={props.color ? { color: props.color } : undefined}>
        {props.value}
      </div>
      <div className="stats-badge-line">{props.line}</div>
    </>
  );
  return props.onClick ? (
    <button type="button" className="stats-badge" style={style} data-badge={props.id} onClick={props.onClick}>
      {inner}
    </button>
  ) : (
    <div className="stats-badge" style={style} data-badge={props.id}>
      {inner}
    </div>
  );
}

export function StatsKeyFigures({ b }: { b: BlockProps }) {
  const { s, p, x, show } = b;
  const { t, lang } = p;
  const { d, n, share } = formatters(t, x, lang);
  const tier = tierOf(s.totalFound);
  const kpiFoundSub =
    s.appliedLabFinds > 0
      ? t.statsKpiWithLabs(s.dbFoundCount, s.appliedLabFinds)
      : `${t.statsKpiOfTotal(s.totalInScope)} (${share(s.dbFoundCount, s.totalInScope)})`;
  const loopsSuffix = (loops: number) => (loops > 0 ? ` · ${t.statsKpiMatrixLoops(loops)}` : "");
  const firstType = s.byType[0];

  return (
    <>
      <div className="stats-grid stats-kpis">
        <Kpi id="found" label={t.statsKpiFound} value={n(s.totalFound)} sub={kpiFoundSub} />
        <Kpi
          id="matrix"
          label={t.statsKpiMatrix}
          value={`${s.matrixFilled} / 81`}
          sub={`${share(s.matrixFilled, 81)}${loopsSuffix(s.matrixLoops)}`}
        />
        <Kpi
          id="calendar"
          label={t.statsKpiCalendar366}
          value={`${s.calendarFilled} / 366`}
          sub={`${share(s.calendarFilled, 366)}${loopsSuffix(s.calendarLoops)}`}
        />
        <Kpi
          id="streak"
          label={t.statsStreakLongest}
          value={s.longestStreak ? `${n(s.longestStreak.days)} ${t.statsDaysUnit}` : EN_DASH}
          sub={`${t.statsRecordDay}: ${s.recordDay ? n(s.recordDay.count) : EN_DASH}`}
        />
        <Kpi
          id="dt"
          label={t.statsKpiAvgDt}
          value={`${s.avgD === null ? EN_DASH : formatDecimal(s.avgD, lang, 2)} / ${s.avgT === null ? EN_DASH : formatDecimal(s.avgT, lang, 2)}`}
          sub="D / T"
        />
        <Kpi
          id="dated"
          label={t.statsKpiYears}
          value={n(s.withDate)}
          sub={s.firstIso && s.lastIso ? `${d(s.firstIso)} – ${d(s.lastIso)}` : t.statsKpiNoDate(s.withoutDate)}
        />
        <Kpi
          id="types"
          label={t.statsKpiTypes}
          value={n(s.byType.length)}
          sub={firstType ? `${firstType.meta.label}: ${n(firstType.count)}` : EN_DASH}
        />
        {s.highestCache && s.lowestCache && (
          <Kpi
            id="elevation"
            label={t.statsKpiElevation}
            value={`${formatElevation(s.highestCache.elevation, lang)} max`}
            sub={
              <>
                ▲ <CacheLink cache={s.highestCache} onShow={show} /> · ▼{" "}
                {formatElevation(s.lowestCache.elevation, lang)} <CacheLink cache={s.lowestCache} onShow={show} /> · Ø{" "}
                {formatElevation(s.elevationAvg, lang)}
              </>
            }
          />
        )}
      </div>

      <div className="stats-grid stats-badges">
        <Badge
          id="tier"
          title={x.tierBadge}
          value={lang === "en" ? tier.en : tier.de}
          line={n(s.totalFound)}
          color={tier.color}
        />
        <Badge
          id="matrix"
          title={x.matrixBadge}
          value={`${s.matrixFilled} / 81`}
          line={s.matrixLoops > 0 ? x.loops(s.matrixLoops) : `${Math.round((s.matrixFilled / 81) * 100)} %`}
        />
        <Badge
          id="calendar"
          title={x.calendarBadge}
          value={`${s.calendarFilled} / 366`}
          line={s.calendarLoops > 0 ? x.loops(s.calendarLoops) : `${Math.round((s.calendarFilled / 366) * 100)} %`}
        />
        {s.jasmer.total > 0 && (
          <Badge
            id="jasmer"
            title={x.jasmer}
            value={`${s.jasmer.filled} / ${s.jasmer.total}`}
            line={`${Math.round((s.jasmer.filled / s.jasmer.total) * 100)} %`}
          />
        )}
        {s.longestStreak && (
          <Badge
            id="streak"
            title={x.longestStreakBadge}
            value={`${n(s.longestStreak.days)} ${t.statsDaysUnit}`}
            line={d(s.longestStreak.startIso)}
          />
        )}
        {s.distinctCountryCount > 0 && (
          <Badge
            id="countries"
            title={x.countriesBadge}
            value={n(s.distinctCountryCount)}
            line={s.distinctStateCount > 0 ? x.regions(s.distinctStateCount) : x.explorer}
          />
        )}
        {s.highestCache && (
          <Badge
            id="highest"
            title={x.highestFind}
            value={formatElevation(s.highestCache.elevation, lang)}
            line={s.highestCache.gcCode}
            onClick={() => show(s.highestCache!.gcCode)}
          />
        )}
        {s.distanceStats && (
          <Badge
            id="farthest"
            title={x.farthestFind}
            value={formatDistance(s.distanceStats.farthest.km, lang)}
            line={s.distanceStats.farthest.cache.gcCode}
            onClick={() => show(s.distanceStats!.farthest.cache.gcCode)}
          />
        )}
      </div>
    </>
  );
}
