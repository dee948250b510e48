// The English help topics.
import type { HelpTopic } from "./types";

export const TOPICS_EN: HelpTopic[] = [
  {
    id: "getting-started",
    title: "Getting Started",
    summary: "Overview of how Trevanto works and how to get started quickly.",
    blocks: [
      {
        heading: "What is Trevanto?",
        paragraphs: [
          "Trevanto keeps your geocaches in local SQLite databases on your computer. You import pocket queries, GPX and ZIP files, field notes or GSAK databases, browse and filter the caches in a fast table, see them on the map, edit them one by one or in bulk, and export selections for your GPS device. Everything stays with you: the data lives in the AppData folder and changes only when you ask for it.",
        ],
      },
      {
        heading: "Ready in 3 Steps",
        steps: [
          "Create a database: open the database switcher in the top bar, choose “Create new database…” and give it a name such as “Home Area”.",
          "Import caches: choose GPX or ZIP files with “Import”, or simply drag the files onto the window. Trevanto then shows a summary of new and updated caches.",
          "Filter, edit and export: the search and the filter dialog narrow the list, a click opens the details, and “Export” writes the filtered or ticked caches as GPX, KML, CSV or an HTML tour.",
        ],
      },
      {
        heading: "Main Workspace Tabs",
        bullets: [
          "Caches: the table with search, filters, column choice and the detail drawer on the right.",
          "Map: every filtered cache with clusters, area filters and a measuring tool; also in a window of its own.",
          "Macros: your own Lua scripts that check or change the active database.",
          "Databases: all databases with size and status, plus rename, backup and delete.",
          "Web browser: the built-in browser for geocaching.com and Project-GC.",
          "Found statistics: your finds by type, D/T matrix, years, countries and milestones.",
        ],
      },
    ],
  },
  {
    id: "databases",
    title: "Databases & Backups",
    summary: "Manage, rename, and safely back up multiple local SQLite databases.",
    blocks: [
      {
        heading: "Working with Multiple Databases",
        paragraphs: [
          "Each database is a SQLite file of its own. Many cachers keep one per region, per holiday or per purpose, for example one for home, one for the next trip and one for solved mysteries. Exactly one database is active at a time; the table, the map, the statistics and the macros work with it.",
          "The switcher in the top bar lists the databases you used last. External files, for example on a USB stick, are opened with “Open external database…”; they stay where they are.",
        ],
      },
      {
        heading: "Renaming & Backups",
        bullets: [
          "Create: new databases are made in the “databases” folder of the AppData folder; the name must not contain characters such as / \\ : * ?.",
          "Rename: the databases view gives the file a new name; the active database stays open.",
          "Back up: writes a compacted copy to a place of your choice without touching the source.",
          "Copy or move caches: ticked caches go to another database with their waypoints, logs and attributes.",
          "Default folder: every managed database lies under com.trevanto.app/databases in your data folder.",
        ],
        tip: "Make a backup before large macro runs or bulk edits – it takes seconds and can be opened again at any time.",
      },
    ],
  },
  {
    id: "import",
    title: "Import (GPX, ZIP, Field Notes, GSAK, GC Codes & Macros)",
    summary: "Import caches and macros from files, the clipboard, or via drag & drop.",
    blocks: [
      {
        heading: "Supported Import Sources",
        bullets: [
          "GPX and ZIP: pocket queries and other GPX files with the Groundspeak and GSAK extensions, several at once and as ZIP archives.",
          "Field notes: your GPS device's list of finds marks caches as found and takes over dates and notes.",
          "GSAK databases: caches, waypoints, logs and attributes from a GSAK sqlite.db3.",
          "GC codes: a list of codes from the clipboard creates placeholders that a GPX file fills in later.",
          "Macro files: .lua files join the macro list.",
          "Drag & drop: drop files onto the window; Trevanto tells the format by the file extension.",
        ],
      },
      {
        heading: "Updating Existing Caches",
        paragraphs: [
          "A cache that is already in the database is updated with the new data: description, status, logs and waypoints come from the file, while your own data such as the personal note, user data, user flag and corrected coordinates are kept.",
          "After every import a summary shows how many caches, waypoints and logs are new or updated and which entries were skipped.",
        ],
        tip: "Drop a pocket-query ZIP and a field-notes file together and the caches are imported first, the field notes after them.",
      },
    ],
  },
  {
    id: "browser-sync",
    title: "Browser & Project-GC Sync",
    summary:
      "Keep databases up to date without the geocaching site's programming interface – through the built-in browser and Project-GC.",
    blocks: [
      {
        heading: "Refreshing Databases via Project-GC (No API Required)",
        paragraphs: ["With Project-GC you refresh many caches at once without building pocket queries yourself."],
        steps: [
          "Filter the caches you want to refresh.",
          "Choose “Send to Project-GC” in the tools.",
          "Sign in to Project-GC in the built-in browser if asked.",
          "Trevanto creates the list “TRVN_” plus the database name and fills it in batches.",
          "Build the list's GPX file on Project-GC.",
          "The download is imported into the active database by itself.",
        ],
      },
      {
        heading: "Load Pocket Queries / Housekeeping",
        paragraphs: [
          "Trevanto downloads finished pocket queries straight from geocaching.com and tidies up afterwards.",
        ],
        steps: [
          "Set which names to load in the pocket-query settings.",
          "Start the download; the ZIP files are imported.",
          "Optionally archive or mark caches that are no longer included and move found ones.",
        ],
      },
      {
        heading: "More Built-In Browser Features",
        bullets: [
          "Tabs: open several pages side by side, as in any browser.",
          "One-click add: take the open listing into the database with one click.",
          "Favourite points: opening a listing takes over its favourite points (can be switched off).",
          "Found Labs: import your found Adventure Labs as caches.",
          "Download filter: only GPX, ZIP and CSV files are accepted and imported.",
        ],
      },
    ],
  },
  {
    id: "table-edit",
    title: "Table, Details & Editing",
    summary: "Browse caches, customize columns, and edit single or multiple caches.",
    blocks: [
      {
        heading: "Cache Table, Log Traffic Light & Detail Drawer",
        bullets: [
          "Columns: show and hide them in the column menu, drag to resize and move them; the layout is kept per database.",
          "Sorting: a click on a column head sorts, a second click turns the direction.",
          "Log traffic light: the last five logs as coloured letters – green found, red not found, yellow maintenance.",
          "Detail drawer: a click opens the description, hint, waypoints, attributes and logs on the right.",
        ],
      },
      {
        heading: "Single, Bulk Editing & Database Hygiene",
        bullets: [
          "Single edit: change a cache's name, type, coordinates, status, notes and attributes.",
          "DNF analysis and hygiene: the health check finds DNF streaks, maintenance needs, stale data and identical coordinates.",
          "Coordinate and mystery tools: convert DDM, DD, DMS and UTM, project waypoints, letter values, Morse and Caesar.",
          "Tour planner: collect stops, optimise the route with nearest neighbour and 2-opt, and export it as an HTML tour or GPX.",
          "Bulk edit: set found status, found date, status, user flag and user data of many caches at once.",
          "Elevations: fill in missing elevations from elevation-model tiles.",
          "Delete filtered: remove every cache of the current filter after a question.",
        ],
      },
    ],
  },
  {
    id: "filters",
    title: "Filters & FTS5 Search",
    summary: "Combine criteria, search descriptions in milliseconds, and save reusable filter presets.",
    blocks: [
      {
        heading: "Quick Search & Filter Dialog",
        bullets: [
          "Quick search: the field above the table finds code, name and owner as you type.",
          "Types and sizes: include or exclude cache types, container sizes and attributes.",
          "Status: available, disabled or archived caches, found or not found.",
          "Ratings: difficulty, terrain, favourite points and elevation from–to.",
          "Radius: the distance from the home coordinates or a centre of your own.",
          "Logs: DNF streaks, not found for a long time, log texts and maintenance needs.",
        ],
      },
      {
        heading: "FTS5 Full-Text Description Search",
        paragraphs: [
          "Description rules search the short and long descriptions through an FTS5 trigram index. Even in 100,000 caches the answer comes in milliseconds. Rules combine with AND and OR into groups, for example “contains ladder” and “does not contain boat”.",
        ],
      },
      {
        heading: "Saved Filter Presets",
        paragraphs: [
          "Save a filter you have set up under a name and call it up again from the filter bar later. Presets apply to every database and are kept in config.json.",
        ],
      },
    ],
  },
  {
    id: "map",
    title: "Interactive Map",
    summary:
      "Visualize caches with clustering, 161 m proximity circles, area filters, distance measuring, and 4 map layers.",
    blocks: [
      {
        heading: "Map Features",
        bullets: [
          "Layers: OpenStreetMap for streets and places, OpenTopoMap with contour lines for hikes, satellite images from Esri, and CyclOSM for cycling and outdoor tours.",
          "Clusters: neighbouring caches join into numbered circles so that the map stays smooth with many thousands of caches; a click zooms in.",
          "161 m circles: from zoom 12, circles around physical caches show the minimum distance for new hides.",
          "Area filter: draw a rectangle, circle or polygon; the table, the statistics and the exports then show only the caches inside that area.",
          "Measure: click points one after another and read the legs, the total length, the straight distance and the bearings; Esc ends measuring.",
          "Detach: open the map in a window of its own, for example on a second screen.",
          "Waypoints: the selected cache shows its waypoints such as parking, stages and final on the map; a click on a cache opens it in the table.",
        ],
      },
    ],
  },
  {
    id: "stats",
    title: "Found Statistics",
    summary: "Analyze your finds with an interactive 81 D/T matrix, charts, and Lab Cache support.",
    blocks: [
      {
        heading: "Using the Statistics Tab",
        paragraphs: [
          "The found statistics analyse every cache marked as found in the active database or the current filter. The found Adventure Labs from the settings count towards the types and the total.",
        ],
        bullets: [
          "D/T matrix: all 81 combinations of difficulty and terrain; a click on a cell lists its caches, and empty cells show what you still miss.",
          "Calendar: finds on all 366 days of the year.",
          "Years and months: finds per year split by month.",
          "Countries: a map of Europe or the world and a list of countries and regions with the number of your finds.",
          "Streaks: the longest and the current streak, the record day and the longest gap.",
          "Export: save the statistics as a standalone HTML page, or copy them as HTML for your geocaching.com profile to the clipboard.",
        ],
        tip: "A banner appears when fewer than 70 % of the caches of the active database are marked found – then finds are probably missing.",
      },
    ],
  },
  {
    id: "macros",
    title: "Macro Engine (Lua)",
    summary: "Automate rules, checks and bulk updates safely with Lua scripts.",
    blocks: [
      {
        heading: "Writing & Running Macros",
        paragraphs: [
          "Macros are Lua 5.4 scripts that work with the active database. They read and change caches, waypoints, logs, attributes and user data through a function library of their own, explained by the command reference beside the editor.",
        ],
        bullets: [
          "Scope: a macro sees the filtered and the ticked caches and can work with them.",
          "Dry run: runs the macro and throws every change away – ideal for trying things out.",
          "Transaction: a real run stores everything at once, or nothing when an error occurs.",
          "Indexed search: search descriptions through the FTS5 index, also with read-only SQL queries.",
          "Filter and selection: a macro can set a filter or tick caches when it ends.",
          "Popup forms: dialogs ask for values before the macro goes on.",
          "Editor and sharing: syntax highlighting, find and replace; export and import macros as .lua files.",
          "Browser control: macros can drive the built-in browser; Trevanto asks first.",
        ],
      },
    ],
  },
  {
    id: "export",
    title: "Export Formats",
    summary: "Export filtered caches for GPS units, Google Earth, GIS, printouts, or spreadsheets.",
    blocks: [
      {
        heading: "Available Export Formats",
        paragraphs: [
          "Exports take the ticked caches or, with none ticked, all filtered ones – in the order in which the table sorts them at that moment.",
        ],
        bullets: [
          "GPX / ZIP: for Garmin and other GPS devices, with waypoints in the same or a separate file, zipped on request.",
          "GGZ: Garmin's compressed format for very many caches, which newer devices load faster than single GPX files.",
          "KML / KMZ: for Google Earth and other map programs, coloured by cache type, with a description for every cache.",
          "GeoJSON: for GIS programs and maps of your own.",
          "HTML tour: a printable list with descriptions, hints and waypoints, in German or English, ideal for a tour without a GPS device.",
          "CSV and Garmin POI CSV: the table with its visible columns, or points for Garmin POI Loader.",
          "Copy GC codes: the codes, comma-separated, on the clipboard.",
        ],
      },
    ],
  },
  {
    id: "settings",
    title: "Settings & Updates",
    summary: "Configure language, theme, browser behavior, Lab Caches, and update checks.",
    blocks: [
      {
        heading: "Key Settings",
        bullets: [
          "Language: German or English; the interface switches at once, without a restart.",
          "Appearance: dark, light or following the system setting, which Trevanto picks up as soon as it changes.",
          "Open cache URLs: listings in the built-in browser, where you stay signed in, or in your system's default browser.",
          "Listing data: take over favourite points and the personal cache note when a listing is opened.",
          "Home coordinates: the reference point for distance, bearing, the radius filter, the map, the tour planner and macros; type DDM or decimal degrees and store them with Apply.",
          "Found Lab Caches: the number of your Adventure Labs for the found statistics; the error log can be opened and cleared here too.",
          "Update check: look for a newer version at start; the about dialog also checks on request. The download page opens in your default browser; nothing is installed without you.",
        ],
      },
    ],
  },
];
