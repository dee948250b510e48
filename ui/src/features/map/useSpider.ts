// The spider: a stack of caches at (nearly) one spot fanned out around its centre, opened by a click on a
// marker, a stack badge, the selected marker or the info card's expand button.
import { useCallback, useEffect, useRef, useState, type MutableRefObject } from "react";
import L from "leaflet";
import { cacheIcon, containerProjector, roundIcon, type MapHandle } from "./leafletParts";
import {
  STACK_PICK_RADIUS,
  byGcCode,
  cacheTooltipHtml,
  hasFiniteCoords,
  spiderfyOffsets,
  stackKey,
  type MapCache,
  type SpiderGroup,
} from "./model";

interface SpiderInput<T extends MapCache> {
  handle: MapHandle | null;
  handleRef: MutableRefObject<MapHandle | null>;
  busyRef: MutableRefObject<boolean>;
  caches: readonly T[];
  selectedCode: string | null;
  activePath: string | null;
  clustering: boolean;
  zoom: number;
  onSelectCode: (code: string | null) => void;
}

export function useSpider<T extends MapCache>(input: SpiderInput<T>) {
  const { handle, handleRef, busyRef, caches, selectedCode, activePath, clustering, zoom } = input;
  const latest = useRef(input);
  latest.current = input;
  const [spider, setSpider] = useState<SpiderGroup<T> | null>(null);
  const closeSpider = useCallback(() => setSpider(null), []);

  useEffect(() => {
    setSpider(null);
  }, [caches, activePath, clustering]);

  useEffect(() => {
    if (!handle) return;
    handle.map.on("zoomstart", closeSpider);
    return () => {
      handle.map.off("zoomstart", closeSpider);
    };
  }, [handle, closeSpider]);

  // The caches within a pick radius of the clicked one; one alone is just selected.
  const expandStack = useCallback(
    (c: T) => {
      const h = handleRef.current;
      const { caches, selectedCode, onSelectCode } = latest.current;
      if (busyRef.current) return;
      if (!h || !hasFiniteCoords(c)) {
        onSelectCode(c.gcCode);
        return;
      }
      const project = containerProjector(h.map);
      const at = project(c.lat, c.lon);
      const key = stackKey(c.lat, c.lon);
      const group: T[] = [];
      for (const other of caches) {
        if (!hasFiniteCoords(other)) continue;
        if (other === c || stackKey(other.lat, other.lon) === key) {
          group.push(other);
          continue;
        }
        const pt = project(other.lat, other.lon);
        if (Math.hypot(pt.x - at.x, pt.y - at.y) <= STACK_PICK_RADIUS) group.push(other);
      }
      if (group.length <= 1) {
        setSpider(null);
        onSelectCode(c.gcCode);
        return;
      }
      group.sort(byGcCode);
      const centerLat = group.reduce((s, g) => s + g.lat, 0) / group.length;
      const centerLon = group.reduce((s, g) => s + g.lon, 0) / group.length;
      setSpider({ centerLat, centerLon, caches: group });
      if (!group.some((g) => g.gcCode === selectedCode)) onSelectCode(group[0]!.gcCode);
    },
    [handleRef, busyRef],
  );

  useEffect(() => {
    if (!handle) return;
    const layer = handle.groups.spider;
    layer.clearLayers();
    if (!spider || spider.caches.length < 2) return;
    const map = handle.map;
    const center = L.latLng(spider.centerLat, spider.centerLon);
    const centerPx = map.latLngToLayerPoint(center);
    L.marker(center, { icon: roundIcon("map-spider-center", 10, ""), interactive: false, zIndexOffset: 1020 }).addTo(
      layer,
    );
    const offsets = spiderfyOffsets(spider.caches.length);
    spider.caches.forEach((c, i) => {
      const o = offsets[i]!;
      const pos = map.layerPointToLatLng(L.point(centerPx.x + o.x, centerPx.y + o.y));
      const isSelected = c.gcCode === selectedCode;
      L.polyline(
        [center, pos],
        isSelected
          ? { color: "#38bdf8", weight: 2.2, opacity: 0.95, interactive: false }
          : { color: "#94a3b8", weight: 1.5, opacity: 0.85, dashArray: "4 4", interactive: false },
      ).addTo(layer);
      L.marker(pos, { icon: cacheIcon(c, isSelected), zIndexOffset: isSelected ? 1200 : 1100 })
        .bindTooltip(cacheTooltipHtml(c), { direction: "top", offset: [0, -10] })
        .on("click", () => {
          if (!busyRef.current) latest.current.onSelectCode(c.gcCode);
        })
        .addTo(layer);
    });
  }, [handle, busyRef, spider, selectedCode, zoom]);

  return { spider, closeSpider, expandStack };
}
