// The German help topics.
import type { HelpTopic } from "./types";

export const TOPICS_DE: HelpTopic[] = [
  {
    id: "getting-started",
    title: "Erste Schritte",
    summary: "Überblick über Aufbau, Arbeitsweise und Schnellstart in Trevanto.",
    blocks: [
      {
        heading: "Was ist Trevanto?",
        paragraphs: [
          "Trevanto verwaltet deine Geocaches in lokalen SQLite-Datenbanken auf deinem Rechner. Du importierst Pocket Queries, GPX- und ZIP-Dateien, Field Notes oder GSAK-Datenbanken, durchsuchst und filterst die Caches in einer schnellen Tabelle, siehst sie auf der Karte, bearbeitest sie einzeln oder in Massen und exportierst Auswahlen für dein GPS-Gerät. Alles bleibt bei dir: Die Daten liegen im AppData-Ordner und werden nur verändert, wenn du es anstößt.",
        ],
      },
      {
        heading: "In 3 Schritten startklar",
        steps: [
          "Datenbank anlegen: Über den Datenbank-Umschalter in der oberen Leiste „Neue Datenbank anlegen…“ wählen und einen Namen vergeben, zum Beispiel „Heimatrunde“.",
          "Caches importieren: Mit „Import“ GPX- oder ZIP-Dateien wählen oder die Dateien einfach ins Fenster ziehen. Trevanto zeigt danach eine Zusammenfassung mit neuen und aktualisierten Caches.",
          "Filtern, bearbeiten und exportieren: Suche und Filterdialog grenzen die Liste ein, Doppelklick öffnet die Details, und „Export“ schreibt die gefilterten oder markierten Caches als GPX, KML, CSV oder HTML-Tour.",
        ],
      },
      {
        heading: "Die Hauptbereiche im Überblick",
        bullets: [
          "Caches: die Tabelle mit Suche, Filtern, Spaltenwahl und der Detailansicht rechts.",
          "Karte: alle gefilterten Caches mit Clustern, Bereichsfiltern und Messwerkzeug; auch in einem eigenen Fenster.",
          "Makros: eigene Lua-Skripte, die die aktive Datenbank prüfen oder ändern.",
          "Datenbanken: alle Datenbanken mit Größe und Status, dazu Umbenennen, Backup und Löschen.",
          "Webbrowser: der eingebaute Browser für geocaching.com und Project-GC.",
          "Fundstatistiken: deine Funde nach Typ, D/T-Matrix, Jahren, Ländern und Meilensteinen.",
        ],
      },
    ],
  },
  {
    id: "databases",
    title: "Datenbanken & Backup",
    summary: "Mehrere SQLite-Datenbanken verwalten, umbenennen und sicher sichern.",
    blocks: [
      {
        heading: "Mehrere Datenbanken nutzen",
        paragraphs: [
          "Jede Datenbank ist eine eigene SQLite-Datei. Viele Cacher trennen nach Region, nach Urlaub oder nach Zweck, etwa eine Datenbank für die Heimat, eine für die nächste Reise und eine für gelöste Mysteries. Es ist immer genau eine Datenbank aktiv; Tabelle, Karte, Statistik und Makros arbeiten mit ihr.",
          "Der Umschalter in der oberen Leiste zeigt die zuletzt verwendeten Datenbanken. Externe Dateien, etwa auf einem USB-Stick, öffnest du mit „Externe Datenbank öffnen…“; sie bleiben dort liegen, wo sie sind.",
        ],
      },
      {
        heading: "Umbenennen & Backup",
        bullets: [
          "Anlegen: Neue Datenbanken entstehen im Ordner „databases“ des AppData-Ordners; der Name darf keine Zeichen wie / \\ : * ? enthalten.",
          "Umbenennen: In der Ansicht „Datenbanken“ bekommt die Datei einen neuen Namen; die aktive Datenbank bleibt dabei geöffnet.",
          "Backup: Schreibt eine kompakte Kopie an einen Ort deiner Wahl, ohne die Quelle zu verändern.",
          "Caches kopieren oder verschieben: Markierte Caches gehen samt Wegpunkten, Logs und Attributen in eine andere Datenbank.",
          "Standardordner: Alle verwalteten Datenbanken liegen unter com.trevanto.app/databases in deinem Datenordner.",
        ],
        tip: "Lege vor großen Makroläufen oder Massenänderungen ein Backup an – es dauert nur Sekunden und lässt sich jederzeit wieder öffnen.",
      },
    ],
  },
  {
    id: "import",
    title: "Import (GPX, ZIP, Field Notes, GSAK, GC-Codes & Makros)",
    summary: "Caches und Makros aus Dateien, der Zwischenablage oder per Drag & Drop einlesen.",
    blocks: [
      {
        heading: "Unterstützte Import-Quellen",
        bullets: [
          "GPX und ZIP: Pocket Queries und andere GPX-Dateien mit Groundspeak- und GSAK-Erweiterungen, auch mehrere auf einmal und als ZIP-Archiv.",
          "Field Notes: Die Fundliste deines GPS-Geräts markiert Caches als gefunden und übernimmt Datum und Notizen.",
          "GSAK-Datenbanken: Caches, Wegpunkte, Logs und Attribute aus einer sqlite.db3 von GSAK.",
          "GC-Codes: Eine Liste von Codes aus der Zwischenablage legt Platzhalter an, die später per GPX ergänzt werden.",
          "Makro-Dateien: .lua-Dateien landen in der Makroliste.",
          "Drag & Drop: Dateien einfach ins Fenster ziehen; Trevanto erkennt das Format an der Endung.",
        ],
      },
      {
        heading: "Aktualisieren bestehender Caches",
        paragraphs: [
          "Ein Cache, der schon in der Datenbank ist, wird mit den neuen Daten aktualisiert: Beschreibung, Status, Logs und Wegpunkte kommen aus der Datei, deine eigenen Daten wie persönliche Notiz, Benutzerdaten, User-Flag und korrigierte Koordinaten bleiben erhalten.",
          "Nach jedem Import zeigt eine Zusammenfassung, wie viele Caches, Wegpunkte und Logs neu oder aktualisiert sind und welche Einträge übersprungen wurden.",
        ],
        tip: "Ziehst du ein Pocket-Query-ZIP und eine Field-Notes-Datei zusammen ins Fenster, werden zuerst die Caches und danach die Field Notes importiert.",
      },
    ],
  },
  {
    id: "browser-sync",
    title: "Browser & Project-GC-Sync",
    summary:
      "Datenbanken ohne Programmierschnittstelle der Geocaching-Seite aktuell halten – über den eingebauten Browser und Project-GC.",
    blocks: [
      {
        heading: "Datenbank über Project-GC aktualisieren (ohne API)",
        paragraphs: ["Mit Project-GC aktualisierst du viele Caches auf einmal, ohne selbst Pocket Queries zu bauen."],
        steps: [
          "Filtere die Caches, die du auffrischen willst.",
          "Wähle in den Werkzeugen „An Project-GC senden“.",
          "Melde dich im eingebauten Browser bei Project-GC an, falls nötig.",
          "Trevanto legt die Liste „TRVN_“ plus den Datenbanknamen an und füllt sie in Blöcken.",
          "Erzeuge auf Project-GC die GPX-Datei der Liste.",
          "Der Download wird automatisch in die aktive Datenbank importiert.",
        ],
      },
      {
        heading: "Pocket Queries laden / Housekeeping",
        paragraphs: ["Trevanto lädt fertige Pocket Queries direkt von geocaching.com und räumt danach auf."],
        steps: [
          "Lege in den PQ-Einstellungen fest, welche Namen geladen werden.",
          "Starte den Download; die ZIP-Dateien werden importiert.",
          "Optional: Nicht mehr enthaltene Caches archivieren oder markieren und gefundene verschieben.",
        ],
      },
      {
        heading: "Weitere Browser-Funktionen",
        bullets: [
          "Tabs: Mehrere Seiten nebeneinander öffnen, wie in einem normalen Browser.",
          "Ein-Klick-Import: Das geöffnete Listing mit einem Klick in die Datenbank übernehmen.",
          "Favoritenpunkte: Beim Öffnen eines Listings werden die Favoritenpunkte übernommen (abschaltbar).",
          "Gefundene Labs: Deine gefundenen Adventure Labs als Caches importieren.",
          "Download-Filter: Nur GPX-, ZIP- und CSV-Dateien werden angenommen und importiert.",
        ],
      },
    ],
  },
  {
    id: "table-edit",
    title: "Tabelle, Details & Bearbeiten",
    summary: "Caches durchsuchen, Spalten anpassen, einzeln oder per Massenänderung bearbeiten.",
    blocks: [
      {
        heading: "Cache-Tabelle, Log-Ampel & Detailansicht",
        bullets: [
          "Spalten: Über das Spaltenmenü ein- und ausblenden, per Ziehen in der Breite ändern und verschieben; die Einstellung gilt pro Datenbank.",
          "Sortieren: Ein Klick auf den Spaltenkopf sortiert, ein zweiter dreht die Richtung.",
          "Log-Ampel: Die letzten fünf Logs als farbige Buchstaben – grün gefunden, rot nicht gefunden, gelb Wartung.",
          "Detailansicht: Ein Klick öffnet rechts Beschreibung, Hinweis, Wegpunkte, Attribute und Logs.",
        ],
      },
      {
        heading: "Einzel-, Massenänderung & Datenbank-Hygiene",
        bullets: [
          "Einzeln bearbeiten: Name, Typ, Koordinaten, Status, Notizen und Attribute eines Caches ändern.",
          "DNF-Analyse und Hygiene: Der Gesundheitscheck findet DNF-Serien, Wartungsbedarf, veraltete Daten und doppelte Koordinaten.",
          "Koordinaten- und Mystery-Rechner: DDM, DD, DMS und UTM umrechnen, Wegpunkte projizieren, Buchstabenwerte, Morse und Caesar.",
          "Tourplaner: Stopps sammeln, die Route per Nearest Neighbor und 2-Opt optimieren und als HTML-Tour oder GPX exportieren.",
          "Massenänderung: Fundstatus, Funddatum, Status, User-Flag und Benutzerdaten vieler Caches auf einmal setzen.",
          "Höhen: Fehlende Höhen aus Höhenmodell-Kacheln ergänzen.",
          "Gefilterte löschen: Alle Caches des aktuellen Filters nach einer Rückfrage entfernen.",
        ],
      },
    ],
  },
  {
    id: "filters",
    title: "Filter & FTS5-Volltextsuche",
    summary: "Komplexe Filterkombinationen, pfeilschnelle Beschreibungssuche und gespeicherte Presets.",
    blocks: [
      {
        heading: "Schnellsuche & Filterdialog",
        bullets: [
          "Schnellsuche: Das Suchfeld über der Tabelle findet Code, Name und Owner, während du tippst.",
          "Typen und Größen: Cache-Typen, Behältergrößen und Attribute ein- oder ausschließen.",
          "Status: Verfügbare, deaktivierte oder archivierte Caches, gefundene oder offene.",
          "Wertungen: D, T, Favoritenpunkte und Höhe von–bis.",
          "Umkreis: Entfernung von den Home-Koordinaten oder einem eigenen Mittelpunkt.",
          "Logs: DNF-Serien, lange nicht gefunden, Logtexte und Wartungsbedarf.",
        ],
      },
      {
        heading: "FTS5-Volltextsuche in Beschreibungen",
        paragraphs: [
          "Beschreibungsregeln suchen in den Kurz- und Langbeschreibungen über einen FTS5-Trigramm-Index. Auch in 100.000 Caches kommt das Ergebnis in Millisekunden. Regeln lassen sich mit UND und ODER zu Gruppen verbinden, etwa „enthält Leiter“ und „enthält nicht Boot“.",
        ],
      },
      {
        heading: "Gespeicherte Filter-Presets",
        paragraphs: [
          "Einen fertig eingestellten Filter speicherst du unter einem Namen und rufst ihn später aus der Filterleiste wieder auf. Presets gelten für alle Datenbanken und liegen in der config.json.",
        ],
      },
    ],
  },
  {
    id: "map",
    title: "Interaktive Karte",
    summary: "Gefilterte Caches, Cluster, 161 m-Abstandskreise, Bereichsfilter und Messwerkzeug auf 4 Kartenlayern.",
    blocks: [
      {
        heading: "Kartenfunktionen",
        bullets: [
          "Layer: OpenStreetMap für Straßen und Orte, OpenTopoMap mit Höhenlinien für Wanderungen, Satellitenbilder von Esri und CyclOSM für Rad- und Outdoortouren.",
          "Cluster: Benachbarte Caches werden zu Zahlenkreisen zusammengefasst, damit die Karte auch mit vielen tausend Caches flüssig bleibt; ein Klick zoomt hinein.",
          "161 m-Kreise: Ab Zoom 12 zeigen Kreise um physische Caches den Mindestabstand für neue Verstecke.",
          "Bereichsfilter: Rechteck, Kreis oder Polygon zeichnen; Tabelle, Statistik und Exporte zeigen danach nur noch die Caches in diesem Bereich.",
          "Messen: Punkte nacheinander anklicken und Teilstrecken, Gesamtlänge, Luftlinie und Peilungen ablesen; Esc beendet das Messen.",
          "Abdocken: Die Karte in einem eigenen Fenster öffnen, etwa auf einem zweiten Bildschirm.",
          "Wegpunkte: Beim ausgewählten Cache erscheinen seine Wegpunkte wie Parkplatz, Stationen und Final auf der Karte; ein Klick auf einen Cache öffnet ihn in der Tabelle.",
        ],
      },
    ],
  },
  {
    id: "stats",
    title: "Fundstatistiken",
    summary: "Auswertung deiner Funde inkl. interaktiver 81er D/T-Matrix und Adventure Labs.",
    blocks: [
      {
        heading: "Statistik-Tab öffnen & nutzen",
        paragraphs: [
          "Die Fundstatistiken werten alle als gefunden markierten Caches der aktiven Datenbank oder des aktuellen Filters aus. Gefundene Adventure Labs aus den Einstellungen zählen bei den Typen und der Gesamtzahl mit.",
        ],
        bullets: [
          "D/T-Matrix: Alle 81 Kombinationen aus Schwierigkeit und Gelände; ein Klick auf eine Zelle zeigt die Caches dazu, leere Felder zeigen, was dir noch fehlt.",
          "Kalender: Funde an allen 366 Tagen des Jahres.",
          "Jahre und Monate: Funde pro Jahr mit Aufteilung nach Monaten.",
          "Länder: Karte von Europa oder der Welt und eine Liste der Länder und Regionen mit der Zahl deiner Funde.",
          "Serien: längste und aktuelle Fundserie, Rekordtag und längste Pause.",
          "Export: Die Statistik als eigenständige HTML-Seite speichern oder als HTML für dein Profil auf geocaching.com in die Zwischenablage kopieren.",
        ],
        tip: "Ein Hinweis erscheint, wenn weniger als 70 % der Caches der aktiven Datenbank als gefunden markiert sind – dann fehlen vermutlich Funde.",
      },
    ],
  },
  {
    id: "macros",
    title: "Makro-Engine (Lua)",
    summary: "Massenänderungen und eigene Prüfungen per Skript sicher automatisieren.",
    blocks: [
      {
        heading: "Eigene Makros schreiben & ausführen",
        paragraphs: [
          "Makros sind Lua-5.4-Skripte, die mit der aktiven Datenbank arbeiten. Sie lesen und ändern Caches, Wegpunkte, Logs, Attribute und Benutzerdaten über eine eigene Funktionsbibliothek, die die Befehlsreferenz rechts neben dem Editor erklärt.",
        ],
        bullets: [
          "Bereich: Ein Makro sieht die gefilterten und die markierten Caches und kann mit ihnen arbeiten.",
          "Testlauf: Führt das Makro aus und verwirft alle Änderungen – ideal zum Ausprobieren.",
          "Transaktion: Ein echter Lauf speichert alles auf einmal oder bei einem Fehler gar nichts.",
          "Indizierte Suche: Beschreibungen über den FTS5-Index durchsuchen, auch mit SQL-Abfragen, die nur lesen.",
          "Filter und Auswahl: Ein Makro kann am Ende einen Filter setzen oder Caches markieren.",
          "Formulare: Popup-Dialoge fragen Werte ab, bevor das Makro weiterläuft.",
          "Editor und Teilen: Syntaxhervorhebung, Suchen und Ersetzen; Makros als .lua-Datei exportieren und importieren.",
          "Browser-Steuerung: Makros können den eingebauten Browser bedienen; Trevanto fragt vorher nach.",
        ],
      },
    ],
  },
  {
    id: "export",
    title: "Exportformate",
    summary: "Gefilterte Caches für GPS-Geräte, Google Earth, GIS, Druck oder Tabellen exportieren.",
    blocks: [
      {
        heading: "Verfügbare Exportformate",
        paragraphs: [
          "Exportiert werden die markierten Caches oder, ohne Markierung, alle gefilterten – in der Reihenfolge, in der die Tabelle sie gerade sortiert.",
        ],
        bullets: [
          "GPX / ZIP: Für Garmin und andere GPS-Geräte, mit Wegpunkten in derselben oder einer eigenen Datei, auf Wunsch gezippt.",
          "GGZ: Garmins komprimiertes Format für sehr viele Caches, das neuere Geräte schneller laden als einzelne GPX-Dateien.",
          "KML / KMZ: Für Google Earth und andere Kartenprogramme, mit Farben nach Cache-Typ und einer Beschreibung pro Cache.",
          "GeoJSON: Für GIS-Programme und eigene Karten.",
          "HTML-Tour: Eine druckbare Liste mit Beschreibungen, Hinweisen und Wegpunkten, auf Deutsch oder Englisch, ideal für eine Tour ohne GPS-Gerät.",
          "CSV und Garmin-POI-CSV: Die Tabelle mit den sichtbaren Spalten oder Punkte für Garmin POI Loader.",
          "GC-Codes kopieren: Die Codes kommagetrennt in die Zwischenablage.",
        ],
      },
    ],
  },
  {
    id: "settings",
    title: "Einstellungen & Updates",
    summary: "Sprache, Design, Browser-Verhalten, Labcaches und Versionsprüfung konfigurieren.",
    blocks: [
      {
        heading: "Wichtige Einstellungen",
        bullets: [
          "Sprache: Deutsch oder Englisch; die Oberfläche wechselt sofort, ohne Neustart.",
          "Design: Dunkel, Hell oder passend zur Einstellung des Systems, die Trevanto beim Wechsel sofort übernimmt.",
          "Cache-URLs öffnen: Listings im eingebauten Browser, in dem du angemeldet bleibst, oder im Standardbrowser deines Systems.",
          "Listing-Daten: Favoritenpunkte und persönliche Cache-Notiz beim Öffnen eines Listings übernehmen.",
          "Home-Koordinaten: Bezugspunkt für Entfernung, Richtung, Umkreisfilter, Karte, Tourplaner und Makros; als DDM oder Dezimalgrad eingeben und mit Übernehmen speichern.",
          "Gefundene Labcaches: Zahl deiner Adventure Labs für die Fundstatistik; das Fehlerprotokoll lässt sich hier öffnen und leeren.",
          "Versionsprüfung: Beim Start nachsehen, ob es eine neuere Version gibt; im Über-Dialog auch von Hand. Die Download-Seite öffnet sich im Standardbrowser, installiert wird nichts ohne dich.",
        ],
      },
    ],
  },
];
