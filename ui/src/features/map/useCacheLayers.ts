// The caches on the map: markers drawn into the tiles, stack badges or grid clusters, their tooltips and clicks,
// and fitting the view to the caches (on request and once per database).
import { useCallback, useEffect, useRef, type MutableRefObject, type RefObject } from "react";
import L from "leaflet";
import { clusterByGrid, escapeHtml } from "../../lib/geo";
import type { Dictionary } from "../../lib/i18n";
import { CanvasListBuilder, StackBuilder } from "./canvasList";
import { containerProjector, iconElement, widened, type MapHandle } from "./leafletParts";
import {
  CLUSTER_CELL,
  cacheTooltipHtml,
  clusterBubble,
  hasMapPosition,
  stackBadgeLabel,
  stackTooltipHtml,
  type MapCache,
  type StackIndex,
} from "./model";
import { inSlices } from "./slices";

interface CacheLayersInput<T extends MapCache> {
  handle: MapHandle | null;
  handleRef: MutableRefObject<MapHandle | null>;
  stageRef: RefObject<HTMLDivElement | null>;
  busyRef: MutableRefObject<boolean>;
  fittedPath: MutableRefObject<string>;
  activePath: string | null;
  caches: readonly T[];
  clusterActive: boolean;
  zoom: number;
  moveCount: number;
  focusCode: string | null;
  t: Dictionary;
  expandStack: (c: T) => void;
  closeSpider: () => void;
  onSelectCode: (code: string | null) => void;
}

export function useCacheLayers<T extends MapCache>(input: CacheLayersInput<T>) {
  const { handle, handleRef, stageRef, busyRef, fittedPath, activePath, caches, clusterActive } = input;
  const { zoom, moveCount, focusCode, t, expandStack } = input;
  const latest = useRef(input);
  latest.current = input;
  // The caches drawn as markers, in their drawing order (a hit's index points here).
  const canvasItems = useRef<T[]>([]);

  const fitAll = useCallback(() => {
    const h = handleRef.current;
    if (!h) return;
    // The bounds of the positioned caches, without a map object per cache.
    let count = 0;
    let south = Infinity;
    let west = Infinity;
    let north = -Infinity;
    let east = -Infinity;
    for (const c of latest.current.caches) {
      if (!hasMapPosition(c)) continue;
      count++;
      south = Math.min(south, c.lat);
      north = Math.max(north, c.lat);
      west = Math.min(west, c.lon);
      east = Math.max(east, c.lon);
    }
    if (count === 0) return;
    if (count === 1) h.map.setView([south, west], 14, { animate: true });
    else
      h.map.fitBounds(
        L.latLngBounds([
          [south, west],
          [north, east],
        ]),
        { padding: [36, 36], maxZoom: 15, animate: true },
      );
  }, [handleRef]);

  const showMarkers = useCallback(
    (h: MapHandle, built: CanvasListBuilder<T>) => {
      canvasItems.current = built.items;
      h.markers.setMarkers(built.list);
      if (stageRef.current) stageRef.current.dataset.markers = String(built.items.length);
    },
    [stageRef],
  );

  // Without clustering: every positioned cache, a badge on each stack; a move only draws the new tiles. The
  // list is laid out in slices while the map paints and answers: the markers, then the stacks and badges.
  useEffect(() => {
    if (!handle || clusterActive) return;
    const layer = handle.groups.clusters;
    layer.clearLayers();
    const built = new CanvasListBuilder(caches);
    const stacks = new StackBuilder(caches);
    let stop = inSlices(
      (deadline) => built.step(deadline),
      () => {
        showMarkers(handle, built);
        stop = inSlices(
          (deadline) => stacks.step(deadline),
          () => addStackBadges(layer, stacks.index, t, expandStack),
        );
      },
    );
    return () => stop();
  }, [handle, caches, clusterActive, t, showMarkers, expandStack]);

  // With clustering: grid clusters of the caches in the widened view, the lone ones as markers.
  useEffect(() => {
    if (!handle || !clusterActive) return;
    const map = handle.map;
    const bounds = widened(map.getBounds(), 0.25);
    const inView = caches.filter((c) => hasMapPosition(c) && bounds.contains([c.lat, c.lon]));
    const groups = clusterByGrid(inView, containerProjector(map), CLUSTER_CELL);
    const singles: T[] = [];
    const layer = handle.groups.clusters;
    layer.clearLayers();
    for (const g of groups) {
      if (g.items.length === 1) {
        singles.push(g.items[0]!);
        continue;
      }
      const bubble = clusterBubble(g.items.length);
      const items = g.items;
      L.marker([g.lat, g.lon], {
        icon: L.divIcon({
          className: "",
          html: iconElement(`map-cluster map-cluster-${bubble.cls}`, bubble.size, bubble.label),
          iconSize: [bubble.size, bubble.size],
          iconAnchor: [bubble.size / 2, bubble.size / 2],
        }),
        zIndexOffset: 500,
      })
        .bindTooltip(escapeHtml(t.mapClusterTooltip(items.length)), { direction: "top", offset: [0, -16] })
        .on("click", () => {
          if (busyRef.current) return;
          const first = items[0]!;
          if (items.every((c) => c.lat === first.lat && c.lon === first.lon)) {
            map.setView([g.lat, g.lon], Math.max(map.getZoom() + 2, 16), { animate: true });
          } else {
            map.fitBounds(L.latLngBounds(items.map((c) => L.latLng(c.lat, c.lon))), {
              padding: [48, 48],
              maxZoom: 16,
              animate: true,
            });
          }
        })
        .addTo(layer);
    }
    const built = new CanvasListBuilder(singles);
    built.step();
    showMarkers(handle, built);
  }, [handle, busyRef, caches, clusterActive, zoom, moveCount, t, showMarkers]);

  // First fit of a database's caches, unless a focus request is pending.
  useEffect(() => {
    if (!handle || !activePath) return;
    if (focusCode || caches.length === 0 || fittedPath.current === activePath) return;
    fittedPath.current = activePath;
    fitAll();
  }, [handle, activePath, caches, focusCode, fittedPath, fitAll]);

  // Pointer over a marker: its tooltip; a click on it expands its stack; elsewhere the click clears.
  useEffect(() => {
    if (!handle) return;
    const { map, markers } = handle;
    let tip: L.Tooltip | null = null;
    let shown = -1;
    const hover = (e: L.LeafletMouseEvent) => {
      // No tooltips while the map is dragged.
      const dragging = (map.dragging as L.Handler & { moving?: () => boolean }).moving?.() ?? false;
      const i = dragging ? -1 : markers.markerAt(e.containerPoint);
      if (i === shown) return;
      shown = i;
      tip?.remove();
      tip = null;
      stageRef.current?.classList.toggle("is-over-marker", i >= 0);
      const c = canvasItems.current[i];
      if (i < 0 || !c) return;
      tip = L.tooltip({ direction: "top", offset: [0, -10], className: "map-cache-tooltip" })
        .setLatLng([c.lat, c.lon])
        .setContent(cacheTooltipHtml(c))
        .addTo(map);
    };
    const out = () => {
      shown = -1;
      tip?.remove();
      tip = null;
    };
    const click = (e: L.LeafletMouseEvent) => {
      if (busyRef.current) return;
      const i = markers.markerAt(e.containerPoint);
      const c = canvasItems.current[i];
      if (i >= 0 && c) {
        expandStack(c);
        return;
      }
      latest.current.closeSpider();
      latest.current.onSelectCode(null);
    };
    map.on("mousemove", hover);
    map.on("mouseout zoomstart movestart", out);
    map.on("click", click);
    return () => {
      out();
      map.off("mousemove", hover);
      map.off("mouseout zoomstart movestart", out);
      map.off("click", click);
    };
  }, [handle, stageRef, busyRef, expandStack]);

  return { fitAll };
}

// A badge on each stack of two or more caches: its count, a tooltip with the codes, a click fans it out.
function addStackBadges<T extends MapCache>(
  layer: L.LayerGroup,
  stacks: StackIndex<T>,
  t: Dictionary,
  expandStack: (c: T) => void,
): void {
  const texts = { header: t.mapStackTooltipHeader, more: t.mapStackMore, hint: t.mapStackTooltipHint };
  for (const list of stacks.values()) {
    if (list.length < 2) continue;
    const first = list[0]!;
    L.marker([first.lat, first.lon], {
      icon: L.divIcon({
        className: "",
        html: iconElement("map-stack-badge", [20, 18], stackBadgeLabel(list.length)),
        iconSize: [20, 18],
        iconAnchor: [-2, 16],
      }),
      zIndexOffset: 650,
    })
      .bindTooltip(stackTooltipHtml(list, texts), { direction: "top", offset: [8, -14] })
      .on("click", () => expandStack(first))
      .addTo(layer);
  }
}
