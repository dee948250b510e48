// The finds by cache type, difficulty and terrain.
import { EN_DASH, formatDecimal, formatDt } from "./format";
import { BarRow, Card } from "./parts";
import { DT, formatters, type BlockProps } from "./statsBlockKit";

export function StatsDistributions({ b }: { b: BlockProps }) {
  const { s, p, x } = b;
  const { t, lang } = p;
  const { n } = formatters(t, x, lang);

  return (
    <>
      <div className="stats-grid stats-two">
        <Card id="types" title={t.statsSectionByType} meta={n(s.totalFound)}>
          <div className="stats-bars">
            {s.byType.map((e) => (
              <BarRow
                key={e.type}
                label={e.type}
                title={e.type}
                count={e.count}
                max={s.maxTypeCount}
                floor={2}
                keepFloor
                color={e.meta.color}
                pct={e.pct}
                lang={lang}
              />
            ))}
          </div>
        </Card>
        <div>
          {(
            [
              [
                "difficulty",
                t.statsSectionDifficulty,
                s.dCounts,
                s.maxDCount,
                `Ø ${s.avgD === null ? EN_DASH : formatDecimal(s.avgD, lang, 2)}`,
              ],
              [
                "terrain",
                t.statsSectionTerrain,
                s.tCounts,
                s.maxTCount,
                `Ø ${s.avgT === null ? EN_DASH : formatDecimal(s.avgT, lang, 2)}`,
              ],
            ] as const
          ).map(([id, title, counts, max, meta]) => (
            <Card key={id} id={id} title={title} meta={meta}>
              <div className="stats-bars">
                {counts.map((c, i) => (
                  <BarRow
                    key={i}
                    label={formatDt(DT[i]!, lang)}
                    count={c}
                    max={max}
                    floor={2}
                    pct={s.dbFoundCount > 0 ? (c / s.dbFoundCount) * 100 : 0}
                    lang={lang}
                  />
                ))}
              </div>
            </Card>
          ))}
        </div>
      </div>
    </>
  );
}
