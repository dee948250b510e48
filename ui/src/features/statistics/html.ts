// The statistics as HTML: the profile fragment (inline styles and tables only, for the geocaching
// profile) and the standalone page with maps, compass rose, toolbar and print layout. Every value from
// caches, logs or settings is escaped.
import { escapeHtml, formatCoordsDdm, formatDistance, formatElevation, isLabType } from "../../lib/geo";
import type { Dictionary } from "../../lib/i18n";
import type { Language, OwnLogStats } from "../../lib/types";
import type { FoundStats, StatsCache } from "./compute";
import { loadCountryMapDataset, mergeCountryCounts, HEAT_COLORS, renderCountryMapSvg } from "./countries";
import { EN_DASH, formatDecimal, formatInt, formatIsoDate } from "./format";
import {
  cumulativeLabel,
  isoWeekText,
  last365Sentence,
  maxDistanceSentence,
  overallAverageSentence,
  perDaySentence,
  windowSentence,
} from "./sentences";
import { statsTexts, tierOf, type StatsTexts } from "./texts";

export const PRODUCT_URL = "https://trevanto.app";
export const SHORT_LINK_HOST = "https://coord.info";

export const EXPORT_OPTION_KEYS = [
  "includeBadges",
  "includeOverview",
  "includeMatrix",
  "includeCalendar",
  "includeJasmer",
  "includeYearMonth",
  "includeWeekday",
  "includeTypes",
  "includeContainers",
  "includeCountries",
  "includeElevation",
  "includeDistance",
  "includeCompass",
  "includeOwnersAndAttributes",
  "includeFavoritesAndOldest",
  "includeOwnLogs",
  "includeMilestones",
] as const;

export type ExportOptionKey = (typeof EXPORT_OPTION_KEYS)[number];
export type StatsExportOptions = Partial<Record<ExportOptionKey, boolean>>;

export function defaultExportOptions(): Record<ExportOptionKey, boolean> {
  return Object.fromEntries(EXPORT_OPTION_KEYS.map((k) => [k, true])) as Record<ExportOptionKey, boolean>;
}

export type AttributeNameOf = (id: number, lang: Language) => string | null;

export interface HtmlInput {
  stats: FoundStats;
  cacherName: string | null | undefined;
  lang: Language;
  t: Dictionary;
  options: StatsExportOptions;
  ownLogStats: OwnLogStats | null;
  attributeName?: AttributeNameOf;
  // The date shown in the header and footer (local date, as in the tab).
  todayIso: string;
}

const e = (v: string | number) => escapeHtml(String(v));
const on = (o: StatsExportOptions, k: ExportOptionKey) => o[k] !== false;

function sectionTitle(title: string, pill?: string): string {
  const p = pill
    ? `<span style="float:right;font-size:11px;font-weight:600;color:#059669;background:#ecfdf5;border:1px solid #a7f3d0;border-radius:10px;padding:1px 8px">${e(pill)}</span>`
    : "";
  return `<div style="margin:18px 0 8px;padding-bottom:4px;border-bottom:2px solid #10b981;font-size:14px;font-weight:bold;color:#0f172a">${p}${e(title)}</div>`;
}

const CELL = "padding:4px 0;border-bottom:1px solid #e2e8f0";

function barRow(label: string, count: number, max: number, color: string, lang: Language, pct?: number): string {
  const width = max > 0 ? Math.max(count > 0 ? 2 : 0, Math.round((count / max) * 100)) : 0;
  const share =
    pct === undefined
      ? ""
      : `<td style="${CELL};width:54px;color:#64748b;font-size:12px;text-align:right">${e(formatDecimal(pct, lang, 1))} %</td>`;
  return (
    `<tr><td style="${CELL};width:30%;max-width:0;overflow:hidden;text-overflow:ellipsis;white-space:nowrap;color:#1e293b;font-weight:500">${e(label)}</td>` +
    `<td style="${CELL};padding-left:8px;padding-right:8px"><div style="background:#e2e8f0;height:12px;border-radius:4px"><div style="background:${color};width:${width}%;height:12px;border-radius:4px"></div></div></td>` +
    `<td style="${CELL};width:62px;font-weight:bold;color:#0f172a;text-align:right">${e(formatInt(count, lang))}</td>${share}</tr>`
  );
}

const barTable = (rows: string[]) => `<table style="width:100%;border-collapse:collapse">${rows.join("")}</table>`;

export function gcLink(code: string): string {
  const c = code.trim().toUpperCase();
  const font = "font-family:Consolas,Monaco,monospace;font-weight:bold";
  if (/^GC[A-Z0-9]+$/.test(c)) {
    return `<a href="${SHORT_LINK_HOST}/${e(c)}" target="_blank" rel="noopener" style="color:#059669;${font};text-decoration:none">${e(c)}</a>`;
  }
  return `<span style="color:#ea580c;${font}">${e(c)}</span>`;
}

function heat(count: number, max: number): { bg: string; fg: string } {
  if (count <= 0) return { bg: "#f1f5f9", fg: "#94a3b8" };
  if (max <= 1) return { bg: "#10b981", fg: "#ffffff" };
  const r = Math.log(1 + count) / Math.log(1 + max);
  const bg = r < 0.25 ? "#d1fae5" : r < 0.5 ? "#6ee7b7" : r < 0.78 ? "#10b981" : "#047857";
  return { bg, fg: r >= 0.5 ? "#ffffff" : "#065f46" };
}

const HEAD = "color:#475569;background:#f8fafc;font-weight:600;text-align:center;padding:3px";

function heatCell(count: number, max: number, text: string): string {
  const h = heat(count, max);
  return `<td style="background:${h.bg};color:${h.fg};font-size:11px;font-weight:600;text-align:center;border-radius:3px;padding:3px">${e(text)}</td>`;
}

const EMPTY_CELL = `<td style="background:#e2e8f0"></td>`;

function kvTable(rows: [string, string][], labelWidth = "34%"): string {
  return (
    `<table style="width:100%;border-collapse:collapse;background:#ffffff;border:1px solid #e2e8f0">` +
    rows
      .map(
        ([k, v]) =>
          `<tr><td style="${CELL};padding:5px 8px;width:${labelWidth};color:#475569;font-weight:600">${e(k)}</td><td style="${CELL};padding:5px 8px">${v}</td></tr>`,
      )
      .join("") +
    `</table>`
  );
}

function badges(s: FoundStats, lang: Language, x: StatsTexts): string {
  const neutral = { bg: "#f8fafc", border: "#cbd5e1", accent: "#334155" };
  const green = { bg: "#ecfdf5", border: "#6ee7b7", accent: "#047857" };
  const cards: { title: string; value: string; line: string; c: { bg: string; border: string; accent: string } }[] = [];
  const tier = tierOf(s.totalFound);
  cards.push({
    title: x.totalFinds,
    value: formatInt(s.totalFound, lang),
    line: lang === "en" ? tier.en : tier.de,
    c: tier.page,
  });
  const share = (a: number, b: number) => `${Math.round((a / b) * 100)} %`;
  cards.push({
    title: x.matrixPageBadge,
    value: `${s.matrixFilled} / 81`,
    line: s.matrixLoops > 0 ? x.loops(s.matrixLoops) : share(s.matrixFilled, 81),
    c: s.matrixFilled === 81 ? green : neutral,
  });
  cards.push({
    title: x.calendarPageBadge,
    value: `${s.calendarFilled} / 366`,
    line: s.calendarLoops > 0 ? x.loops(s.calendarLoops) : share(s.calendarFilled, 366),
    c: s.calendarFilled >= 365 ? green : neutral,
  });
  if (s.jasmer.total > 0) {
    cards.push({
      title: x.jasmer,
      value: `${s.jasmer.filled} / ${s.jasmer.total}`,
      line: share(s.jasmer.filled, s.jasmer.total),
      c: s.jasmer.filled === s.jasmer.total ? { bg: "#fffbeb", border: "#fcd34d", accent: "#b45309" } : neutral,
    });
  }
  if (s.longestStreak) {
    cards.push({
      title: x.longestStreakBadge,
      value: x.daysText(s.longestStreak.days),
      line: formatIsoDate(s.longestStreak.startIso, lang),
      c: { bg: "#fff7ed", border: "#fdba74", accent: "#c2410c" },
    });
  }
  if (s.distinctCountryCount > 0) {
    cards.push({
      title: x.countriesBadge,
      value: formatInt(s.distinctCountryCount, lang),
      line: s.distinctStateCount > 0 ? x.regions(s.distinctStateCount) : x.explorer,
      c: { bg: "#eff6ff", border: "#93c5fd", accent: "#1d4ed8" },
    });
  }
  if (s.highestCache) {
    cards.push({
      title: x.highestFind,
      value: formatElevation(s.highestCache.elevation, lang),
      line: s.highestCache.gcCode.trim().toUpperCase(),
      c: { bg: "#ecfeff", border: "#67e8f9", accent: "#0e7490" },
    });
  }
  if (s.distanceStats) {
    cards.push({
      title: x.farthestFind,
      value: formatDistance(s.distanceStats.farthest.km, lang),
      line: s.distanceStats.farthest.cache.gcCode.trim().toUpperCase(),
      c: { bg: "#f5f3ff", border: "#c4b5fd", accent: "#6d28d9" },
    });
  }
  const card = (k: (typeof cards)[number]) =>
    `<td style="width:25%;background:${k.c.bg};border:1px solid ${k.c.border};border-radius:8px;text-align:center;padding:8px 6px;vertical-align:top">` +
    `<div style="font-size:10px;text-transform:uppercase;letter-spacing:0.4px;color:#64748b;font-weight:600">${e(k.title)}</div>` +
    `<div style="font-size:16px;font-weight:800;color:${k.c.accent}">${e(k.value)}</div>` +
    `<div style="font-size:10px;color:#475569">${e(k.line)}</div></td>`;
  const rows: string[] = [];
  for (let i = 0; i < cards.length; i += 4) {
    const row = cards.slice(i, i + 4);
    const filler = row.length < 4 ? `<td colspan="${4 - row.length}"></td>` : "";
    rows.push(`<tr>${row.map(card).join("")}${filler}</tr>`);
  }
  return `<table style="width:100%;border-collapse:separate;border-spacing:6px">${rows.join("")}</table>`;
}

function overview(s: FoundStats, lang: Language, t: Dictionary, x: StatsTexts): string {
  const d = (iso: string | null | undefined) => formatIsoDate(iso, lang);
  const streak = (v: { days: number; startIso: string; endIso: string } | null) =>
    v ? `${formatInt(v.days, lang)} ${t.statsDaysUnit} (${d(v.startIso)} – ${d(v.endIso)})` : EN_DASH;
  const monthName = (m: number) => t.statsMonthsShort(m - 1);
  const rows: [string, string][] = [
    [t.statsKpiFound, `<b>${e(formatInt(s.totalFound, lang))}</b>`],
    [x.firstLast, e(s.firstIso && s.lastIso ? `${d(s.firstIso)} – ${d(s.lastIso)}` : EN_DASH)],
    [x.last365, e(last365Sentence(s, lang, x))],
    [x.overallAverage, e(overallAverageSentence(s, lang, x) ?? EN_DASH)],
    [t.statsStreakLongest, e(streak(s.longestStreak))],
    [t.statsStreakCurrent, e(streak(s.currentStreak))],
    [
      t.statsRecordDay,
      e(s.recordDay ? `${formatInt(s.recordDay.count, lang)} ${t.statsFindsUnit} (${d(s.recordDay.iso)})` : EN_DASH),
    ],
    [x.mostCountriesDay, e(perDaySentence(s.mostCountriesInDay, lang))],
    [x.mostStatesDay, e(perDaySentence(s.mostStatesInDay, lang))],
    [x.maxDistanceDay, e(maxDistanceSentence(s, lang, x))],
    [x.fastest100, e(windowSentence(s.fastest100, lang, x, t.statsDaysUnit))],
    [x.last100, e(windowSentence(s.last100, lang, x, t.statsDaysUnit))],
  ];
  if (s.fastest1000 || s.last1000) {
    rows.push([x.fastest1000, e(windowSentence(s.fastest1000, lang, x, t.statsDaysUnit))]);
    rows.push([x.last1000, e(windowSentence(s.last1000, lang, x, t.statsDaysUnit))]);
  }
  rows.push([
    t.statsAvgPerDay,
    e(
      x.avgPerDayText(
        formatInt(s.activeDays, lang),
        s.avgPerActiveDay === null ? EN_DASH : formatDecimal(s.avgPerActiveDay, lang, 2),
      ),
    ),
  ]);
  rows.push([t.statsLongestGap, e(streak(s.longestGap))]);
  rows.push([
    x.bestMonth,
    e(
      s.bestMonth
        ? `${formatInt(s.bestMonth.count, lang)} ${t.statsFindsUnit} (${monthName(s.bestMonth.month)} ${s.bestMonth.year})`
        : EN_DASH,
    ),
  ]);
  rows.push([
    x.bestWeek,
    e(s.bestWeek ? `${formatInt(s.bestWeek.count, lang)} ${t.statsFindsUnit} (${isoWeekText(s, x)})` : EN_DASH),
  ]);
  rows.push([
    x.avgDt,
    e(
      s.avgD !== null && s.avgT !== null
        ? `D ${formatDecimal(s.avgD, lang, 2)} / T ${formatDecimal(s.avgT, lang, 2)}`
        : EN_DASH,
    ),
  ]);
  const o = s.oldestPlacedCache;
  rows.push([t.statsOldestCache, o ? `${e(d(o.iso))} · ${gcLink(o.cache.gcCode)} (${e(o.cache.name)})` : EN_DASH]);
  return sectionTitle(x.overviewTitle) + kvTable(rows);
}

const DT_VALUES = [1, 1.5, 2, 2.5, 3, 3.5, 4, 4.5, 5];

function matrix(s: FoundStats, lang: Language, t: Dictionary, x: StatsTexts): string {
  const pill = `${s.matrixFilled} / 81${s.matrixLoops > 0 ? x.loopsPill(s.matrixLoops) : ""}`;
  const head = `<tr><td style="${HEAD}">${e(t.statsMatrixAxisD)}</td>${DT_VALUES.map((v) => `<td style="${HEAD}">${e(formatDecimal(v, lang, 1))}</td>`).join("")}<td style="${HEAD}">Σ</td></tr>`;
  const rows = DT_VALUES.map(
    (v, d) =>
      `<tr><td style="${HEAD}">${e(formatDecimal(v, lang, 1))}</td>${s.matrix[d]!.map((cell) => heatCell(cell.length, s.matrixMaxCell, cell.length > 0 ? formatInt(cell.length, lang) : EN_DASH)).join("")}<td style="${HEAD}">${e(formatInt(s.matrixRowSums[d]!, lang))}</td></tr>`,
  ).join("");
  const total = `<td style="font-weight:800;color:#059669;background:#ecfdf5;text-align:center;padding:3px">${e(formatInt(s.matrixTotal, lang))}</td>`;
  const foot = `<tr><td style="${HEAD}">Σ</td>${s.matrixColSums.map((c) => `<td style="${HEAD}">${e(formatInt(c, lang))}</td>`).join("")}${total}</tr>`;
  return (
    sectionTitle(t.statsSectionMatrix, pill) +
    `<table style="width:100%;border-collapse:separate;border-spacing:2px">${head}${rows}${foot}</table>`
  );
}

function calendar(s: FoundStats, lang: Language, t: Dictionary, x: StatsTexts): string {
  const pill = `${s.calendarFilled} / 366${s.calendarLoops > 0 ? x.loopsPill(s.calendarLoops) : ""}`;
  const head = `<tr><td></td>${Array.from({ length: 31 }, (_, i) => `<td style="${HEAD};font-size:9px;padding:1px">${i + 1}</td>`).join("")}</tr>`;
  const rows = s.calendar
    .map(
      (month, m) =>
        `<tr><td style="${HEAD};font-size:10px">${e(t.statsMonthsShort(m))}</td>${month
          .map((cell) =>
            cell === null
              ? EMPTY_CELL
              : heatCell(cell.length, s.calendarMaxCell, cell.length > 0 ? formatInt(cell.length, lang) : ""),
          )
          .join("")}</tr>`,
    )
    .join("");
  return (
    sectionTitle(t.statsSectionCalendar366, pill) +
    `<table style="width:100%;border-collapse:separate;border-spacing:1px;font-size:10px">${head}${rows}</table>`
  );
}

function monthHead(label: string, t: Dictionary): string {
  return `<tr><td style="${HEAD}">${e(label)}</td>${Array.from({ length: 12 }, (_, m) => `<td style="${HEAD}">${e(t.statsMonthsShort(m))}</td>`).join("")}<td style="${HEAD}">Σ</td></tr>`;
}

function jasmer(s: FoundStats, lang: Language, t: Dictionary, x: StatsTexts): string {
  const j = s.jasmer;
  const pill = `${j.filled} / ${j.total} (${j.total > 0 ? Math.round((j.filled / j.total) * 100) : 0} %)`;
  const rows = j.rows
    .map((r) => {
      const sum = r.months.reduce<number>((a, v) => a + (v ?? 0), 0);
      const cells = r.months
        .map((v) => (v === null ? EMPTY_CELL : heatCell(v, j.maxCell, v > 0 ? formatInt(v, lang) : EN_DASH)))
        .join("");
      return `<tr><td style="${HEAD}">${r.year}</td>${cells}<td style="${HEAD}">${e(formatInt(sum, lang))}</td></tr>`;
    })
    .join("");
  return (
    sectionTitle(x.jasmerTitle, pill) +
    `<table style="width:100%;border-collapse:separate;border-spacing:2px">${monthHead(x.year, t)}${rows}</table>`
  );
}

function yearMonth(s: FoundStats, lang: Language, t: Dictionary, x: StatsTexts): string {
  const max = Math.max(0, ...s.years.flatMap((y) => y.months));
  const rows = s.years
    .map(
      (y) =>
        `<tr><td style="${HEAD}">${y.year}</td>${y.months.map((v) => heatCell(v, max, v > 0 ? formatInt(v, lang) : EN_DASH)).join("")}<td style="font-weight:800;color:#059669;background:#ecfdf5;text-align:center;padding:3px">${e(formatInt(y.count, lang))}</td></tr>`,
    )
    .join("");
  const maxCum = Math.max(1, ...s.cumulativeByYear.map((c) => c.cumulative));
  const bars = s.cumulativeByYear
    .map(
      (c) =>
        `<td style="height:128px;vertical-align:bottom;text-align:center;font-size:10px;color:#475569">${e(cumulativeLabel(c.cumulative, lang))}<div style="background:#10b981;height:${Math.max(2, Math.round((c.cumulative / maxCum) * 110))}px;border-radius:3px 3px 0 0;margin:2px auto 0;width:70%"></div></td>`,
    )
    .join("");
  const labels = s.cumulativeByYear
    .map((c) => `<td style="text-align:center;font-size:10px;color:#64748b">${String(c.year).slice(-2)}</td>`)
    .join("");
  return (
    sectionTitle(x.yearMonthTitle, x.yearsMeta(s.years.length)) +
    `<table style="width:100%;border-collapse:separate;border-spacing:2px">${monthHead(x.year, t)}${rows}</table>` +
    `<div style="margin:10px 0 4px;font-weight:600;color:#334155">${e(x.cumulativeTitle)}</div>` +
    `<table style="width:100%;border-collapse:collapse"><tr>${bars}</tr><tr>${labels}</tr></table>`
  );
}

function weekdays(s: FoundStats, lang: Language, x: StatsTexts): string {
  return (
    sectionTitle(x.weekdayTitle) +
    barTable(
      s.byWeekday.map((w) =>
        barRow(
          x.weekdays[w.dayIndex]!,
          w.count,
          s.maxWeekdayCount,
          w.dayIndex >= 5 ? "#10b981" : "#3b82f6",
          lang,
          w.pct,
        ),
      ),
    )
  );
}

function countries(s: FoundStats, lang: Language, t: Dictionary, x: StatsTexts, standalone: boolean): string {
  let out = sectionTitle(t.statsSectionCountries, formatInt(s.distinctCountryCount, lang));
  if (standalone) {
    const data = loadCountryMapDataset();
    const counts = mergeCountryCounts(s.byCountry, data);
    const legend = (max: number) =>
      `<div style="margin-top:6px;font-size:11px;color:#64748b">0 ${HEAT_COLORS.map((c) => `<span style="display:inline-block;width:12px;height:9px;background:${c.fill};border:1px solid ${c.stroke};vertical-align:middle"></span>`).join(" ")} ${e(formatInt(max, lang))}</div>`;
    const card = (title: string, meta: string, svg: string, max: number) =>
      `<div style="background:#ffffff;border:1px solid #e2e8f0;border-radius:8px;padding:8px"><div style="font-weight:600;margin-bottom:4px">${e(title)} <span style="color:#059669;font-weight:500;font-size:11px">${e(meta)}</span></div>${svg}${legend(max)}</div>`;
    out +=
      `<div class="trvn-maps-grid">` +
      card(
        t.statsMapScopeEurope,
        t.statsMapEuropeMeta(counts.europeFoundCount, data.totalEuropeCount),
        renderCountryMapSvg("europe", counts, lang, t),
        counts.maxEuropeCount,
      ) +
      card(
        t.statsMapScopeWorld,
        t.statsMapWorldMeta(counts.worldFoundCount),
        renderCountryMapSvg("world", counts, lang, t),
        counts.maxWorldCount,
      ) +
      `</div>`;
  }
  out += barTable(
    s.byCountry.slice(0, 25).map((c) => barRow(c.country, c.count, s.maxCountryCount, "#0ea5e9", lang, c.pct)),
  );
  const withStates = s.byCountry.find((c) => c.country !== t.statsUnknownLabel && c.states.length > 0);
  if (withStates) {
    const maxState = Math.max(1, ...withStates.states.map((st) => st.count));
    out +=
      `<div style="margin:10px 0 4px;font-weight:600;color:#334155">${e(x.statesCaption(withStates.country, withStates.states.length))}</div>` +
      barTable(
        withStates.states.slice(0, 20).map((st) => barRow(st.state, st.count, maxState, "#6366f1", lang, st.pct)),
      );
  }
  return out;
}

const cacheRef = (c: StatsCache) => `${gcLink(c.gcCode)} (${e(c.name)})`;

function elevation(s: FoundStats, lang: Language, x: StatsTexts): string {
  const line = (c: StatsCache | null) =>
    c ? `<b>${e(formatElevation(c.elevation, lang))}</b> · ${cacheRef(c)}` : EN_DASH;
  return (
    sectionTitle(x.elevationTitle, x.cachesMeta(s.elevationCount)) +
    kvTable([
      [x.highestFind, line(s.highestCache)],
      [x.lowestFind, line(s.lowestCache)],
      [x.averageElevation, `<b>${e(formatElevation(s.elevationAvg, lang))}</b>`],
    ]) +
    barTable(
      s.elevationBands.map((b) =>
        barRow(lang === "en" ? b.labelEn : b.labelDe, b.count, s.maxElevationBandCount, b.color, lang, b.pct),
      ),
    )
  );
}

function distance(s: FoundStats, lang: Language, x: StatsTexts): string {
  const d = s.distanceStats!;
  return (
    sectionTitle(x.distanceTitle, x.cachesMeta(d.count)) +
    kvTable([
      [x.farthestFind, `<b>${e(formatDistance(d.farthest.km, lang))}</b> · ${cacheRef(d.farthest.cache)}`],
      [
        x.nearestFind,
        `${d.nearest.km >= 1 ? `<b>${e(formatDistance(d.nearest.km, lang))}</b> · ` : ""}${cacheRef(d.nearest.cache)}`,
      ],
      [x.averageDistance, `<b>${e(formatDistance(d.avgKm, lang))}</b>`],
    ]) +
    barTable(
      d.bands.map((b) => barRow(lang === "en" ? b.labelEn : b.labelDe, b.count, d.maxBandCount, b.color, lang, b.pct)),
    )
  );
}

function milestones(s: FoundStats, lang: Language, t: Dictionary): string {
  const rows = s.milestones
    .map((m) => {
      const code = isLabType(m.cache.cacheType)
        ? `<span style="color:#ea580c;font-family:Consolas,Monaco,monospace;font-weight:bold">LAB</span>`
        : gcLink(m.cache.gcCode);
      return `<tr><td style="${CELL};font-weight:bold;color:#059669;width:70px">#${m.number}</td><td style="${CELL};width:90px">${e(formatIsoDate(m.iso, lang))}</td><td style="${CELL};width:90px">${code}</td><td style="${CELL}">${e(m.cache.name)}</td></tr>`;
    })
    .join("");
  return (
    sectionTitle(t.statsSectionMilestones, formatInt(s.milestones.length, lang)) +
    `<table style="width:100%;border-collapse:collapse">${rows}</table>`
  );
}

export function compassRoseSvg(s: FoundStats, lang: Language): string {
  const x = statsTexts(lang);
  const c = s.compassStats!;
  const max = Math.max(1, ...c.sectors.map((q) => q.count));
  const pt = (deg: number, r: number) => {
    const a = ((deg - 90) * Math.PI) / 180;
    return `${(110 + r * Math.cos(a)).toFixed(1)} ${(110 + r * Math.sin(a)).toFixed(1)}`;
  };
  const rings = [18.5, 37, 55.5, 74]
    .map((r) => `<circle cx="110" cy="110" r="${r}" fill="none" stroke="#cbd5e1" stroke-dasharray="2 3"/>`)
    .join("");
  const axes = `<line x1="110" y1="36" x2="110" y2="184" stroke="#cbd5e1"/><line x1="36" y1="110" x2="184" y2="110" stroke="#cbd5e1"/>`;
  const wedges = c.sectors
    .map((q, i) => {
      if (q.count <= 0) return "";
      const r = Math.max(10, (q.count / max) * 74);
      const label = lang === "en" ? q.labelEn : q.labelDe;
      return `<path d="M110 110L${pt(i * 45 - 20, r)}A${r.toFixed(1)} ${r.toFixed(1)} 0 0 1 ${pt(i * 45 + 20, r)}Z" fill="#10b981" fill-opacity="0.78" stroke="#ffffff" stroke-width="1.5"><title>${e(`${label}: ${q.count}`)}</title></path>`;
    })
    .join("");
  const letters = x.compassLetters
    .map((l, i) => {
      const [px, py] = pt(i * 45, 92).split(" ");
      return `<text x="${px}" y="${py}" text-anchor="middle" dominant-baseline="middle" fill="#334155" font-weight="bold" font-size="${i % 2 === 0 ? 12 : 10}">${e(l)}</text>`;
    })
    .join("");
  return (
    `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 220 220" width="190" height="190" style="display:block;margin:0 auto">` +
    `${rings}${axes}${wedges}${letters}<circle cx="110" cy="110" r="5" fill="#ffffff" stroke="#10b981" stroke-width="2"/></svg>`
  );
}

function compass(s: FoundStats, lang: Language, x: StatsTexts, standalone: boolean): string {
  let out = sectionTitle(x.compassPageTitle, s.compassStats ? x.cachesMeta(s.compassStats.count) : undefined);
  if (s.compassStats) {
    if (standalone) out += compassRoseSvg(s, lang);
    const max = s.compassStats.maxSectorCount;
    out += barTable(
      s.compassStats.sectors.map((q) =>
        barRow(lang === "en" ? q.labelEn : q.labelDe, q.count, max, "#10b981", lang, q.pct),
      ),
    );
  }
  const g = s.geoExtremes;
  if (g) {
    const row = (c: StatsCache) => `${gcLink(c.gcCode)} · ${e(c.name)} (${e(formatCoordsDdm(c.lat, c.lon))})`;
    out += kvTable(
      [
        [x.northernmost, row(g.north)],
        [x.southernmost, row(g.south)],
        [x.easternmost, row(g.east)],
        [x.westernmost, row(g.west)],
      ],
      "24%",
    );
  }
  return out;
}

function owners(s: FoundStats, lang: Language, x: StatsTexts): string {
  const max = Math.max(1, ...s.topOwners.map((o) => o.count));
  return (
    sectionTitle(x.topOwners, formatInt(s.distinctOwnerCount, lang)) +
    barTable(
      s.topOwners.slice(0, 15).map((o, i) => barRow(`#${i + 1} ${o.owner}`, o.count, max, "#10b981", lang, o.pct)),
    )
  );
}

function attributes(s: FoundStats, lang: Language, x: StatsTexts, nameOf?: AttributeNameOf): string {
  const list = s.topAttributes.slice(0, 15);
  const max = Math.max(1, ...list.map((a) => a.count));
  return (
    sectionTitle(x.topAttributes, formatInt(s.distinctAttributeCount, lang)) +
    barTable(
      list.map((a) =>
        barRow(
          `${nameOf?.(a.attributeId, lang) ?? `#${a.attributeId}`} ${a.inc ? x.attrYesTag : x.attrNoTag}`,
          a.count,
          max,
          a.inc ? "#10b981" : "#ef4444",
          lang,
          a.pct,
        ),
      ),
    )
  );
}

function favorites(s: FoundStats, lang: Language, x: StatsTexts): string {
  const f = s.favoriteStats!;
  const pill = `${formatInt(f.total, lang)} FP · Ø ${formatDecimal(f.avg, lang, 1)} · Median ${formatDecimal(f.median, lang, 1)}`;
  const rows = f.topCaches
    .map(
      (c, i) =>
        `<tr><td style="${CELL};width:36px;color:#64748b">#${i + 1}</td><td style="${CELL};width:90px">${gcLink(c.gcCode)}</td><td style="${CELL}">${e(c.name)}</td><td style="${CELL};font-weight:bold;color:#d97706;text-align:right">${e(formatInt(c.favoritePoints ?? 0, lang))} FP</td></tr>`,
    )
    .join("");
  return sectionTitle(x.favoritesTitle, pill) + `<table style="width:100%;border-collapse:collapse">${rows}</table>`;
}

function oldest(s: FoundStats, lang: Language, x: StatsTexts): string {
  const pill =
    s.avgCacheAgeDaysAtFind === null ? undefined : x.ageShort(formatDecimal(s.avgCacheAgeDaysAtFind / 365.25, lang, 1));
  const rows = s.oldestCaches
    .map(
      (o, i) =>
        `<tr><td style="${CELL};width:36px;color:#64748b">#${i + 1}</td><td style="${CELL};width:90px">${e(formatIsoDate(o.iso, lang))}</td><td style="${CELL};width:90px">${gcLink(o.cache.gcCode)}</td><td style="${CELL}">${e(o.cache.name)}</td></tr>`,
    )
    .join("");
  return sectionTitle(x.oldestTitle, pill) + `<table style="width:100%;border-collapse:collapse">${rows}</table>`;
}

function ownLogs(o: OwnLogStats, lang: Language, x: StatsTexts): string {
  const sample = (l: OwnLogStats["longestLog"]) =>
    l ? `${gcLink(l.gcCode)} (${e(x.words(l.wordCount))}) – ${e(l.snippet)}` : EN_DASH;
  const rows: [string, string][] = [
    [
      x.wordsTotal,
      e(
        `${formatInt(o.totalWords, lang)} · Ø ${formatDecimal(o.avgWords, lang, 1)} · Median ${formatDecimal(o.medianWords, lang, 1)}`,
      ),
    ],
    [x.tftcRate, e(`${formatInt(o.tftcCount, lang)} (${formatDecimal(o.tftcPct, lang, 1)} %)`)],
  ];
  if (o.longestLog) rows.push([x.longestLog, sample(o.longestLog)]);
  if (o.shortestLog) rows.push([x.shortestLog, sample(o.shortestLog)]);
  return sectionTitle(x.ownLogsTitle, x.logsPill(o.totalLogs)) + kvTable(rows);
}

export function buildStatsHtml(input: HtmlInput, standalone: boolean): string {
  const { stats: s, lang, t, options: o, ownLogStats } = input;
  const x = statsTexts(lang);
  const name = (input.cacherName ?? "").trim();
  const blocks: string[] = [];
  const range =
    s.firstIso && s.lastIso ? ` · ${formatIsoDate(s.firstIso, lang)} – ${formatIsoDate(s.lastIso, lang)}` : "";
  blocks.push(
    `<div style="background:#0f172a;color:#f8fafc;padding:14px 18px;border-radius:8px">` +
      `<div style="font-size:18px;font-weight:bold">${e(t.statsTitle)}${name ? ` – ${e(name)}` : ""}</div>` +
      `<div style="font-size:11px;color:#94a3b8">Trevanto · ${e(formatIsoDate(input.todayIso, lang))}${e(range)}</div></div>`,
  );
  const sec = (html: string) => blocks.push(`<div class="trvn-sec">${html}</div>`);
  if (on(o, "includeBadges")) sec(badges(s, lang, x));
  if (on(o, "includeOverview")) sec(overview(s, lang, t, x));
  if (on(o, "includeMatrix")) sec(matrix(s, lang, t, x));
  if (on(o, "includeCalendar")) sec(calendar(s, lang, t, x));
  if (on(o, "includeJasmer") && s.jasmer.rows.length > 0) sec(jasmer(s, lang, t, x));
  if (on(o, "includeYearMonth") && s.years.length > 0) sec(yearMonth(s, lang, t, x));
  if (on(o, "includeWeekday") && s.withDate > 0) sec(weekdays(s, lang, x));
  if (on(o, "includeTypes") && s.byType.length > 0) {
    sec(
      sectionTitle(t.statsSectionByType, formatInt(s.byType.length, lang)) +
        barTable(s.byType.map((b) => barRow(b.type, b.count, s.maxTypeCount, b.meta.color, lang, b.pct))),
    );
  }
  if (on(o, "includeContainers") && s.byContainer.length > 0) {
    sec(
      sectionTitle(t.statsSectionContainers) +
        barTable(s.byContainer.map((b) => barRow(b.container, b.count, s.maxContainerCount, b.color, lang, b.pct))),
    );
  }
  if (on(o, "includeCountries") && s.byCountry.length > 0) sec(countries(s, lang, t, x, standalone));
  if (on(o, "includeElevation") && s.elevationCount > 0) sec(elevation(s, lang, x));
  if (on(o, "includeDistance") && s.distanceStats) sec(distance(s, lang, x));
  if (on(o, "includeMilestones") && s.milestones.length > 0) sec(milestones(s, lang, t));
  if (on(o, "includeCompass") && (s.compassStats || s.geoExtremes)) sec(compass(s, lang, x, standalone));
  if (on(o, "includeOwnersAndAttributes") && s.topOwners.length > 0) sec(owners(s, lang, x));
  if (on(o, "includeOwnersAndAttributes") && s.topAttributes.length > 0)
    sec(attributes(s, lang, x, input.attributeName));
  if (on(o, "includeFavoritesAndOldest") && s.favoriteStats) sec(favorites(s, lang, x));
  if (on(o, "includeFavoritesAndOldest") && s.oldestCaches.length > 0) sec(oldest(s, lang, x));
  if (on(o, "includeOwnLogs") && ownLogStats && ownLogStats.totalLogs > 0) sec(ownLogs(ownLogStats, lang, x));
  blocks.push(
    `<div style="margin-top:18px;padding-top:8px;border-top:1px solid #e2e8f0;text-align:center;font-size:11px;color:#94a3b8">${e(x.generatedWith)} ` +
      `<a href="${PRODUCT_URL}" target="_blank" rel="noopener" style="color:#059669;font-weight:600;text-decoration:none">Trevanto</a> · ${e(formatIsoDate(input.todayIso, lang))}</div>`,
  );
  return `<div style="font-family:Segoe UI,Arial,Helvetica,sans-serif;max-width:860px;margin:0 auto;color:#0f172a;font-size:13px;line-height:1.45">\n${blocks.join("\n")}\n</div>`;
}

export function buildProfileHtml(input: HtmlInput): string {
  return buildStatsHtml(input, false);
}

const PAGE_STYLE = [
  "body{margin:0;padding:24px 16px 40px;background:#f1f5f9}",
  ".trvn-wrap{max-width:900px;margin:0 auto;background:#ffffff;padding:22px 24px;border-radius:12px;box-shadow:0 4px 18px rgba(15,23,42,0.08)}",
  ".trvn-toolbar{max-width:900px;margin:0 auto 12px;display:flex;justify-content:flex-end;gap:8px}",
  ".trvn-btn{font-size:12px;font-weight:600;padding:6px 12px;border-radius:6px;border:1px solid #cbd5e1;background:#ffffff;cursor:pointer}",
  ".trvn-btn:hover{background:#f8fafc}",
  "body.dark{background:#0b1120}",
  "body.dark .trvn-wrap{background:#f8fafc;box-shadow:0 4px 24px rgba(0,0,0,0.6)}",
  "body.dark .trvn-btn{background:#1e293b;color:#e2e8f0;border-color:#334155}",
  ".trvn-sec{break-inside:avoid;page-break-inside:avoid}",
  ".trvn-maps-grid{display:grid;grid-template-columns:1fr 1fr;gap:12px;margin-bottom:10px}",
  "@media (max-width:680px){.trvn-maps-grid{grid-template-columns:1fr}}",
  "@media print{body{background:#ffffff;padding:0}.trvn-wrap{box-shadow:none;padding:0;max-width:none}.trvn-no-print{display:none}}",
].join("\n");

export function buildStatsHtmlDocument(input: HtmlInput): string {
  const name = (input.cacherName ?? "").trim();
  const x = statsTexts(input.lang);
  const title = `${input.t.statsTitle}${name ? ` – ${name}` : ""}`;
  return (
    `<!DOCTYPE html>\n<html lang="${input.lang}">\n<head>\n<meta charset="utf-8">\n<meta name="viewport" content="width=device-width, initial-scale=1">\n` +
    `<title>${e(title)}</title>\n<style>\n${PAGE_STYLE}\n</style>\n</head>\n<body>\n` +
    `<div class="trvn-toolbar trvn-no-print"><button class="trvn-btn" type="button" onclick="document.body.classList.toggle('dark')">${e(x.lightDark)}</button>` +
    `<button class="trvn-btn" type="button" onclick="window.print()">${e(x.print)}</button></div>\n` +
    `<div class="trvn-wrap">\n${buildStatsHtml(input, true)}\n</div>\n</body>\n</html>\n`
  );
}

// Whether a switch's block can be filled, and the hint when not.
export function optionAvailability(s: FoundStats, own: OwnLogStats | null): Record<ExportOptionKey, boolean> {
  const all = defaultExportOptions();
  all.includeElevation = s.elevationCount > 0;
  all.includeDistance = s.distanceStats !== null;
  all.includeCompass = s.compassStats !== null || s.geoExtremes !== null;
  all.includeOwnersAndAttributes = s.topOwners.length > 0 || s.topAttributes.length > 0;
  all.includeFavoritesAndOldest = s.favoriteStats !== null || s.oldestCaches.length > 0;
  all.includeOwnLogs = own !== null && own.totalLogs > 0;
  return all;
}

// The switches the builders see: unavailable ones off, stored values kept apart.
export function effectiveOptions(
  options: StatsExportOptions,
  available: Record<ExportOptionKey, boolean>,
): StatsExportOptions {
  return Object.fromEntries(
    EXPORT_OPTION_KEYS.map((k) => [k, available[k] && options[k] !== false]),
  ) as StatsExportOptions;
}
