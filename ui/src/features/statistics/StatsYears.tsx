// The finds by year placed and found, the Jasmer grid, year by month and the cumulative bars.
import type { Language } from "../../lib/types";
import { EN_DASH, formatInt, formatPct, statsHeatLevel } from "./format";
import { Card } from "./parts";
import { cumulativeLabel } from "./sentences";
import type { StatsTexts } from "./texts";
import { formatters, type BlockProps } from "./statsBlockKit";

function YearMonthHeat(p: {
  rows: { year: number; months: (number | null)[]; sum: number }[];
  max: number;
  x: StatsTexts;
  month: (i: number) => string;
  lang: Language;
}) {
  return (
    <table className="stats-heat">
      <thead>
        <tr>
          <th>{p.x.year}</th>
          {Array.from({ length: 12 }, (_, i) => (
            <th key={i}>{p.month(i)}</th>
          ))}
          <th>Σ</th>
        </tr>
      </thead>
      <tbody>
        {p.rows.map((r) => (
          <tr key={r.year}>
            <th>{r.year}</th>
            {r.months.map((v, i) =>
              v === null ? (
                <td key={i} className="blank" />
              ) : (
                <td key={i}>
                  <span
                    className={`lvl-${statsHeatLevel(v, p.max)}`}
                    title={`${p.month(i)} ${r.year}: ${formatInt(v, p.lang)}`}
                  >
                    {v > 0 ? formatInt(v, p.lang) : EN_DASH}
                  </span>
                </td>
              ),
            )}
            <th>{formatInt(r.sum, p.lang)}</th>
          </tr>
        ))}
      </tbody>
    </table>
  );
}

export function StatsYears({ b }: { b: BlockProps }) {
  const { s, p, x } = b;
  const { t, lang } = p;
  const { n, month } = formatters(t, x, lang);
  const yearsRange = s.years.length > 0 ? `${s.years[0]!.year} – ${s.years[s.years.length - 1]!.year}` : EN_DASH;
  const yearSel = b.selectedYear !== null ? s.years.find((y) => y.year === b.selectedYear) : undefined;
  const yearMonthMax = Math.max(0, ...s.years.flatMap((y) => y.months));
  const maxCum = Math.max(1, ...s.cumulativeByYear.map((c) => c.cumulative));

  return (
    <>
      <Card
        id="placed-year"
        title={t.statsSectionPlacedYear}
        meta={
          s.byPlacedYear.length > 0
            ? `${s.byPlacedYear[0]!.year} – ${s.byPlacedYear[s.byPlacedYear.length - 1]!.year}`
            : EN_DASH
        }
      >
        {s.byPlacedYear.length === 0 ? (
          <p className="muted">{t.statsNoPlacedDates}</p>
        ) : (
          <div className="stats-vbars">
            {s.byPlacedYear.map((y) => (
              <div key={y.year} className="stats-vbar" title={`${y.year}: ${n(y.count)}`}>
                <span>{y.count > 0 ? n(y.count) : ""}</span>
                <span
                  className="fill"
                  style={{ height: `${y.count > 0 ? Math.max(4, (y.count / s.maxPlacedYearCount) * 100) : 0}%` }}
                />
                <span className="year">{String(y.year).slice(-2)}</span>
              </div>
            ))}
          </div>
        )}
      </Card>

      <Card id="by-year" title={t.statsSectionByYear} meta={yearsRange}>
        {s.years.length === 0 ? (
          <p className="muted">{t.statsNoFoundDates}</p>
        ) : (
          <>
            <div className="stats-vbars">
              {s.years.map((y) => (
                <button
                  key={y.year}
                  type="button"
                  className={`stats-vbar${b.selectedYear === y.year ? " selected" : ""}`}
                  title={`${y.year}: ${n(y.count)}`}
                  data-year={y.year}
                  onClick={() => b.setSelectedYear(b.selectedYear === y.year ? null : y.year)}
                >
                  <span>{n(y.count)}</span>
                  <span
                    className="fill"
                    style={{ height: `${y.count > 0 ? Math.max(4, (y.count / s.maxYearCount) * 100) : 0}%` }}
                  />
                  <span className="year">{y.year}</span>
                </button>
              ))}
            </div>
            {yearSel ? (
              <div data-selection="year">
                <div className="stats-selection-head">
                  <span>{t.statsYearMonthsTitle(yearSel.year, yearSel.count)}</span>
                  <button type="button" className="btn btn-sm" onClick={() => b.setSelectedYear(null)}>
                    {t.statsShowAllYears}
                  </button>
                </div>
                <div className="stats-vbars">
                  {yearSel.months.map((c, i) => {
                    const max = Math.max(1, ...yearSel.months);
                    return (
                      <div key={i} className="stats-vbar">
                        <span>{c > 0 ? n(c) : EN_DASH}</span>
                        <span className="fill" style={{ height: `${c > 0 ? Math.max(6, (c / max) * 100) : 0}%` }} />
                        <span className="year">{month(i)}</span>
                      </div>
                    );
                  })}
                </div>
                {s.withoutDate > 0 && <div className="stats-footnote">{t.statsYearNoDateNote(s.withoutDate)}</div>}
              </div>
            ) : (
              <div className="stats-footnote">
                {t.statsYearClickHint}
                {s.withoutDate > 0 && ` · ${t.statsYearNoDateNote(s.withoutDate)}`}
              </div>
            )}
          </>
        )}
      </Card>

      {s.jasmer.rows.length > 0 && (
        <Card
          id="jasmer"
          title={x.jasmerTitle}
          meta={`${s.jasmer.filled} / ${s.jasmer.total} (${formatPct(s.jasmer.total > 0 ? (s.jasmer.filled / s.jasmer.total) * 100 : 0, lang)})`}
        >
          <YearMonthHeat
            rows={s.jasmer.rows.map((r) => ({
              year: r.year,
              months: r.months,
              sum: r.months.reduce<number>((a, v) => a + (v ?? 0), 0),
            }))}
            max={s.jasmer.maxCell}
            x={x}
            month={month}
            lang={lang}
          />
        </Card>
      )}
      {s.years.length > 0 && (
        <div className="stats-grid stats-two">
          <Card id="year-month" title={x.yearMonthTitle} meta={x.yearsMeta(s.years.length)}>
            <YearMonthHeat
              rows={s.years.map((y) => ({ year: y.year, months: y.months, sum: y.count }))}
              max={yearMonthMax}
              x={x}
              month={month}
              lang={lang}
            />
          </Card>
          <Card id="cumulative" title={x.cumulativeTitle} meta={n(s.withDate)}>
            <div className="stats-vbars">
              {s.cumulativeByYear.map((c) => (
                <div key={c.year} className="stats-vbar" title={`${c.year}: ${n(c.cumulative)} (+${n(c.count)})`}>
                  <span>{cumulativeLabel(c.cumulative, lang)}</span>
                  <span className="fill" style={{ height: `${Math.max(4, (c.cumulative / maxCum) * 100)}%` }} />
                  <span className="year">{String(c.year).slice(-2)}</span>
                </div>
              ))}
            </div>
          </Card>
        </div>
      )}
    </>
  );
}
