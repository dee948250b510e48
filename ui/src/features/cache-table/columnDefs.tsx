// The table's 32 columns, each defined once: layout, labels, the cell it renders, its text (as the CSV
// export writes it) and its sort key.
import type { ReactNode } from "react";
import {
  datePrefix,
  formatBearing,
  formatCoordsDdm,
  formatDistance,
  formatElevation,
  formatRating,
  hasValidCoords,
  haversineKm,
  initialBearingDeg,
  logLetters,
  type LatLon,
  type ReferencePoint,
} from "../../lib/geo";
import { numberKey, numberThenCodeKey, numbers, strings, textKey, type SortKey } from "../../lib/sort";
import type { SortableCache } from "../../lib/sort";
import { RecentLogsLight, type LightCache } from "./RecentLogsLight";
import { formatDateLocalized, formatRatingLocalized, yesNo } from "./textFormat";
import type { TableTexts } from "./texts";

export interface TableCache extends Omit<SortableCache, "recentLogs">, LightCache {
  origLat: number | null;
  origLon: number | null;
}

export interface CsvCache extends SortableCache {
  recentLogs: readonly { logType: string }[];
}

export interface CellTexts {
  statusArchived: string;
  statusFound: string;
  statusActive: string;
  statusDisabled: string;
}

// What a rendered cell needs besides its cache.
export interface CellContext {
  t: TableTexts;
  language: string;
  copyKey: string | null;
  badge: (type: string) => { label: string; className: string };
  reference: ReferencePoint;
  onCopy: (text: string, key: string) => void;
  onToggleUserFlag: (code: string, flag: boolean) => void;
}

// What a cell text needs besides its cache.
export interface TextContext {
  language: string;
  texts: CellTexts;
  ref: LatLon | null;
}

interface ColumnSpec<I extends string> {
  id: I;
  // Header and menu labels are dictionary keys.
  header: string;
  menu: string;
  width: number;
  minWidth: number;
  shown: boolean;
  // The field name the saved layout stores for this order, or null for a column that does not sort.
  sortField: string | null;
  sortKey: SortKey | null;
  // "clip": the text can be longer than the column and ends in an ellipsis. The other columns hold short
  // values of known width and draw over nothing (each cell paints an opaque background over its left
  // neighbour), which spares the renderer a clip per cell. The name cell clips only its text.
  cellClass: "clip" | "name-cell" | undefined;
  // Every column renders the same elements whatever the cache holds; only texts, classes and titles change,
  // so a row refilled with another cache is updated in place.
  render: (c: TableCache, ctx: CellContext) => ReactNode;
  text: (c: CsvCache, ctx: TextContext) => string;
}

type Layout = [header: string, menu: string, width: number, minWidth: number, shown: boolean];

function column<const I extends string>(
  id: I,
  [header, menu, width, minWidth, shown]: Layout,
  sort: { field: string; key: SortKey } | null,
  cell: Pick<ColumnSpec<I>, "render" | "text"> & { cellClass?: "clip" | "name-cell" },
): ColumnSpec<I> {
  return {
    id,
    header,
    menu,
    width,
    minWidth,
    shown,
    sortField: sort?.field ?? null,
    sortKey: sort?.key ?? null,
    cellClass: cell.cellClass,
    render: cell.render,
    text: cell.text,
  };
}

const byText = (field: string) => ({ field, key: textKey(field) });
const byNumber = (field: string, f: (c: SortableCache) => number) => ({ field, key: numberKey(f) });
const byNumberThenCode = (field: string, f: (c: SortableCache) => number) => ({ field, key: numberThenCodeKey(f) });
const boolNum = (b: boolean) => (b ? 1 : 0);
const codes = (caches: readonly SortableCache[]) => strings(caches, (c) => c.gcCode);

// Ordered by a measure from the reference point (caches without coordinates last); by code without one.
const fromReference =
  (measure: (ref: LatLon, c: SortableCache) => number, none: number): SortKey =>
  (caches, ref) =>
    ref
      ? {
          num: numbers(caches, (c) => (hasValidCoords(c) ? measure(ref, c) : none)),
          str: codes(caches),
          strField: "gcCode",
        }
      : { str: codes(caches), strField: "gcCode" };

// Text of a clipping cell: always one span, so a refilled row changes only its text and title.
function Ellipsis({ text }: { text: string | null | undefined }) {
  return (
    <span className="ellipsis" title={text || undefined}>
      {text || "–"}
    </span>
  );
}

type TextField = "owner" | "placedBy" | "country" | "state" | "userData1" | "userData2" | "userData3" | "userData4";

// A clipped text column sorted by its text.
const textColumn = <I extends TextField | "personalNote">(id: I, layout: Layout) =>
  column(id, layout, byText(id), {
    cellClass: "clip",
    render: (c) => <Ellipsis text={c[id]} />,
    text: (c) => c[id] ?? "",
  });

const dateColumn = <I extends "placedDate" | "lastFoundDate">(id: I, layout: Layout) =>
  column(id, layout, byText(id), {
    render: (c) => c[id] || "–",
    text: (c, x) => formatDateLocalized(c[id], x.language),
  });

const coordColumn = <I extends "lat" | "lon">(id: I, layout: Layout) =>
  column(
    id,
    layout,
    byNumberThenCode(id, (c) => (hasValidCoords(c) ? c[id] : -Infinity)),
    {
      render: (c) => (hasValidCoords(c) ? <span title={c[id].toFixed(6)}>{c[id].toFixed(6)}</span> : <span>–</span>),
      text: (c) => (hasValidCoords(c) ? c[id].toFixed(6) : ""),
    },
  );

// The distance and bearing cells: a dash without a reference point or coordinates.
function measureCell(c: TableCache, ctx: CellContext, which: "distance" | "bearing"): ReactNode {
  const ref = ctx.reference.point;
  if (!ref || !hasValidCoords(c)) return <span title={!ref ? ctx.t.colDistanceNoHomeHint : undefined}>–</span>;
  const dist = formatDistance(haversineKm(ref.lat, ref.lon, c.lat, c.lon), ctx.language);
  const bearing = formatBearing(initialBearingDeg(ref.lat, ref.lon, c.lat, c.lon), ctx.language);
  return which === "distance" ? (
    <span title={`${dist} · ${bearing}`}>{dist}</span>
  ) : (
    <span title={bearing}>{bearing}</span>
  );
}

function statusOf(c: TableCache, t: TableTexts): { kind: string; label: string } {
  if (c.found) return { kind: "ico ico-found", label: t.statusFound };
  if (c.archived) return { kind: "ico ico-archived", label: t.statusArchived };
  if (c.available) return { kind: "st-dot", label: t.statusActive };
  return { kind: "ico ico-disabled", label: t.statusDisabled };
}

const COLUMN_LIST = [
  column("status", ["colStatusShort", "colStatusTitle", 38, 32, true], null, {
    render: (c, { t }) => {
      const st = statusOf(c, t);
      return <span className={`st ${st.kind}`} role="img" title={st.label} aria-label={st.label} />;
    },
    text: (c, { texts }) => {
      if (c.archived) return texts.statusArchived;
      if (c.available) return c.found ? texts.statusFound : texts.statusActive;
      return texts.statusDisabled;
    },
  }),
  column(
    "userFlag",
    ["colUserFlagShort", "colUserFlagTitle", 38, 32, true],
    byNumber("userFlag", (c) => boolNum(c.userFlag)),
    {
      render: (c, ctx) => (
        <button
          type="button"
          className={`flag-toggle ${c.userFlag ? "on" : ""}`}
          aria-pressed={c.userFlag}
          title={c.userFlag ? ctx.t.userFlagRemoveTooltip : ctx.t.userFlagSetTooltip}
          onClick={(e) => {
            e.stopPropagation();
            ctx.onToggleUserFlag(c.gcCode, !c.userFlag);
          }}
        >
          <span className={`ico ${c.userFlag ? "ico-flag-on" : "ico-flag"}`} aria-hidden="true" />
        </button>
      ),
      text: (c, x) => yesNo(c.userFlag, x.language),
    },
  ),
  column("gcCode", ["colCode", "colCode", 94, 70, true], byText("gcCode"), {
    render: (c) => <span className="mono">{c.gcCode}</span>,
    text: (c) => c.gcCode ?? "",
  }),
  column("name", ["colName", "colName", 260, 110, true], byText("name"), {
    cellClass: "name-cell",
    render: (c) => (
      <>
        <Ellipsis text={c.name} />
        {c.personalNote && c.personalNote.trim() !== "" ? (
          <span title={c.personalNote} className="note-icon ico ico-note" aria-hidden="true" />
        ) : null}
      </>
    ),
    text: (c) => c.name ?? "",
  }),
  column("cacheType", ["colType", "colType", 96, 66, true], byText("cacheType"), {
    cellClass: "clip",
    render: (c, ctx) => {
      const b = ctx.badge(c.cacheType);
      return (
        <span className={`badge ${b.className}`} title={c.cacheType}>
          {b.label}
        </span>
      );
    },
    text: (c) => ((c.cacheType ?? "").toLowerCase() === "multi-cache" ? "Multicache" : (c.cacheType ?? "")),
  }),
  column(
    "difficulty",
    ["colDiff", "editFieldDifficulty", 48, 40, true],
    byNumber("difficulty", (c) => c.difficulty ?? 0),
    {
      render: (c) => formatRating(c.difficulty),
      text: (c, x) => formatRatingLocalized(c.difficulty, x.language),
    },
  ),
  column(
    "terrain",
    ["colTerr", "editFieldTerrain", 48, 40, true],
    byNumber("terrain", (c) => c.terrain ?? 0),
    {
      render: (c) => formatRating(c.terrain),
      text: (c, x) => formatRatingLocalized(c.terrain, x.language),
    },
  ),
  column("container", ["colSize", "colSize", 88, 62, true], byText("container"), {
    cellClass: "clip",
    render: (c) => <Ellipsis text={c.container} />,
    text: (c) => c.container ?? "",
  }),
  column(
    "waypointCount",
    ["colWp", "colWpTitle", 56, 44, true],
    byNumber("waypointCount", (c) => c.waypointCount),
    {
      render: (c, { t }) => (
        <span
          className={c.waypointCount > 0 ? "pill" : "pill none"}
          title={c.waypointCount > 0 ? t.wpTooltip(c.waypointCount) : undefined}
        >
          <span className="ico ico-pin" aria-hidden="true" />
          {c.waypointCount > 0 ? c.waypointCount : "–"}
        </span>
      ),
      text: (c) => String(c.waypointCount ?? ""),
    },
  ),
  column(
    "favoritePoints",
    ["colFav", "colFavTitle", 66, 48, true],
    byNumber("favoritePoints", (c) => c.favoritePoints ?? -1),
    {
      render: (c, { t }) => {
        const none = c.favoritePoints === null || c.favoritePoints === undefined;
        return (
          <span className={none ? "pill none" : "pill"} title={none ? undefined : t.colFavTitle}>
            <span className="ico ico-heart" aria-hidden="true" />
            {none ? "–" : c.favoritePoints}
          </span>
        );
      },
      text: (c) => (c.favoritePoints === null || c.favoritePoints === undefined ? "" : String(c.favoritePoints)),
    },
  ),
  column(
    "correctedCoords",
    ["colCorr", "colCorrTitle", 54, 42, true],
    byNumber("hasCorrectedCoords", (c) => boolNum(c.hasCorrectedCoords)),
    {
      render: (c, { t }) => (
        <span
          className={c.hasCorrectedCoords ? "pill" : "pill none"}
          title={
            !c.hasCorrectedCoords
              ? undefined
              : c.origLat !== null && c.origLon !== null
                ? `${t.colCorrTitle}\n${t.corrCoordsOrigLabel}: ${formatCoordsDdm(c.origLat, c.origLon)}`
                : t.colCorrTitle
          }
        >
          <span className="ico ico-crosshair" aria-hidden="true" />
          {c.hasCorrectedCoords ? null : "–"}
        </span>
      ),
      text: (c, x) => yesNo(c.hasCorrectedCoords, x.language),
    },
  ),
  column(
    "recentLogs",
    ["colRecentLogs", "colRecentLogsTitle", 90, 72, true],
    {
      field: "recentLogs",
      key: (caches) => ({
        num: numbers(caches, (c) => c.consecutiveDnfCount),
        str: strings(caches, (c) => c.lastLogDate),
        strField: "lastLogDate",
      }),
    },
    {
      render: (c, { t }) => <RecentLogsLight cache={c} t={t} />,
      text: (c) => logLetters(c.recentLogs),
    },
  ),
  column(
    "distance",
    ["colDistance", "colDistanceTitle", 78, 56, true],
    { field: "distance", key: fromReference((ref, c) => haversineKm(ref.lat, ref.lon, c.lat, c.lon), Infinity) },
    {
      render: (c, ctx) => measureCell(c, ctx, "distance"),
      text: (c, { ref, language }) =>
        ref && hasValidCoords(c) ? formatDistance(haversineKm(ref.lat, ref.lon, c.lat, c.lon), language) : "",
    },
  ),
  column(
    "bearing",
    ["colBearing", "colBearingTitle", 78, 56, false],
    { field: "bearing", key: fromReference((ref, c) => initialBearingDeg(ref.lat, ref.lon, c.lat, c.lon), 999) },
    {
      render: (c, ctx) => measureCell(c, ctx, "bearing"),
      text: (c, { ref, language }) =>
        ref && hasValidCoords(c) ? formatBearing(initialBearingDeg(ref.lat, ref.lon, c.lat, c.lon), language) : "",
    },
  ),
  column(
    "elevation",
    ["colElevation", "colElevationTitle", 78, 56, false],
    byNumberThenCode("elevation", (c) => (typeof c.elevation === "number" ? c.elevation : -Infinity)),
    {
      render: (c, { t, language }) => {
        if (typeof c.elevation !== "number" || !Number.isFinite(c.elevation)) return <span>–</span>;
        const text = formatElevation(c.elevation, language);
        return <span title={`${text} ${t.elevationUnitFull}`}>{text}</span>;
      },
      text: (c, x) =>
        typeof c.elevation === "number" && Number.isFinite(c.elevation) ? formatElevation(c.elevation, x.language) : "",
    },
  ),
  column("coords", ["colCoords", "colCoords", 220, 130, true], null, {
    cellClass: "clip",
    render: (c, ctx) => {
      if (!hasValidCoords(c)) return <span>–</span>;
      const text = formatCoordsDdm(c.lat, c.lon);
      const key = `row-${c.gcCode}`;
      return (
        <button
          type="button"
          className="coords-btn mono"
          title={ctx.t.copyCoordsTooltip}
          onClick={(e) => {
            e.stopPropagation();
            ctx.onCopy(text, key);
          }}
        >
          {text} <span className={`ico ${ctx.copyKey === key ? "ico-check" : "ico-copy"}`} aria-hidden="true" />
        </button>
      );
    },
    text: (c) => (hasValidCoords(c) ? formatCoordsDdm(c.lat, c.lon) : ""),
  }),
  coordColumn("lat", ["colLat", "colLat", 108, 78, false]),
  coordColumn("lon", ["colLon", "colLon", 108, 78, false]),
  textColumn("owner", ["colOwner", "colOwner", 135, 75, true]),
  textColumn("placedBy", ["colPlacedBy", "colPlacedBy", 150, 75, false]),
  dateColumn("placedDate", ["colPlaced", "colPlaced", 98, 78, true]),
  column("foundDate", ["colFoundDate", "colFoundDate", 98, 78, false], byText("foundDate"), {
    render: (c) => (
      <span title={c.foundDate || undefined}>{c.foundDate ? (datePrefix(c.foundDate) ?? c.foundDate) : "–"}</span>
    ),
    text: (c, x) => formatDateLocalized(c.foundDate, x.language),
  }),
  dateColumn("lastFoundDate", ["colLastFoundDate", "colLastFoundDate", 108, 82, false]),
  column("importedAt", ["colImportedAt", "colImportedAt", 104, 82, false], byText("importedAt"), {
    render: (c) => (
      <span title={c.importedAt || undefined}>{c.importedAt ? (datePrefix(c.importedAt) ?? c.importedAt) : "–"}</span>
    ),
    text: (c, x) => formatDateLocalized(datePrefix(c.importedAt), x.language),
  }),
  textColumn("country", ["colCountry", "colCountry", 115, 70, false]),
  textColumn("state", ["colState", "colState", 130, 70, false]),
  column(
    "logCount",
    ["colLogs", "colLogs", 62, 46, false],
    byNumber("logCount", (c) => c.logCount),
    {
      render: (c) => (c.logCount > 0 ? String(c.logCount) : "–"),
      text: (c) => String(c.logCount ?? ""),
    },
  ),
  textColumn("userData1", ["colUserData1", "colUserData1", 135, 80, false]),
  textColumn("userData2", ["colUserData2", "colUserData2", 135, 80, false]),
  textColumn("userData3", ["colUserData3", "colUserData3", 135, 80, false]),
  textColumn("userData4", ["colUserData4", "colUserData4", 135, 80, false]),
  textColumn("personalNote", ["colPersonalNote", "colPersonalNoteTitle", 180, 90, false]),
];

export type ColumnId = (typeof COLUMN_LIST)[number]["id"];
export type ColumnDef = ColumnSpec<ColumnId>;

export const COLUMNS: readonly ColumnDef[] = COLUMN_LIST;
export const COLUMN_BY_ID: ReadonlyMap<string, ColumnDef> = new Map(COLUMNS.map((c) => [c.id, c]));
export const SORT_FIELDS: ReadonlySet<string> = new Set(COLUMNS.flatMap((c) => (c.sortField ? [c.sortField] : [])));
const SORT_KEY_BY_FIELD: ReadonlyMap<string, SortKey> = new Map(
  COLUMNS.flatMap((c) => (c.sortField && c.sortKey ? [[c.sortField, c.sortKey] as const] : [])),
);

// The sort key of a saved sort field; a field no column sorts by orders by its text.
export function sortKeyOf(field: string): SortKey {
  return SORT_KEY_BY_FIELD.get(field) ?? textKey(field);
}
