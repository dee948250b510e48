// The export dialog of the statistics: which blocks the profile HTML and the statistics page contain.
import { Check } from "lucide-react";
import { useMemo } from "react";
import { Modal } from "../../lib/Modal";
import type { Dictionary } from "../../lib/i18n";
import type { Language, OwnLogStats } from "../../lib/types";
import type { FoundStats } from "./compute";
import { formatDecimal } from "./format";
import {
  buildProfileHtml,
  effectiveOptions,
  EXPORT_OPTION_KEYS,
  optionAvailability,
  type AttributeNameOf,
  type ExportOptionKey,
  type StatsExportOptions,
} from "./html";

const LABELS: Record<ExportOptionKey, keyof Dictionary> = {
  includeBadges: "statsExportOptBadges",
  includeOverview: "statsExportOptOverview",
  includeMatrix: "statsExportOptMatrix",
  includeCalendar: "statsExportOptCalendar",
  includeJasmer: "statsExportOptJasmer",
  includeYearMonth: "statsExportOptYearMonth",
  includeWeekday: "statsExportOptWeekday",
  includeTypes: "statsExportOptTypes",
  includeContainers: "statsExportOptContainers",
  includeCountries: "statsExportOptCountries",
  includeElevation: "statsExportOptElevation",
  includeDistance: "statsExportOptDistance",
  includeCompass: "statsExportOptCompass",
  includeOwnersAndAttributes: "statsExportOptOwnersAttr",
  includeFavoritesAndOldest: "statsExportOptFavOldest",
  includeOwnLogs: "statsExportOptOwnLogs",
  includeMilestones: "statsExportOptMilestones",
};

const HINTS: Partial<Record<ExportOptionKey, keyof Dictionary>> = {
  includeElevation: "statsExportNoElevationHint",
  includeDistance: "statsExportNoHomeHint",
  includeCompass: "statsExportNoHomeHint",
  includeOwnLogs: "statsExportNoOwnLogsHint",
};

export interface StatsExportDialogProps {
  open: boolean;
  stats: FoundStats;
  ownLogStats: OwnLogStats | null;
  cacherName: string;
  options: StatsExportOptions;
  exporting: boolean;
  copied: boolean;
  lang: Language;
  t: Dictionary;
  todayIso: string;
  attributeName?: AttributeNameOf;
  onChangeOptions: (options: StatsExportOptions) => void;
  onCopyProfileHtml: () => void;
  onExportStandaloneHtml: () => void;
  onClose: () => void;
}

export function StatsExportDialog(p: StatsExportDialogProps) {
  const { t, lang } = p;
  const available = useMemo(() => optionAvailability(p.stats, p.ownLogStats), [p.stats, p.ownLogStats]);
  const effective = effectiveOptions(p.options, available);
  const anyOn = EXPORT_OPTION_KEYS.some((k) => effective[k]);
  // Recomputed on every render while open: the profile HTML of the current switches.
  const size = p.open
    ? buildProfileHtml({
        stats: p.stats,
        cacherName: p.cacherName,
        lang,
        t,
        options: effective,
        ownLogStats: p.ownLogStats,
        todayIso: p.todayIso,
        attributeName: p.attributeName,
      }).length
    : 0;
  if (!p.open) return null;

  const setAll = (value: boolean) => p.onChangeOptions(Object.fromEntries(EXPORT_OPTION_KEYS.map((k) => [k, value])));
  return (
    <Modal
      className="stats-export-card"
      titleId="stats-export-title"
      dataDialog="stats-export"
      title={t.statsExportModalTitle}
      closeLabel={t.close}
      onClose={p.onClose}
    >
      <div className="modal-body">
        <p className="muted" style={{ margin: 0 }}>
          {t.statsExportModalIntro}
        </p>
        <div className="stats-export-tools">
          <button type="button" className="btn btn-sm" onClick={() => setAll(true)}>
            {t.statsExportSelectAll}
          </button>
          <button type="button" className="btn btn-sm" onClick={() => setAll(false)}>
            {t.statsExportSelectNone}
          </button>
          <span className="size" data-size="">
            {t.statsExportSizeLabel(size, formatDecimal(size / 1024, lang, 1))}
          </span>
        </div>
        <div className="stats-export-options">
          {EXPORT_OPTION_KEYS.map((k) => {
            const ok = available[k];
            const hintKey = HINTS[k];
            const hint = !ok && hintKey ? (t[hintKey] as string) : undefined;
            return (
              <label key={k} className={ok ? "" : "disabled"} title={hint}>
                <span>
                  <input
                    type="checkbox"
                    name={k}
                    checked={ok && p.options[k] !== false}
                    disabled={!ok}
                    onChange={(e) => p.onChangeOptions({ ...p.options, [k]: e.target.checked })}
                  />{" "}
                  {t[LABELS[k]] as string}
                </span>
                {hint && <span className="hint">{hint}</span>}
              </label>
            );
          })}
        </div>
      </div>
      <footer className="modal-footer">
        <button type="button" className="btn btn-secondary" onClick={p.onClose}>
          {t.close}
        </button>
        <button
          type="button"
          className="btn"
          data-action="copy-profile"
          disabled={!anyOn}
          onClick={p.onCopyProfileHtml}
        >
          {p.copied ? (
            <>
              <Check size={14} aria-hidden /> {t.statsCopiedShort}
            </>
          ) : (
            t.statsCopyProfileHtmlBtn
          )}
        </button>
        <button
          type="button"
          className="btn btn-primary"
          data-action="export-html"
          disabled={!anyOn || p.exporting}
          onClick={p.onExportStandaloneHtml}
        >
          {t.statsExportHtmlBtn}
        </button>
      </footer>
    </Modal>
  );
}
