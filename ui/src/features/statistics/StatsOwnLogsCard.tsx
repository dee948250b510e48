// The own-log statistics card: word counts, lengths, TFTC rate, longest and shortest log, top words.
import type { Language, OwnLogStats } from "../../lib/types";
import { EN_DASH, formatDecimal, formatInt, formatPct } from "./format";
import { Card } from "./parts";
import type { StatsTexts } from "./texts";

export function OwnLogsCard(p: {
  own: { stats: OwnLogStats | null; loading: boolean };
  lang: Language;
  x: StatsTexts;
  show: (code: string) => void;
}) {
  const { own, lang, x } = p;
  const o = own.stats;
  const hasLogs = o !== null && o.totalLogs > 0;
  const meta = own.loading
    ? x.loading
    : hasLogs
      ? `${x.foundLogsMeta(o.totalLogs)}${o.matchedFinder ? ` (${o.matchedFinder})` : ""}`
      : EN_DASH;
  const sample = (k: string, l: OwnLogStats["longestLog"]) =>
    l && (
      <button type="button" className="stats-box" onClick={() => p.show(l.gcCode)}>
        <div className="k">{k}</div>
        <div className="v">{x.words(l.wordCount)}</div>
        <div className="s">
          {l.gcCode} · {l.cacheName}
        </div>
        <div className="s">„{l.snippet}“</div>
      </button>
    );
  return (
    <Card id="own-logs" title={x.ownLogsTitle} meta={meta}>
      {own.loading ? (
        <p className="muted">{x.analyzing}</p>
      ) : !hasLogs ? (
        <p className="muted" data-own-logs="none">
          {x.noOwnLogs}
        </p>
      ) : (
        <div data-own-logs="stats">
          <div className="stats-kv">
            <span className="k">{x.wordsChars}</span>
            <span>{x.wordsCharsText(o.totalWords, o.totalChars)}</span>
            <span className="k">{x.lengthPerLog}</span>
            <span>{x.lengthPerLogText(formatDecimal(o.avgWords, lang, 1), formatDecimal(o.medianWords, lang, 1))}</span>
            <span className="k">{x.tftcRate}</span>
            <span>
              {formatInt(o.tftcCount, lang)} ({formatPct(o.tftcPct, lang)})
            </span>
          </div>
          <div className="stats-boxes" style={{ marginTop: 10 }}>
            {sample(x.longestLog, o.longestLog)}
            {sample(x.shortestLog, o.shortestLog)}
          </div>
          <div className="stats-words">
            {o.topWords.map((w) => (
              <span key={w.word}>
                {w.word} ×{formatInt(w.count, lang)}
              </span>
            ))}
          </div>
        </div>
      )}
    </Card>
  );
}
