// The changelog shown in the about dialog, one text per language.
export const CHANGELOG: Record<"de" | "en", string> = {
  de: `
## [0.4.20-alpha] – 2026-12-26

### Neu
- **Tour- & Routenplaner**: Stopps laden, sortieren und per *Nearest Neighbor + 2-Opt* optimieren, Karte der Route, Export als HTML-Tour oder GPX.
- **Koordinaten- & Mystery-Rechner**: DDM, DD, DMS und UTM umrechnen, Wegpunkte projizieren, BWW, Morse, ROT13, Caesar und Atbash.
- Einstellungen, Hilfe mit durchsuchbaren Themen und dieser Über-Dialog.
- Versionsprüfung beim Start (abschaltbar in den Einstellungen).

### Verbessert
- Die Cache-Tabelle scrollt auch mit 100.000 Caches flüssig.
- GPX-Import liest und speichert gleichzeitig.

## [0.4.19-alpha] – 2026-11-30

### Neu
- Datenbanken anlegen, öffnen, umbenennen, sichern und löschen.
- Import von GPX, ZIP, Field Notes, GSAK-Datenbanken und Project-GC-CSV.
- Cache-Tabelle mit Detailansicht, Log-Ampel und persönlicher Notiz.

### Behoben
- Fehler werden im \`error.log\` des Datenordners protokolliert.
`,
  en: `
## [0.4.20-alpha] – 2026-12-26

### Added
- **Tour & route planner**: load and order stops, optimise them with *nearest neighbour + 2-opt*, a map of the route, export as an HTML tour or GPX.
- **Coordinate & mystery tools**: convert DDM, DD, DMS and UTM, project waypoints, word values, Morse, ROT13, Caesar and Atbash.
- Settings, help with searchable topics, and this about dialog.
- Update check at start (can be switched off in Settings).

### Improved
- The cache table scrolls smoothly with 100,000 caches.
- The GPX import reads and saves at the same time.

## [0.4.19-alpha] – 2026-11-30

### Added
- Create, open, rename, back up and delete databases.
- Import of GPX, ZIP, field notes, GSAK databases and Project-GC CSV.
- Cache table with detail drawer, log traffic light and personal note.

### Fixed
- Errors are recorded in the data folder's \`error.log\`.
`,
};
