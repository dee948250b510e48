// The "Found Statistics" tab: key figures, badges, charts, heat maps, the country maps, record lists and
// the own-log statistics of the found caches, over the whole database or the filtered list.
import { Code, FileDown, List } from "lucide-react";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { errorText, invoke, saveFileDialog } from "../../lib/bridge";
import { computeFoundStats } from "./compute";
import { localDayNumber, isoFromDays } from "./dates";
import { formatDecimal, formatInt } from "./format";
import {
  buildProfileHtml,
  buildStatsHtmlDocument,
  defaultExportOptions,
  effectiveOptions,
  optionAvailability,
  type StatsExportOptions,
} from "./html";
import { appliedLabFinds } from "./labFinds";
import { StatsExportDialog } from "./StatsExportDialog";
import type { BlockProps, StatsViewProps } from "./statsBlockKit";

export type { StatsViewProps };
import { StatsCalendar } from "./StatsCalendar";
import { StatsCountries } from "./StatsCountries";
import { StatsDistributions } from "./StatsDistributions";
import { StatsKeyFigures } from "./StatsKeyFigures";
import { StatsMatrix } from "./StatsMatrix";
import { OwnLogsCard } from "./StatsOwnLogsCard";
import { StatsPlaces } from "./StatsPlaces";
import { StatsStreaks } from "./StatsStreaks";
import { StatsTopLists } from "./StatsTopLists";
import { StatsYears } from "./StatsYears";
import { statsTexts } from "./texts";
import { useOwnLogStats } from "./useOwnLogStats";
import "./stats.css";

function todayIso(): string {
  return isoFromDays(localDayNumber(new Date()));
}

export function StatsView(p: StatsViewProps) {
  const { t, lang } = p;
  const x = statsTexts(lang);
  const [scopeChoice, setScopeChoice] = useState<"all" | "filtered">("all");
  const [selectedCell, setSelectedCell] = useState<[number, number] | null>(null);
  const [selectedYear, setSelectedYear] = useState<number | null>(null);
  const [selectedDay, setSelectedDay] = useState<[number, number] | null>(null);
  const [recordOpen, setRecordOpen] = useState(false);
  const [selectedCountry, setSelectedCountry] = useState<string | null>(null);
  const [attrFilter, setAttrFilter] = useState<"all" | "yes" | "no">("all");
  const [dialogOpen, setDialogOpen] = useState(false);
  const [options, setOptions] = useState<StatsExportOptions>(defaultExportOptions);
  const [exporting, setExporting] = useState(false);
  const [copied, setCopied] = useState(false);
  const copiedTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(copiedTimer.current), []);

  const scope: "all" | "filtered" = scopeChoice === "filtered" && p.isFiltered ? "filtered" : "all";
  const list = scope === "filtered" ? p.filteredCaches : p.caches;
  const labs = useMemo(() => appliedLabFinds(scope, p.caches, p.labCacheFinds), [scope, p.caches, p.labCacheFinds]);
  const homeLat = p.homeCoords?.lat;
  const homeLon = p.homeCoords?.lon;
  const home = useMemo(
    () => (homeLat !== undefined && homeLon !== undefined ? { lat: homeLat, lon: homeLon } : null),
    [homeLat, homeLon],
  );
  const stats = useMemo(
    () => computeFoundStats(list, labs, t.statsLabCacheType, t.statsUnknownLabel, home),
    [list, labs, t.statsLabCacheType, t.statsUnknownLabel, home],
  );

  const dbFoundAll = useMemo(() => p.caches.reduce((n, c) => n + (c.found ? 1 : 0), 0), [p.caches]);
  const filteredFound = useMemo(() => p.filteredCaches.filter((c) => c.found), [p.filteredCaches]);
  const activePath = p.dbStatus.activePath;
  const cacheCount = p.dbStatus.cacheCount;
  const cacherArg = p.cacherName === undefined || p.cacherName === null ? null : p.cacherName;
  const filteredCodes = scope === "filtered" ? filteredFound : null;
  const ownArgs = useMemo(
    () =>
      activePath ? { cacherName: cacherArg, gcCodes: filteredCodes ? filteredCodes.map((c) => c.gcCode) : null } : null,
    // A new object on every trigger: the path, the cache count, the name, the scope and the filtered list.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [activePath, cacheCount, cacherArg, scope, filteredCodes],
  );
  const own = useOwnLogStats(ownArgs, p.visible);

  const changeScope = (s: "all" | "filtered") => {
    setScopeChoice(s);
    setSelectedCell(null);
    setSelectedYear(null);
  };

  const today = todayIso();
  const htmlInput = (opts: StatsExportOptions) => ({
    stats,
    cacherName: p.cacherName,
    lang,
    t,
    options: effectiveOptions(opts, optionAvailability(stats, own.stats)),
    ownLogStats: own.stats,
    todayIso: today,
    attributeName: p.attributeName,
  });

  const copyProfileHtml = async () => {
    if (stats.totalFound <= 0) return;
    try {
      if (!navigator.clipboard) throw new Error("Zwischenablage nicht verfügbar");
      await navigator.clipboard.writeText(buildProfileHtml(htmlInput(options)));
      setCopied(true);
      clearTimeout(copiedTimer.current);
      copiedTimer.current = setTimeout(() => setCopied(false), 2000);
      p.onToast("success", t.statsCopyProfileHtmlToast);
    } catch (err) {
      p.onToast("error", errorText(err));
    }
  };

  const exportStandalone = async () => {
    if (stats.totalFound <= 0 || exporting) return;
    const path = await saveFileDialog({
      title: t.statsExportHtmlDialogTitle,
      defaultPath: `${p.dbStatus.activeName || "geocaches"}_statistics.html`,
      filters: [{ name: t.htmlFilterName, extensions: ["html", "htm"] }],
    }).catch((err: unknown) => {
      p.onToast("error", errorText(err));
      return null;
    });
    if (!path) return;
    setExporting(true);
    try {
      await invoke("export_stats_html_file", { path, content: buildStatsHtmlDocument(htmlInput(options)) });
      p.onToast("success", t.statsExportHtmlToast);
      setDialogOpen(false);
    } catch (err) {
      p.onToast("error", errorText(err));
    } finally {
      setExporting(false);
    }
  };

  const closeDialog = useCallback(() => setDialogOpen(false), []);
  const allCount = p.caches.length;
  const lowFound = allCount > 0 && dbFoundAll / allCount < 0.7;
  const show = p.onShowInTable;

  return (
    <div className="stats-view" data-view="stats">
      <div className="stats-header">
        <h2>{t.statsTitle}</h2>
        {p.dbStatus.activeName && <span className="pill">{p.dbStatus.activeName}</span>}
        <div className="stats-actions">
          {p.isFiltered && (
            <div className="stats-scope" role="group">
              <button
                type="button"
                className={scope === "all" ? "active" : ""}
                data-scope="all"
                onClick={() => changeScope("all")}
              >
                {t.statsScopeAll} ({formatInt(dbFoundAll + appliedLabFinds("all", p.caches, p.labCacheFinds), lang)})
              </button>
              <button
                type="button"
                className={scope === "filtered" ? "active" : ""}
                data-scope="filtered"
                onClick={() => changeScope("filtered")}
              >
                {t.statsScopeFiltered} ({formatInt(filteredFound.length, lang)})
              </button>
            </div>
          )}
          {stats.totalFound > 0 && (
            <>
              <button
                type="button"
                className="btn"
                title={t.statsCopyProfileHtmlTitle}
                data-action="open-profile-html"
                onClick={() => setDialogOpen(true)}
              >
                <Code size={14} aria-hidden /> {copied ? t.statsCopiedShort : t.statsCopyProfileHtmlBtn}
              </button>
              <button
                type="button"
                className="btn"
                title={t.statsExportHtmlTitle}
                data-action="open-export-html"
                disabled={exporting}
                onClick={() => setDialogOpen(true)}
              >
                <FileDown size={14} aria-hidden /> {t.statsExportHtmlBtn}
              </button>
            </>
          )}
          <button type="button" className="btn" onClick={p.onBackToCaches}>
            <List size={14} aria-hidden /> {t.statsBackToCaches}
          </button>
        </div>
      </div>

      {lowFound && (
        <div className="stats-warning" role="alert" data-warning="low-found">
          <strong>{t.statsLowFoundWarning}</strong>
          <span>
            {t.statsLowFoundRatio(dbFoundAll, allCount, formatDecimal((dbFoundAll / allCount) * 100, lang, 1))}
          </span>
        </div>
      )}

      {stats.totalFound === 0 ? (
        <section className="card stats-empty" data-empty="no-finds">
          <h3>{t.statsNoFoundTitle}</h3>
          <p className="muted">{t.statsNoFoundDesc}</p>
          {scope === "filtered" && (dbFoundAll > 0 || (p.labCacheFinds ?? 0) > 0) && (
            <button type="button" className="btn btn-primary" onClick={() => changeScope("all")}>
              {t.statsSwitchToAll}
            </button>
          )}{" "}
          <button type="button" className="btn" onClick={p.onBackToCaches}>
            {t.statsBackToCaches}
          </button>
        </section>
      ) : (
        <StatsBody
          b={{
            s: stats,
            p,
            x,
            own,
            selectedCell,
            setSelectedCell,
            selectedYear,
            setSelectedYear,
            selectedDay,
            setSelectedDay,
            recordOpen,
            setRecordOpen,
            selectedCountry,
            setSelectedCountry,
            attrFilter,
            setAttrFilter,
            show,
          }}
        />
      )}

      <StatsExportDialog
        open={dialogOpen}
        stats={stats}
        ownLogStats={own.stats}
        cacherName={p.cacherName ?? ""}
        options={options}
        exporting={exporting}
        copied={copied}
        lang={lang}
        t={t}
        todayIso={today}
        attributeName={p.attributeName}
        onChangeOptions={setOptions}
        onCopyProfileHtml={() => void copyProfileHtml()}
        onExportStandaloneHtml={() => void exportStandalone()}
        onClose={closeDialog}
      />
    </div>
  );
}

// The blocks of the tab, top to bottom.
function StatsBody({ b }: { b: BlockProps }) {
  return (
    <>
      <StatsKeyFigures b={b} />
      <StatsDistributions b={b} />
      <StatsStreaks b={b} />
      <StatsMatrix b={b} />
      <StatsCalendar b={b} />
      <StatsCountries b={b} />
      <StatsYears b={b} />
      <StatsPlaces b={b} />
      <StatsTopLists b={b} />
      <OwnLogsCard own={b.own} lang={b.p.lang} x={b.x} show={b.show} />
    </>
  );
}
