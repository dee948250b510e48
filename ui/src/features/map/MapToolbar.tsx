// The map's toolbar, one row: counts and pills on the left (they shorten when space runs out); switches,
// tools, layers, fit and detach on the right.
import { useEffect, useRef } from "react";
import { Filter, Maximize, RotateCcw, X } from "lucide-react";
import { formatDistance, type MapArea } from "../../lib/geo";
import type { Dictionary } from "../../lib/i18n";
import type { Language } from "../../lib/types";
import { PopupMenu } from "../../lib/PopupMenu";
import { BASE_LAYER_IDS, type BaseLayerId, type RadiusOverlay } from "./model";
import type { DrawMode } from "./useMapTools";

interface ToolState {
  mode: DrawMode;
  measuring: boolean;
  menuOpen: boolean;
  setMenuOpen: (open: boolean | ((o: boolean) => boolean)) => void;
  chooseMode: (mode: DrawMode) => void;
  toggleMeasure: () => void;
}

interface MapToolbarProps {
  t: Dictionary;
  lang: Language;
  shown: number;
  total: number;
  isFiltered: boolean;
  activeFilterCount: number;
  radiusOverlay: RadiusOverlay | null;
  mapArea: MapArea | null;
  proximityHint: boolean;
  clustering: boolean;
  proximity: boolean;
  baseLayer: BaseLayerId;
  hasHome: boolean;
  isDetached: boolean;
  tools: ToolState;
  canFit: boolean;
  onOpenFilter?: () => void;
  onResetFilters: () => void;
  onToggleClustering: () => void;
  onToggleProximity: () => void;
  onCenterHome: () => void;
  onBaseLayer: (id: BaseLayerId) => void;
  onFitAll: () => void;
  onToggleDetach?: () => void;
  onSetMapArea: (area: MapArea | null) => void;
}

const LAYER_KEYS = { osm: "mapLayerOsm", topo: "mapLayerTopo", sat: "mapLayerSat", cycle: "mapLayerCycle" } as const;

export function areaBadgeText(area: MapArea, t: Dictionary, lang: Language): string {
  if (area.kind === "rect") return t.mapAreaBadgeRect;
  if (area.kind === "circle") return t.mapAreaBadgeCircle(formatDistance(area.radiusKm, lang));
  return t.mapAreaBadgePolygon(area.points.length);
}

export function MapToolbar(p: MapToolbarProps) {
  const { t, tools } = p;
  const menuRef = useRef<HTMLDivElement>(null);
  const { menuOpen, setMenuOpen } = tools;

  // A press outside the area menu closes it.
  useEffect(() => {
    if (!menuOpen) return;
    const onDown = (e: MouseEvent) => {
      if (menuRef.current && !menuRef.current.contains(e.target as Node)) setMenuOpen(false);
    };
    document.addEventListener("mousedown", onDown);
    return () => document.removeEventListener("mousedown", onDown);
  }, [menuOpen, setMenuOpen]);

  const countText = p.isFiltered ? t.mapShowingFiltered(p.shown, p.total) : t.mapShowingAll(p.shown);
  return (
    <div className="map-toolbar" data-map="toolbar">
      <span className="map-count" data-map="count" title={countText}>
        {countText}
      </span>
      {p.radiusOverlay && (
        <span className="pill map-radius-pill" data-map="radius-pill">
          <span className="pill-text">{t.mapRadiusActiveBadge(p.radiusOverlay.label)}</span>
        </span>
      )}
      {p.mapArea && (
        <span className="pill map-area-pill" data-map="area-pill">
          <span className="pill-text">{areaBadgeText(p.mapArea, t, p.lang)}</span>
          <button
            type="button"
            className="pill-clear"
            title={t.mapDrawClearArea}
            aria-label={t.mapDrawClearArea}
            data-action="area-clear"
            onClick={() => p.onSetMapArea(null)}
          >
            <X size={12} aria-hidden />
          </button>
        </span>
      )}
      {p.proximityHint && (
        <span className="pill pill-warning" data-map="proximity-hint">
          <span className="pill-text" title={t.mapProximityZoomHint}>
            {t.mapProximityZoomHint}
          </span>
        </span>
      )}
      <button
        type="button"
        className="btn btn-sm"
        data-action="map-filter"
        disabled={!p.onOpenFilter}
        onClick={() => p.onOpenFilter?.()}
      >
        <Filter size={14} aria-hidden /> {t.filterButton}
        {p.activeFilterCount > 0 && <span className="badge badge-count">{p.activeFilterCount}</span>}
      </button>
      {p.isFiltered && (
        <button
          type="button"
          className="btn btn-sm"
          title={t.mapResetFilters}
          data-action="map-reset"
          onClick={p.onResetFilters}
        >
          <RotateCcw size={13} aria-hidden /> <span className="btn-label">{t.mapResetFilters}</span>
        </button>
      )}
      <span className="map-toolbar-spacer" />
      <button
        type="button"
        className={`btn btn-sm${p.clustering ? " is-active" : ""}`}
        title={t.mapClusterTitle}
        aria-pressed={p.clustering}
        data-action="map-cluster"
        onClick={p.onToggleClustering}
      >
        {t.mapClusterBtn}
      </button>
      <button
        type="button"
        className={`btn btn-sm${p.proximity ? " is-warning" : ""}`}
        title={t.mapProximityTitle}
        aria-pressed={p.proximity}
        data-action="map-proximity"
        onClick={p.onToggleProximity}
      >
        {t.mapProximityBtn}
      </button>
      <div className="map-area-menu-wrap" ref={menuRef}>
        <button
          type="button"
          className={`btn btn-sm${tools.mode !== "none" || p.mapArea ? " is-active" : ""}`}
          title={t.mapDrawAreaTitle}
          aria-expanded={menuOpen}
          aria-haspopup="menu"
          data-action="map-area-menu"
          onClick={() => setMenuOpen((o) => !o)}
        >
          {t.mapDrawAreaBtn}
        </button>
        {menuOpen && (
          <PopupMenu
            className="map-area-menu dropdown-menu"
            role="menu"
            data-map="area-menu"
            align="start"
            onClose={() => setMenuOpen(false)}
          >
            <button type="button" role="menuitem" data-action="draw-rect" onClick={() => tools.chooseMode("rect")}>
              {t.mapDrawRect}
            </button>
            <button type="button" role="menuitem" data-action="draw-circle" onClick={() => tools.chooseMode("circle")}>
              {t.mapDrawCircle}
            </button>
            <button
              type="button"
              role="menuitem"
              data-action="draw-polygon"
              onClick={() => tools.chooseMode("polygon")}
            >
              {t.mapDrawPolygon}
            </button>
            {p.mapArea && (
              <>
                <hr />
                <button
                  type="button"
                  role="menuitem"
                  data-action="draw-clear-area"
                  onClick={() => {
                    setMenuOpen(false);
                    p.onSetMapArea(null);
                  }}
                >
                  {t.mapDrawClearArea}
                </button>
              </>
            )}
          </PopupMenu>
        )}
      </div>
      <button
        type="button"
        className={`btn btn-sm${tools.measuring ? " is-active" : ""}`}
        title={t.mapMeasureTitle}
        aria-pressed={tools.measuring}
        data-action="map-measure"
        onClick={tools.toggleMeasure}
      >
        {t.mapMeasureBtn}
      </button>
      {p.hasHome && (
        <button
          type="button"
          className="btn btn-sm"
          title={t.mapCenterHomeTitle}
          data-action="map-home"
          onClick={p.onCenterHome}
        >
          {t.mapCenterHomeBtn}
        </button>
      )}
      <div className="map-layer-switch btn-group" title={t.mapLayerSwitchTitle} data-map="layers">
        {BASE_LAYER_IDS.map((id) => (
          <button
            key={id}
            type="button"
            className={`btn btn-sm${p.baseLayer === id ? " is-active" : ""}`}
            aria-pressed={p.baseLayer === id}
            data-layer={id}
            onClick={() => p.onBaseLayer(id)}
          >
            {t[LAYER_KEYS[id]]}
          </button>
        ))}
      </div>
      <button
        type="button"
        className="btn btn-sm"
        title={t.mapFitBounds}
        data-action="map-fit"
        disabled={!p.canFit}
        onClick={p.onFitAll}
      >
        <Maximize size={13} aria-hidden /> <span className="btn-label">{t.mapFitBounds}</span>
      </button>
      {p.onToggleDetach && (
        <button
          type="button"
          className="btn btn-sm"
          title={p.isDetached ? t.mapDockTitle : t.mapDetachTitle}
          data-action={p.isDetached ? "map-dock" : "map-detach"}
          onClick={p.onToggleDetach}
        >
          {p.isDetached ? t.mapDockBtn : t.mapDetachBtn}
        </button>
      )}
    </div>
  );
}
