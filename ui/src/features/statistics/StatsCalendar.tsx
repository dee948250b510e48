// The 366-day calendar with its selection.
import { formatPct, statsHeatLevel } from "./format";
import { Card, SelectionPanel } from "./parts";
import { formatters, type BlockProps } from "./statsBlockKit";

const MONTH_DAYS = [31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31];

export function StatsCalendar({ b }: { b: BlockProps }) {
  const { s, p, x, show } = b;
  const { t, lang } = p;
  const { n, month } = formatters(t, x, lang);
  const daySel = b.selectedDay ? (s.calendar[b.selectedDay[0]]?.[b.selectedDay[1]] ?? []) : [];

  return (
    <>
      <Card
        id="calendar"
        title={t.statsSectionCalendar366}
        meta={`${s.calendarFilled} / 366 (${formatPct((s.calendarFilled / 366) * 100, lang)}) · ${s.calendarLoops > 0 ? t.statsKpiMatrixLoops(s.calendarLoops) : t.statsCalendarMissing(366 - s.calendarFilled)}`}
      >
        {s.withDate === 0 ? (
          <p className="muted">{t.statsNoFoundDates}</p>
        ) : (
          <>
            <table className="stats-heat">
              <tbody>
                {s.calendar.map((row, mi) => (
                  <tr key={mi}>
                    <th>{month(mi)}</th>
                    {row.map((cell, di) => {
                      if (cell === null) return <td key={di} className="blank" />;
                      const sel = b.selectedDay?.[0] === mi && b.selectedDay?.[1] === di;
                      return (
                        <td key={di}>
                          <button
                            type="button"
                            className={`lvl-${statsHeatLevel(cell.length, s.calendarMaxCell)}${mi === 1 && di === 28 ? " feb29" : ""}${sel ? " selected" : ""}`}
                            title={t.statsCalendarCellTooltip(di + 1, month(mi), cell.length)}
                            data-day={`${mi}-${di}`}
                            onClick={() => b.setSelectedDay(sel ? null : [mi, di])}
                          >
                            {cell.length > 0 ? n(cell.length) : ""}
                          </button>
                        </td>
                      );
                    })}
                    <th>
                      {row.filter((c) => c && c.length > 0).length}/{MONTH_DAYS[mi]}
                    </th>
                  </tr>
                ))}
              </tbody>
            </table>
            {b.selectedDay ? (
              <SelectionPanel
                kind="calendar"
                header={t.statsCalendarSelectionHeader(b.selectedDay[1] + 1, month(b.selectedDay[0]), daySel.length)}
                caches={daySel}
                showDate
                lang={lang}
                t={t}
                onShow={show}
                onClose={() => b.setSelectedDay(null)}
              />
            ) : (
              <div className="stats-footnote">{t.statsCalendarHint}</div>
            )}
          </>
        )}
      </Card>
    </>
  );
}
