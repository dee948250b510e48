// The detail drawer of the selected cache and the attribute catalogue.
export * from "./attributes";
export * from "./texts";
export * from "./DetailDrawer";
