export { TourPlannerDialog } from "./TourPlannerDialog";
export { tourOnOpen } from "./tourText";
