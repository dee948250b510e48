// The card over the map for the selected cache: its stack switcher, header, meta line, found date,
// coordinates and actions.
import { Check, ChevronLeft, ChevronRight, Copy, ExternalLink, Pencil, Star, Table2, X } from "lucide-react";
import { cacheTypeBadge } from "../../lib/cacheTypes";
import {
  formatBearing,
  formatCoordsDdm,
  formatDistance,
  haversineKm,
  initialBearingDeg,
  type LatLon,
} from "../../lib/geo";
import type { Dictionary } from "../../lib/i18n";
import type { Language } from "../../lib/types";
import { dtText, foundDateText, hasFiniteCoords, type MapCache, type MapWaypoint } from "./model";

export interface MapInfoCardProps<T extends MapCache> {
  selectedCache: T;
  activeStackGroup: T[] | null;
  isSelectedSpiderfied: boolean;
  refPoint: LatLon | null;
  waypoints: MapWaypoint[];
  copiedKey: string | null;
  lang: Language;
  t: Dictionary;
  onSelectCode: (code: string | null) => void;
  onExpandStack: (cache: T) => void;
  onCopyText: (key: string, text: string) => void;
  onShowInTable: (code: string) => void;
  onEditCache?: (cache: T, tab: "general") => void;
  onOpenListing: (url: string) => void;
}

export function MapInfoCard<T extends MapCache>(p: MapInfoCardProps<T>) {
  const { selectedCache: c, activeStackGroup: group, t, lang } = p;
  const badge = cacheTypeBadge(c.cacheType);
  const index = group ? group.findIndex((g) => g.gcCode === c.gcCode) : -1;
  const step = (delta: number) => {
    if (!group || group.length === 0) return;
    const at = index < 0 ? 0 : index;
    const next = group[(at + delta + group.length) % group.length]!;
    p.onSelectCode(next.gcCode);
  };
  const ref = p.refPoint;
  const hasDistance = ref && hasFiniteCoords(c);
  const coords = hasFiniteCoords(c) ? formatCoordsDdm(c.lat, c.lon) : "–";
  const copyKey = `map-coords-${c.gcCode}`;
  return (
    <div className="map-info-card" data-map="info-card" data-code={c.gcCode}>
      {group && (
        <div className="map-stack-switcher" data-map="stack-switcher">
          <button
            type="button"
            className="btn btn-icon btn-sm"
            title={t.mapStackPrevTitle}
            aria-label={t.mapStackPrevTitle}
            data-action="stack-prev"
            onClick={() => step(-1)}
          >
            <ChevronLeft size={14} aria-hidden />
          </button>
          <span data-map="stack-counter">{t.mapStackCounter(index < 0 ? 1 : index + 1, group.length)}</span>
          <button
            type="button"
            className="btn btn-icon btn-sm"
            title={t.mapStackNextTitle}
            aria-label={t.mapStackNextTitle}
            data-action="stack-next"
            onClick={() => step(1)}
          >
            <ChevronRight size={14} aria-hidden />
          </button>
          {!p.isSelectedSpiderfied && (
            <button type="button" className="btn btn-sm" data-action="stack-expand" onClick={() => p.onExpandStack(c)}>
              {t.mapStackExpandBtn}
            </button>
          )}
        </div>
      )}
      <div className="map-info-header">
        <span className="map-info-code">{c.gcCode}</span>
        <span className={`badge ${badge.className}`}>{badge.label}</span>
        <span className="pill">{dtText(c)}</span>
        {c.found && <span className="pill pill-found">{t.statusFound}</span>}
        <button
          type="button"
          className="btn btn-icon btn-sm map-info-close"
          title={t.close}
          aria-label={t.close}
          data-action="info-close"
          onClick={() => p.onSelectCode(null)}
        >
          <X size={14} aria-hidden />
        </button>
      </div>
      <div className="map-info-name">{c.name}</div>
      <div className="map-info-meta muted" data-map="info-meta">
        <span>{c.container}</span>
        {c.owner && <span> · {c.owner}</span>}
        {c.favoritePoints !== null && c.favoritePoints !== undefined && (
          <span title={t.colFavTitle}>
            {" "}
            <Star size={12} aria-hidden />
            {c.favoritePoints}
          </span>
        )}
        {hasDistance && (
          <span data-map="info-distance">
            {" "}
            {formatDistance(haversineKm(ref.lat, ref.lon, c.lat, c.lon), lang)} ·{" "}
            {formatBearing(initialBearingDeg(ref.lat, ref.lon, c.lat, c.lon), lang)}
          </span>
        )}
        {p.waypoints.length > 0 && (
          <span data-map="info-waypoints"> · {t.mapChildWaypointsLoaded(p.waypoints.length)}</span>
        )}
      </div>
      {(c.found || c.foundDate) && (
        <div className="map-info-found" title={c.foundDate ?? undefined}>
          {t.detailFoundDate}: {foundDateText(c.foundDate)}
        </div>
      )}
      <button
        type="button"
        className="chip map-info-coords"
        data-action="copy-coords"
        onClick={() => p.onCopyText(copyKey, coords)}
      >
        {coords} {p.copiedKey === copyKey ? <Check size={12} aria-hidden /> : <Copy size={12} aria-hidden />}
      </button>
      <div className="map-info-actions">
        <button
          type="button"
          className="btn btn-sm"
          data-action="show-in-table"
          onClick={() => p.onShowInTable(c.gcCode)}
        >
          <Table2 size={14} aria-hidden /> {t.mapShowInTable}
        </button>
        <button
          type="button"
          className="btn btn-sm"
          data-action="edit-cache"
          disabled={!p.onEditCache}
          onClick={() => p.onEditCache?.(c, "general")}
        >
          <Pencil size={14} aria-hidden /> {t.edit}
        </button>
        {c.url && (
          <button
            type="button"
            className="btn btn-icon btn-sm"
            title={t.openListing}
            aria-label={t.openListing}
            data-action="open-listing"
            onClick={() => p.onOpenListing(c.url!)}
          >
            <ExternalLink size={14} aria-hidden />
          </button>
        )}
      </div>
    </div>
  );
}
