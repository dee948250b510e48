export { MapView, type MapViewProps } from "./MapView";
export { MapInfoCard } from "./MapInfoCard";
export {
  START_CENTER,
  START_ZOOM,
  stateFor,
  type BaseLayerId,
  type MapCache,
  type MapViewState,
  type RadiusOverlay,
} from "./model";
