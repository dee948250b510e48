// The difficulty/terrain matrix with its selection.
import { EN_DASH, formatDt, formatPct, statsHeatLevel } from "./format";
import { Card, SelectionPanel } from "./parts";
import { DT, formatters, type BlockProps } from "./statsBlockKit";

export function StatsMatrix({ b }: { b: BlockProps }) {
  const { s, p, x, show } = b;
  const { t, lang } = p;
  const { n } = formatters(t, x, lang);
  const matrixSel = b.selectedCell ? (s.matrix[b.selectedCell[0]]?.[b.selectedCell[1]] ?? []) : [];

  return (
    <>
      <Card
        id="matrix"
        title={t.statsSectionMatrix}
        meta={`${s.matrixFilled} / 81 (${formatPct((s.matrixFilled / 81) * 100, lang)})${s.matrixLoops > 0 ? ` · ${t.statsKpiMatrixLoops(s.matrixLoops)}` : ""}`}
      >
        <table className="stats-heat">
          <thead>
            <tr>
              <th>{t.statsMatrixAxisD}</th>
              {DT.map((v) => (
                <th key={v}>{formatDt(v, lang)}</th>
              ))}
              <th>{t.statsMatrixSum}</th>
            </tr>
          </thead>
          <tbody>
            {DT.map((dv, di) => (
              <tr key={dv}>
                <th>{formatDt(dv, lang)}</th>
                {DT.map((tv, ti) => {
                  const count = s.matrix[di]![ti]!.length;
                  const sel = b.selectedCell?.[0] === di && b.selectedCell?.[1] === ti;
                  return (
                    <td key={tv}>
                      <button
                        type="button"
                        className={`lvl-${statsHeatLevel(count, s.matrixMaxCell)}${sel ? " selected" : ""}`}
                        disabled={count === 0}
                        title={t.statsMatrixCellTooltip(formatDt(dv, lang), formatDt(tv, lang), count)}
                        data-cell={`${di}-${ti}`}
                        onClick={() => b.setSelectedCell(sel ? null : [di, ti])}
                      >
                        {count > 0 ? n(count) : EN_DASH}
                      </button>
                    </td>
                  );
                })}
                <th>{n(s.matrixRowSums[di]!)}</th>
              </tr>
            ))}
          </tbody>
          <tfoot>
            <tr>
              <th>{t.statsMatrixSum}</th>
              {s.matrixColSums.map((c, i) => (
                <th key={i}>{n(c)}</th>
              ))}
              <th>{n(s.matrixTotal)}</th>
            </tr>
          </tfoot>
        </table>
        {b.selectedCell && matrixSel.length > 0 ? (
          <SelectionPanel
            kind="matrix"
            header={t.statsMatrixSelectionHeader(
              formatDt(DT[b.selectedCell[0]]!, lang),
              formatDt(DT[b.selectedCell[1]]!, lang),
              matrixSel.length,
            )}
            caches={matrixSel}
            showDate
            lang={lang}
            t={t}
            onShow={show}
            onClose={() => b.setSelectedCell(null)}
          />
        ) : (
          <div className="stats-footnote">{t.statsMatrixHint}</div>
        )}
      </Card>
    </>
  );
}
