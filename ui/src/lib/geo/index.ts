// Coordinate, distance, date and text helpers shared by the page's views.
export * from "./coords";
export * from "./measure";
export * from "./text";
export * from "./cache";
export * from "./conversions";
