import type { Map as LeafletMap } from "leaflet";

// Removes a Leaflet map. A zoom animation under way ends on a 250 ms timer of Leaflet's own, which
// would then move the panes of the removed map and throw; marking the animation over makes it return.
export function removeLeafletMap(map: LeafletMap): void {
  (map as unknown as { _animatingZoom?: boolean })._animatingZoom = false;
  map.remove();
}
