// The "Found Statistics" tab: key figures, badges, charts, heat maps, the country maps, record lists and
// the own-log statistics of the found caches, over the whole database or the filtered list.
import { ChevronDown, ChevronRight, Code, FileDown, List } from "lucide-react";
import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { errorText, invoke, saveFileDialog } from "../../lib/bridge";
import { formatCoordDdm, formatDistance, formatElevation, isLabType } from "../../lib/geo";
import type { Dictionary } from "../../lib/i18n";
import type { CacheRecord, DbStatus, Language, OwnLogStats } from "../../lib/types";
import { computeFoundStats, type FoundStats, type StatsCache } from "./compute";
import { CompassRose } from "./CompassRose";
import { CountryMapCard } from "./CountryMap";
import { localDayNumber, isoFromDays } from "./dates";
import { EN_DASH, formatDecimal, formatDt, formatInt, formatIsoDate, formatPct, statsHeatLevel } from "./format";
import {
  buildProfileHtml,
  buildStatsHtmlDocument,
  defaultExportOptions,
  effectiveOptions,
  optionAvailability,
  type AttributeNameOf,
  type StatsExportOptions,
} from "./html";
import { BarRow, Card, CacheLink, SelectionPanel, TypeBadge } from "./parts";
import {
  cumulativeLabel,
  daysUnit,
  last365Sentence,
  maxDistanceSentence,
  overallAverageSentence,
  perDaySentence,
  windowSentence,
} from "./sentences";
import { StatsExportDialog } from "./StatsExportDialog";
import { statsTexts, tierOf, type StatsTexts } from "./texts";
import "./stats.css";

export interface StatsViewProps {
  dbStatus: DbStatus;
  caches: readonly CacheRecord[];
  filteredCaches: readonly CacheRecord[];
  isFiltered: boolean;
  labCacheFinds: number | null | undefined;
  homeCoords: { lat: number; lon: number } | null;
  cacherName: string | null | undefined;
  lang: Language;
  t: Dictionary;
  // Whether the tab is shown: the own-log statistics are requested only then.
  visible: boolean;
  attributeName?: AttributeNameOf;
  attributeIcon?: (id: number, inc: boolean, size: number, title: string) => ReactNode;
  onShowInTable: (code: string) => void;
  onBackToCaches: () => void;
  onToast: (kind: "success" | "error", text: string) => void;
}

const DT = [1, 1.5, 2, 2.5, 3, 3.5, 4, 4.5, 5];
const MONTH_DAYS = [31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31];

export function hasFoundLab(caches: readonly CacheRecord[]): boolean {
  return caches.some((c) => c.found && isLabType(c.cacheType));
}

export function appliedLabFinds(
  scope: "all" | "filtered",
  caches: readonly CacheRecord[],
  labCacheFinds: number | null | undefined,
): number {
  if (scope !== "all" || hasFoundLab(caches) || typeof labCacheFinds !== "number" || !Number.isFinite(labCacheFinds))
    return 0;
  return Math.max(0, Math.floor(labCacheFinds));
}

function todayIso(): string {
  return isoFromDays(localDayNumber(new Date()));
}

// The own-log statistics, one request at a time and only while the tab is shown; triggers that come
// while a request runs or while hidden coalesce into one later request, and a stale answer is dropped.
function useOwnLogStats(args: { cacherName: string | null; gcCodes: string[] | null } | null, visible: boolean) {
  const [stats, setStats] = useState<OwnLogStats | null>(null);
  const [loading, setLoading] = useState(false);
  const [retry, setRetry] = useState(0);
  const current = useRef(args);
  current.current = args;
  const state = useRef<{ inFlight: boolean; done: object | null; alive: boolean }>({
    inFlight: false,
    done: null,
    alive: true,
  });
  useEffect(() => {
    const s = state.current;
    s.alive = true;
    return () => {
      s.alive = false;
    };
  }, []);
  useEffect(() => {
    const s = state.current;
    if (!args) {
      s.done = null;
      setStats(null);
      setLoading(false);
      return;
    }
    if (!visible || s.inFlight || s.done === args) return;
    s.inFlight = true;
    setLoading(true);
    const started = args;
    invoke("get_own_log_stats", started)
      .then(
        (answer) => answer,
        () => null,
      )
      .then((answer) => {
        s.inFlight = false;
        if (!s.alive) return;
        if (current.current === started) {
          s.done = started;
          setStats(answer);
          setLoading(false);
        } else {
          setRetry((r) => r + 1);
        }
      });
  }, [args, visible, retry]);
  return { stats, loading };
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
          s={stats}
          p={p}
          x={x}
          own={own}
          selectedCell={selectedCell}
          setSelectedCell={setSelectedCell}
          selectedYear={selectedYear}
          setSelectedYear={setSelectedYear}
          selectedDay={selectedDay}
          setSelectedDay={setSelectedDay}
          recordOpen={recordOpen}
          setRecordOpen={setRecordOpen}
          selectedCountry={selectedCountry}
          setSelectedCountry={setSelectedCountry}
          attrFilter={attrFilter}
          setAttrFilter={setAttrFilter}
          show={show}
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

interface BodyProps {
  s: FoundStats;
  p: StatsViewProps;
  x: StatsTexts;
  own: { stats: OwnLogStats | null; loading: boolean };
  selectedCell: [number, number] | null;
  setSelectedCell: (v: [number, number] | null) => void;
  selectedYear: number | null;
  setSelectedYear: (v: number | null) => void;
  selectedDay: [number, number] | null;
  setSelectedDay: (v: [number, number] | null) => void;
  recordOpen: boolean;
  setRecordOpen: (v: boolean) => void;
  selectedCountry: string | null;
  setSelectedCountry: (v: string | null) => void;
  attrFilter: "all" | "yes" | "no";
  setAttrFilter: (v: "all" | "yes" | "no") => void;
  show: (code: string) => void;
}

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

function Box(props: {
  k: string;
  v: ReactNode;
  s?: ReactNode;
  onClick?: () => void;
  disabled?: boolean;
  title?: string;
  id?: string;
}) {
  const inner = (
    <>
      <div className="k">{props.k}</div>
      <div className="v">{props.v}</div>
      {props.s !== undefined && <div className="s">{props.s}</div>}
    </>
  );
  return props.onClick ? (
    <button
      type="button"
      className="stats-box"
      onClick={props.onClick}
      disabled={props.disabled}
      title={props.title}
      data-box={props.id}
    >
      {inner}
    </button>
  ) : (
    <div className="stats-box" data-box={props.id}>
      {inner}
    </div>
  );
}

function StatsBody(b: BodyProps) {
  const { s, p, x, show } = b;
  const { t, lang } = p;
  const d = (iso: string | null | undefined) => formatIsoDate(iso, lang);
  const n = (v: number) => formatInt(v, lang);
  const share = (a: number, total: number) => (total > 0 ? formatPct((a / total) * 100, lang) : EN_DASH);
  const tier = tierOf(s.totalFound);
  const range = (a: string, z: string) => (a === z ? d(a) : `${d(a)} – ${d(z)}`);
  const days = (v: number) => `${n(v)} ${daysUnit(v, x, t.statsDaysUnit)}`;

  const kpiFoundSub =
    s.appliedLabFinds > 0
      ? t.statsKpiWithLabs(s.dbFoundCount, s.appliedLabFinds)
      : `${t.statsKpiOfTotal(s.totalInScope)} (${share(s.dbFoundCount, s.totalInScope)})`;
  const loopsSuffix = (loops: number) => (loops > 0 ? ` · ${t.statsKpiMatrixLoops(loops)}` : "");
  const firstType = s.byType[0];
  const yearsRange = s.years.length > 0 ? `${s.years[0]!.year} – ${s.years[s.years.length - 1]!.year}` : EN_DASH;

  const matrixSel = b.selectedCell ? (s.matrix[b.selectedCell[0]]?.[b.selectedCell[1]] ?? []) : [];
  const daySel = b.selectedDay ? (s.calendar[b.selectedDay[0]]?.[b.selectedDay[1]] ?? []) : [];
  const yearSel = b.selectedYear !== null ? s.years.find((y) => y.year === b.selectedYear) : undefined;
  const yearMonthMax = Math.max(0, ...s.years.flatMap((y) => y.months));
  const maxCum = Math.max(1, ...s.cumulativeByYear.map((c) => c.cumulative));
  const containerSum = s.byContainer.reduce((a, c) => a + c.count, 0);
  const [expanded, setExpanded] = useState<Set<string>>(() => {
    const first = s.byCountry[0];
    return new Set(first && first.states.length > 0 ? [first.country] : []);
  });
  useEffect(() => {
    if (b.selectedCountry) setExpanded((e) => (e.has(b.selectedCountry!) ? e : new Set([...e, b.selectedCountry!])));
  }, [b.selectedCountry]);
  const toggleCountry = (c: string) =>
    setExpanded((e) => {
      const next = new Set(e);
      if (next.has(c)) next.delete(c);
      else next.add(c);
      return next;
    });
  const attrs = s.topAttributes
    .filter((a) => b.attrFilter === "all" || (b.attrFilter === "yes" ? a.inc : !a.inc))
    .slice(0, 15);
  const attrMax = Math.max(1, ...attrs.map((a) => a.count));
  const ownerMax = Math.max(1, ...s.topOwners.map((o) => o.count));
  const month = (i: number) => t.statsMonthsShort(i);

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

      {s.byCountry.length > 0 && (
        <CountryMapCard
          byCountry={s.byCountry}
          lang={lang}
          t={t}
          selectedCountry={b.selectedCountry}
          onSelectCountry={b.setSelectedCountry}
        />
      )}
      <div className="stats-grid stats-two">
        <Card
          id="countries"
          title={t.statsSectionCountries}
          meta={t.statsCountriesMeta(s.distinctCountryCount, s.distinctStateCount)}
        >
          <div className="stats-bars">
            {s.byCountry.map((c) => {
              const open = expanded.has(c.country);
              const label =
                c.states.length > 0 ? (
                  <>
                    {open ? <ChevronDown size={12} aria-hidden /> : <ChevronRight size={12} aria-hidden />} {c.country}{" "}
                    ({c.states.length})
                  </>
                ) : (
                  c.country
                );
              const stateMax = Math.max(1, ...c.states.map((st) => st.count));
              return (
                <div
                  key={c.country}
                  data-country={c.country}
                  className={b.selectedCountry === c.country ? "is-selected" : undefined}
                >
                  <BarRow
                    label={label}
                    title={c.country}
                    count={c.count}
                    max={s.maxCountryCount}
                    floor={2}
                    keepFloor
                    color="#0ea5e9"
                    pct={c.pct}
                    lang={lang}
                    onClick={
                      c.states.length > 0
                        ? () => {
                            toggleCountry(c.country);
                            b.setSelectedCountry(open ? null : c.country);
                          }
                        : undefined
                    }
                  />
                  {open && c.states.length > 0 && (
                    <div className="stats-states">
                      {c.states.map((st) => (
                        <BarRow
                          key={st.state}
                          thin
                          label={st.state}
                          title={st.state}
                          count={st.count}
                          max={stateMax}
                          floor={2}
                          color="#6366f1"
                          pct={st.pct}
                          lang={lang}
                        />
                      ))}
                    </div>
                  )}
                </div>
              );
            })}
          </div>
          {s.distinctStateCount > 0 && <div className="stats-footnote">{t.statsCountriesClickHint}</div>}
        </Card>
        <Card id="containers" title={t.statsSectionContainers} meta={n(containerSum)}>
          <div className="stats-bars">
            {s.byContainer.map((c) => (
              <BarRow
                key={c.container}
                label={c.container}
                count={c.count}
                max={s.maxContainerCount}
                floor={2}
                color={c.color}
                pct={c.pct}
                lang={lang}
              />
            ))}
          </div>
        </Card>
      </div>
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
      <div className="stats-grid stats-two">
        {s.withDate > 0 && (
          <Card id="weekday" title={x.weekdayTitle} meta={n(s.withDate)}>
            <div className="stats-bars">
              {s.byWeekday.map((w) => (
                <BarRow
                  key={w.dayIndex}
                  label={x.weekdays[w.dayIndex]!}
                  count={w.count}
                  max={s.maxWeekdayCount}
                  floor={2}
                  color={w.dayIndex >= 5 ? "#10b981" : "#3b82f6"}
                  pct={w.pct}
                  lang={lang}
                />
              ))}
            </div>
          </Card>
        )}
        {s.elevationCount > 0 && s.highestCache && s.lowestCache && (
          <Card id="elevation" title={x.elevationTitle} meta={x.cachesMeta(s.elevationCount)}>
            <div className="stats-kv">
              <span className="k">{x.highestFind}</span>
              <span>
                {formatElevation(s.highestCache.elevation, lang)} · <CacheLink cache={s.highestCache} onShow={show} /> (
                {s.highestCache.name})
              </span>
              <span className="k">{x.lowestFind}</span>
              <span>
                {formatElevation(s.lowestCache.elevation, lang)} · <CacheLink cache={s.lowestCache} onShow={show} /> (
                {s.lowestCache.name})
              </span>
              <span className="k">{x.averageElevation}</span>
              <span>{formatElevation(s.elevationAvg, lang)}</span>
            </div>
            <div className="stats-bars" style={{ marginTop: 10 }}>
              {s.elevationBands.map((band) => (
                <BarRow
                  key={band.key}
                  label={lang === "en" ? band.labelEn : band.labelDe}
                  count={band.count}
                  max={s.maxElevationBandCount}
                  floor={2}
                  color={band.color}
                  pct={band.pct}
                  lang={lang}
                />
              ))}
            </div>
          </Card>
        )}
      </div>
      {s.distanceStats && (
        <Card id="distance" title={x.distanceTitle} meta={x.cachesMeta(s.distanceStats.count)}>
          <div className="stats-kv">
            <span className="k">{x.farthestFind}</span>
            <span>
              {formatDistance(s.distanceStats.farthest.km, lang)} ·{" "}
              <CacheLink cache={s.distanceStats.farthest.cache} onShow={show} /> ({s.distanceStats.farthest.cache.name})
            </span>
            <span className="k">{x.nearestFind}</span>
            <span>
              {s.distanceStats.nearest.km >= 1 && `${formatDistance(s.distanceStats.nearest.km, lang)} · `}
              <CacheLink cache={s.distanceStats.nearest.cache} onShow={show} /> ({s.distanceStats.nearest.cache.name})
            </span>
            <span className="k">{x.averageDistance}</span>
            <span>{formatDistance(s.distanceStats.avgKm, lang)}</span>
          </div>
          <div className="stats-bars" style={{ marginTop: 10 }}>
            {s.distanceStats.bands.map((band) => (
              <BarRow
                key={band.key}
                label={lang === "en" ? band.labelEn : band.labelDe}
                count={band.count}
                max={s.distanceStats!.maxBandCount}
                floor={2}
                color={band.color}
                pct={band.pct}
                lang={lang}
              />
            ))}
          </div>
        </Card>
      )}

      {(s.compassStats || s.geoExtremes) && (
        <Card
          id="compass"
          title={x.compassTitle}
          meta={s.compassStats ? x.cachesMeta(s.compassStats.count) : undefined}
        >
          {s.compassStats ? (
            <div className="stats-compass">
              <CompassRose compass={s.compassStats} lang={lang} />
              <div className="stats-bars">
                {s.compassStats.sectors.map((q) => (
                  <BarRow
                    key={q.key}
                    label={lang === "en" ? q.labelEn : q.labelDe}
                    count={q.count}
                    countText={`${n(q.count)} (${formatPct(q.pct, lang)})`}
                    max={s.compassStats!.maxSectorCount}
                    floor={3}
                    color="#10b981"
                    lang={lang}
                    wide
                    extra={`max ${q.count > 0 ? formatDistance(q.maxKm, lang) : EN_DASH}`}
                  />
                ))}
              </div>
            </div>
          ) : (
            <p className="muted">{x.compassNoHome}</p>
          )}
          {s.geoExtremes && (
            <div className="stats-extremes">
              {(
                [
                  [x.northernmost, s.geoExtremes.north, formatCoordDdm(s.geoExtremes.north.lat, "N", "S", 2)],
                  [x.southernmost, s.geoExtremes.south, formatCoordDdm(s.geoExtremes.south.lat, "N", "S", 2)],
                  [x.easternmost, s.geoExtremes.east, formatCoordDdm(s.geoExtremes.east.lon, "E", "W", 3)],
                  [x.westernmost, s.geoExtremes.west, formatCoordDdm(s.geoExtremes.west.lon, "E", "W", 3)],
                ] as [string, StatsCache, string][]
              ).map(([k, c, coord]) => (
                <Box key={k} k={k} v={c.name} s={`${c.gcCode} · ${coord}`} onClick={() => show(c.gcCode)} />
              ))}
            </div>
          )}
        </Card>
      )}

      {(s.topOwners.length > 0 || s.topAttributes.length > 0) && (
        <div className="stats-grid stats-two">
          <Card id="owners" title={x.topOwners} meta={`${n(s.distinctOwnerCount)} ${x.ownersUnit}`}>
            {s.topOwners.length === 0 ? (
              <p className="muted">{x.noOwners}</p>
            ) : (
              <div className="stats-bars">
                {s.topOwners.map((o, i) => (
                  <BarRow
                    key={o.owner}
                    label={`#${i + 1} ${o.owner}`}
                    title={o.owner}
                    count={o.count}
                    max={ownerMax}
                    floor={4}
                    color="#10b981"
                    pct={o.pct}
                    lang={lang}
                  />
                ))}
              </div>
            )}
          </Card>
          <Card
            id="attributes"
            title={x.topAttributes}
            meta={
              <span className="stats-tabs">
                {(["all", "yes", "no"] as const).map((f) => (
                  <button
                    key={f}
                    type="button"
                    className={b.attrFilter === f ? "active" : ""}
                    onClick={() => b.setAttrFilter(f)}
                  >
                    {f === "all" ? x.attrAll : f === "yes" ? x.attrYes : x.attrNo}
                  </button>
                ))}
              </span>
            }
          >
            {attrs.length === 0 ? (
              <p className="muted">{x.noAttributes}</p>
            ) : (
              <div className="stats-bars">
                {attrs.map((a) => {
                  const name = p.attributeName?.(a.attributeId, lang) ?? `#${a.attributeId}`;
                  const title = `${name} ${a.inc ? x.attrYesTag : x.attrNoTag}`;
                  return (
                    <BarRow
                      key={`${a.attributeId}-${a.inc}`}
                      label={
                        <>
                          {p.attributeIcon?.(a.attributeId, a.inc, 20, title)} {name}
                        </>
                      }
                      title={title}
                      count={a.count}
                      max={attrMax}
                      floor={4}
                      color={a.inc ? "#10b981" : "#ef4444"}
                      pct={a.pct}
                      lang={lang}
                    />
                  );
                })}
              </div>
            )}
          </Card>
        </div>
      )}

      {(s.favoriteStats || s.oldestCaches.length > 0) && (
        <div className="stats-grid stats-two">
          <Card
            id="favorites"
            title={x.favoritesTitle}
            meta={s.favoriteStats ? `${n(s.favoriteStats.total)} FP` : undefined}
          >
            {!s.favoriteStats ? (
              <p className="muted">{x.noFavorites}</p>
            ) : (
              <>
                <div className="stats-kv">
                  <span className="k">{x.favTotalAvg}</span>
                  <span>
                    {n(s.favoriteStats.total)} FP · Ø {formatDecimal(s.favoriteStats.avg, lang, 1)} FP
                  </span>
                  <span className="k">{x.favMedianWith}</span>
                  <span>
                    {formatDecimal(s.favoriteStats.median, lang, 1)} FP · {n(s.favoriteStats.withFavoritesCount)} /{" "}
                    {n(s.favoriteStats.count)}
                  </span>
                </div>
                {s.favoriteStats.topCaches.map((c, i) => (
                  <button key={c.id} type="button" className="stats-list-row" onClick={() => show(c.gcCode)}>
                    <span>#{i + 1}</span>
                    <span style={{ color: c.cacheType ? undefined : undefined }}>
                      <TypeBadge type={c.cacheType} />
                    </span>
                    <span className="label">{c.name}</span>
                    <code>{c.gcCode}</code>
                    <strong>{n(c.favoritePoints ?? 0)} FP</strong>
                  </button>
                ))}
              </>
            )}
          </Card>
          <Card
            id="oldest"
            title={x.oldestTitle}
            meta={
              s.avgCacheAgeDaysAtFind !== null
                ? x.ageMeta(formatDecimal(s.avgCacheAgeDaysAtFind / 365.25, lang, 1))
                : undefined
            }
          >
            {s.oldestCaches.length === 0 ? (
              <p className="muted">{x.noPlacedDates}</p>
            ) : (
              s.oldestCaches.map((o, i) => (
                <button key={o.cache.id} type="button" className="stats-list-row" onClick={() => show(o.cache.gcCode)}>
                  <span>#{i + 1}</span>
                  <TypeBadge type={o.cache.cacheType} />
                  <span className="label">{o.cache.name}</span>
                  <code>{o.cache.gcCode}</code>
                  <span>
                    {d(o.iso)}
                    {o.ageDaysAtFind !== null &&
                      ` · ${formatDecimal(o.ageDaysAtFind / 365.25, lang, 1)} ${x.yearsUnit}`}
                  </span>
                </button>
              ))
            )}
          </Card>
        </div>
      )}

      <OwnLogsCard own={b.own} lang={lang} x={x} show={show} />
    </>
  );
}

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

function OwnLogsCard(p: {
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
