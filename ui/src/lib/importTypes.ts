// The kinds of files the page imports and their extensions (lower case): the one list behind the routing
// of dropped files and the texts that name the supported types.
export type ImportKind = "gpx" | "fieldNotes" | "gsak" | "projectGcCsv" | "macros";

export const MACRO_EXTENSION = "lua";

export const IMPORT_FILE_TYPES: readonly { kind: ImportKind; extensions: readonly string[] }[] = [
  { kind: "gpx", extensions: ["gpx", "zip"] },
  { kind: "fieldNotes", extensions: ["txt", "log"] },
  { kind: "gsak", extensions: ["db3", "sqlite", "db"] },
  { kind: "projectGcCsv", extensions: ["csv"] },
  { kind: "macros", extensions: [MACRO_EXTENSION] },
];

// The kind a lower-cased extension is imported as, or null.
export function importKindOf(extension: string): ImportKind | null {
  return IMPORT_FILE_TYPES.find((type) => type.extensions.includes(extension))?.kind ?? null;
}

// ".gpx, .zip, .txt/.log (Field Notes), ...": a kind without a label lists its extensions one by one.
export function supportedTypesText(labels: Record<ImportKind, string | null>): string {
  return IMPORT_FILE_TYPES.map(({ kind, extensions }) => {
    const dotted = extensions.map((e) => `.${e}`);
    const label = labels[kind];
    return label === null ? dotted.join(", ") : `${dotted.join("/")} (${label})`;
  }).join(", ");
}
