// The panels over the map stage: the drawing banner, the measuring bar and the empty states (no database,
// an empty database, no cache left by the filters) and the notice above it that map tiles cannot be loaded.
import { useState } from "react";
import { X } from "lucide-react";
import { formatBearing, formatDistance } from "../../lib/geo";
import type { Dictionary } from "../../lib/i18n";
import type { Language } from "../../lib/types";
import { measureFigures } from "./model";
import type { MapTools } from "./useMapTools";

export function NoDatabaseCard({
  t,
  onCreateDb,
  onOpenDb,
}: {
  t: Dictionary;
  onCreateDb: () => void;
  onOpenDb: () => void;
}) {
  return (
    <div className="map-view map-view-empty" data-map="no-db">
      <div className="empty-state-card">
        <h2>{t.emptyNoDbTitle}</h2>
        <p className="muted">{t.emptyNoDbDesc}</p>
        <div className="empty-state-actions">
          <button type="button" className="btn btn-primary" data-action="map-new-db" onClick={onCreateDb}>
            {t.btnNewDb}
          </button>
          <button type="button" className="btn" data-action="map-open-db" onClick={onOpenDb}>
            {t.btnOpenDb}
          </button>
        </div>
      </div>
    </div>
  );
}

export function EmptyDatabaseCard({ t, name, onImportGpx }: { t: Dictionary; name: string; onImportGpx: () => void }) {
  return (
    <div className="map-overlay-card empty-state-card" data-map="empty-db">
      <h2>{t.emptyDbTitle(name)}</h2>
      <p className="muted">{t.emptyDbDesc}</p>
      <button type="button" className="btn btn-primary" data-action="map-import-gpx" onClick={onImportGpx}>
        {t.btnImportGpxLong}
      </button>
    </div>
  );
}

export function NoVisibleCard({
  t,
  onOpenFilter,
  onResetFilters,
}: {
  t: Dictionary;
  onOpenFilter?: () => void;
  onResetFilters: () => void;
}) {
  return (
    <div className="map-overlay-card empty-state-card" data-map="no-visible">
      <p>{t.mapNoVisibleCaches}</p>
      <div className="empty-state-actions">
        <button
          type="button"
          className="btn"
          data-action="map-open-filter"
          disabled={!onOpenFilter}
          onClick={() => onOpenFilter?.()}
        >
          {t.filterButton}
        </button>
        <button type="button" className="btn" data-action="map-reset-filters" onClick={onResetFilters}>
          {t.mapResetFilters}
        </button>
      </div>
    </div>
  );
}

export function DrawBanner({ t, tools }: { t: Dictionary; tools: MapTools }) {
  return (
    <div className="map-draw-banner" data-map="draw-banner">
      <span>
        {tools.mode === "rect"
          ? t.mapDrawRectHint
          : tools.mode === "circle"
            ? t.mapDrawCircleHint
            : t.mapDrawPolygonHint(tools.polygon.length)}
      </span>
      {tools.mode === "polygon" && tools.polygon.length > 0 && (
        <button type="button" className="btn btn-sm" data-action="draw-undo" onClick={tools.undoPolygon}>
          {t.mapMeasureUndo}
        </button>
      )}
      {tools.mode === "polygon" && tools.polygon.length >= 3 && (
        <button
          type="button"
          className="btn btn-sm btn-primary"
          data-action="draw-finish"
          onClick={tools.finishPolygon}
        >
          {t.mapDrawFinishBtn}
        </button>
      )}
      <button type="button" className="btn btn-sm" data-action="draw-cancel" onClick={tools.cancelDrawing}>
        {t.cancel}
      </button>
    </div>
  );
}

export function MeasureBar({ t, lang, tools }: { t: Dictionary; lang: Language; tools: MapTools }) {
  const points = tools.measurePoints;
  const figures = points.length >= 2 ? measureFigures(points) : null;
  return (
    <div className="map-measure-bar" data-map="measure-bar">
      {figures ? (
        <>
          <span data-measure="total">
            {t.mapMeasureTotal}: <b>{formatDistance(figures.totalKm, lang)}</b>
          </span>
          {points.length > 2 && (
            <span data-measure="direct">
              {t.mapMeasureDirect}: <b>{formatDistance(figures.directKm, lang)}</b>
            </span>
          )}
          <span data-measure="bearing">{formatBearing(figures.bearing, lang)}</span>
        </>
      ) : (
        <span data-measure="hint">{t.mapMeasureHint}</span>
      )}
      {points.length >= 1 && (
        <>
          <button type="button" className="btn btn-sm" data-action="measure-undo" onClick={tools.undoMeasure}>
            {t.mapMeasureUndo}
          </button>
          <button type="button" className="btn btn-sm" data-action="measure-clear" onClick={tools.clearMeasure}>
            {t.mapMeasureClear}
          </button>
        </>
      )}
      <button type="button" className="btn btn-sm" data-action="measure-close" onClick={tools.closeMeasure}>
        {t.mapMeasureClose}
      </button>
    </div>
  );
}

// A row above the map, never over its markers; closed, it stays away until the tiles fail again.
export function TilesFailingNotice({ t, onRetry }: { t: Dictionary; onRetry: () => void }) {
  const [closed, setClosed] = useState(false);
  if (closed) return null;
  return (
    <div className="map-tiles-notice" role="status" data-map="tiles-failing">
      <span>{t.mapTilesUnavailable}</span>
      <button type="button" className="btn btn-sm" data-action="map-tiles-retry" onClick={onRetry}>
        {t.mapTilesRetry}
      </button>
      <button
        type="button"
        className="btn-icon map-tiles-notice-close"
        data-action="map-tiles-notice-close"
        title={t.close}
        aria-label={t.close}
        onClick={() => setClosed(true)}
      >
        <X size={14} aria-hidden />
      </button>
    </div>
  );
}
