// The streaks and record days, and the milestone finds.
import { isLabType } from "../../lib/geo";
import { EN_DASH, formatDecimal } from "./format";
import { Box, Card, SelectionPanel, TypeBadge } from "./parts";
import {
  last365Sentence,
  maxDistanceSentence,
  overallAverageSentence,
  perDaySentence,
  windowSentence,
} from "./sentences";
import { formatters, type BlockProps } from "./statsBlockKit";

export function StatsStreaks({ b }: { b: BlockProps }) {
  const { s, p, x, show } = b;
  const { t, lang } = p;
  const { d, n, range, days, month } = formatters(t, x, lang);

  return (
    <>
      <div className="stats-grid stats-two">
        <Card id="streaks" title={t.statsSectionStreaks} meta={t.statsActiveDaysMeta(s.activeDays)}>
          {s.withDate === 0 ? (
            <p className="muted">{t.statsNoFoundDates}</p>
          ) : (
            <>
              <div className="stats-boxes">
                <Box
                  k={t.statsStreakLongest}
                  v={s.longestStreak ? days(s.longestStreak.days) : EN_DASH}
                  s={s.longestStreak ? range(s.longestStreak.startIso, s.longestStreak.endIso) : undefined}
                />
                <Box
                  k={t.statsStreakCurrent}
                  v={s.currentStreak ? days(s.currentStreak.days) : EN_DASH}
                  s={s.currentStreak ? range(s.currentStreak.startIso, s.currentStreak.endIso) : t.statsStreakInactive}
                />
                <Box
                  id="record-day"
                  k={t.statsRecordDay}
                  v={s.recordDay ? `${n(s.recordDay.count)} ${t.statsFindsUnit}` : EN_DASH}
                  s={s.recordDay ? d(s.recordDay.iso) : undefined}
                  title={t.statsRecordDayClickHint}
                  disabled={!s.recordDay}
                  onClick={() => b.setRecordOpen(!b.recordOpen)}
                />
                <Box
                  k={t.statsAvgPerDay}
                  v={s.avgPerActiveDay === null ? EN_DASH : formatDecimal(s.avgPerActiveDay, lang, 2)}
                  s={t.statsActiveDaysMeta(s.activeDays)}
                />
                <Box
                  k={t.statsLongestGap}
                  v={s.longestGap ? days(s.longestGap.days) : `0 ${t.statsDaysUnit}`}
                  s={s.longestGap ? `${d(s.longestGap.startIso)} – ${d(s.longestGap.endIso)}` : EN_DASH}
                />
                {s.oldestPlacedCache && (
                  <Box
                    k={t.statsOldestCache}
                    v={d(s.oldestPlacedCache.iso)}
                    s={`${s.oldestPlacedCache.cache.gcCode} · ${s.oldestPlacedCache.cache.name}`}
                    onClick={() => show(s.oldestPlacedCache!.cache.gcCode)}
                  />
                )}
                <Box
                  k={x.bestMonth}
                  v={s.bestMonth ? `${n(s.bestMonth.count)} ${t.statsFindsUnit}` : EN_DASH}
                  s={s.bestMonth ? `${month(s.bestMonth.month - 1)} ${s.bestMonth.year}` : undefined}
                />
                <Box
                  k={x.bestWeek}
                  v={s.bestWeek ? n(s.bestWeek.count) : EN_DASH}
                  s={
                    s.bestWeek
                      ? `${x.weekPrefix}${String(s.bestWeek.isoWeek).padStart(2, "0")}/${s.bestWeek.isoYear} (${d(s.bestWeek.startIso)} – ${d(s.bestWeek.endIso)})`
                      : undefined
                  }
                />
              </div>
              <div className="stats-kv">
                <span className="k">{x.last365}</span>
                <span>{last365Sentence(s, lang, x)}</span>
                {s.overallAverages && (
                  <>
                    <span className="k">{x.overallAverage}</span>
                    <span>{overallAverageSentence(s, lang, x)}</span>
                  </>
                )}
                <span className="k">{x.mostCountriesDay}</span>
                <span>{perDaySentence(s.mostCountriesInDay, lang)}</span>
                <span className="k">{x.mostStatesDay}</span>
                <span>{perDaySentence(s.mostStatesInDay, lang)}</span>
                <span className="k">{x.maxDistanceDay}</span>
                <span>{maxDistanceSentence(s, lang, x)}</span>
                <span className="k">{x.fastest100}</span>
                <span data-kv="fastest100">{windowSentence(s.fastest100, lang, x, t.statsDaysUnit)}</span>
                <span className="k">{x.last100}</span>
                <span>{windowSentence(s.last100, lang, x, t.statsDaysUnit)}</span>
                {(s.fastest1000 || s.last1000) && (
                  <>
                    <span className="k">{x.fastest1000}</span>
                    <span>{windowSentence(s.fastest1000, lang, x, t.statsDaysUnit)}</span>
                    <span className="k">{x.last1000}</span>
                    <span>{windowSentence(s.last1000, lang, x, t.statsDaysUnit)}</span>
                  </>
                )}
              </div>
              {b.recordOpen && s.recordDay && (
                <SelectionPanel
                  kind="record-day"
                  header={t.statsRecordDayHeader(d(s.recordDay.iso), s.recordDay.count)}
                  caches={s.recordDay.caches}
                  showDate={false}
                  lang={lang}
                  t={t}
                  onShow={show}
                  onClose={() => b.setRecordOpen(false)}
                />
              )}
            </>
          )}
        </Card>
        <Card
          id="milestones"
          title={t.statsSectionMilestones}
          meta={s.milestones.length > 0 ? n(s.milestones.length) : EN_DASH}
        >
          {s.milestones.length === 0 ? (
            <p className="muted">{t.statsNoFoundDates}</p>
          ) : (
            s.milestones.map((m) => (
              <button
                key={m.number}
                type="button"
                className="stats-list-row"
                data-milestone={m.number}
                title={t.statsOpenInTable}
                onClick={() => show(m.cache.gcCode)}
              >
                <strong>#{m.number}</strong>
                <span>{d(m.iso)}</span>
                <TypeBadge type={m.cache.cacheType} />
                <code>{isLabType(m.cache.cacheType) ? "LAB" : m.cache.gcCode}</code>
                <span className="label">{m.cache.name}</span>
              </button>
            ))
          )}
        </Card>
      </div>
    </>
  );
}
