// Texts and list rules of the tour planner: file names, durations, and how the shell's tour changes when
// the planner is opened with codes.

// The tour name made safe as a file name: each run of < > : " / \ | ? * becomes one underscore, then
// each run of white space; "geocaching_tour" when nothing is left.
export function tourFileBaseName(name: string): string {
  const base = name
    .trim()
    .replace(/[<>:"/\\|?*]+/g, "_")
    .replace(/\s+/g, "_");
  return base === "" ? "geocaching_tour" : base;
}

export function formatDuration(minutes: number, language: string): string {
  if (!(minutes > 0)) return "< 1 min";
  if (minutes < 60) return `${minutes} min`;
  const h = Math.floor(minutes / 60);
  const m = minutes % 60;
  return language === "de" ? `${h} Std. ${m} min` : `${h}h ${m}m`;
}

export function defaultTourName(dbName: string | null | undefined): string {
  return dbName ? `Tour ${dbName}` : "Geocaching Tour";
}

// The tour after the planner is opened with `codes`: one code is appended unless present, two or more
// replace the tour; none fill an empty tour with the selection or the first 50 filtered codes.
export function tourOnOpen(
  tour: readonly string[],
  codes: readonly string[],
  selected: readonly string[],
  filtered: readonly string[],
): string[] {
  if (codes.length === 1) return tour.includes(codes[0]!) ? [...tour] : [...tour, codes[0]!];
  if (codes.length >= 2) return unique(codes);
  if (tour.length > 0) return [...tour];
  return unique(selected.length > 0 ? selected : filtered.slice(0, 50));
}

export function unique(codes: readonly string[]): string[] {
  return [...new Set(codes)];
}

// The search of the add field: up to 12 loaded caches not in the tour whose code or name contains the query.
export function tourAddMatches<T extends { gcCode: string; name: string }>(
  caches: readonly T[],
  tour: readonly string[],
  query: string,
): T[] {
  const q = query.trim().toLowerCase();
  if (q === "") return [];
  const inTour = new Set(tour);
  const out: T[] = [];
  for (const c of caches) {
    if (inTour.has(c.gcCode)) continue;
    if (c.gcCode.toLowerCase().includes(q) || (c.name ?? "").toLowerCase().includes(q)) {
      out.push(c);
      if (out.length === 12) break;
    }
  }
  return out;
}

// Moves the stop `code` to where `target` is (both codes of shown stops), keeping hidden codes in place.
export function moveCode(tour: readonly string[], code: string, target: string): string[] {
  const from = tour.indexOf(code);
  const to = tour.indexOf(target);
  if (from < 0 || to < 0 || from === to) return [...tour];
  const next = [...tour];
  next.splice(from, 1);
  next.splice(to, 0, code);
  return next;
}

// Swaps the stop with its neighbouring shown stop.
export function swapCodes(tour: readonly string[], a: string, b: string): string[] {
  const i = tour.indexOf(a);
  const j = tour.indexOf(b);
  if (i < 0 || j < 0) return [...tour];
  const next = [...tour];
  next[i] = b;
  next[j] = a;
  return next;
}
