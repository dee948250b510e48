// The cache edit form as text, its loading from a cache, the checks on submit and the record it sends.
import { attributeInfo, type AttributeSelection } from "../../lib/attributes";
import { isLabType } from "../../lib/geo";
import type { Dictionary } from "../../lib/i18n";
import type { CacheRecord, UpdateGeocache } from "../../lib/types";

export const CACHE_TYPES = [
  "Traditional Cache",
  "Multi-cache",
  "Unknown Cache",
  "Letterbox Hybrid",
  "Earthcache",
  "Virtual Cache",
  "Webcam Cache",
  "Wherigo Cache",
  "Adventure Lab",
  "Event Cache",
  "Cache In Trash Out Event",
  "Mega-Event Cache",
  "Giga-Event Cache",
  "Community Celebration Event",
  "Geocaching HQ",
  "Geocaching HQ Celebration",
  "Geocaching HQ Block Party",
  "GPS Adventures Exhibit",
  "Project APE Cache",
  "Locationless (Reverse) Cache",
] as const;

export const CONTAINERS = ["Micro", "Small", "Regular", "Large", "Other", "Virtual", "Not chosen"] as const;

// "" is shown as "–".
export const RATINGS = ["", "1", "1.5", "2", "2.5", "3", "3.5", "4", "4.5", "5"] as const;

// The options of a select: the list, with a value outside it as an extra first option.
export function optionsWith(list: readonly string[], value: string): string[] {
  return list.includes(value) ? [...list] : [value, ...list];
}

export type EditTab = "general" | "waypoints" | "attributes" | "userdata" | "text";
export const EDIT_TABS: readonly EditTab[] = ["general", "waypoints", "attributes", "userdata", "text"];

export interface EditForm {
  gcCode: string;
  name: string;
  cacheType: string;
  container: string;
  difficulty: string;
  terrain: string;
  favoritePoints: string;
  elevation: string;
  // false until the elevation field is edited: the stored value is then sent unchanged
  elevationEdited: boolean;
  lat: string;
  lon: string;
  hasCorrectedCoords: boolean;
  owner: string;
  placedDate: string;
  foundDate: string;
  foundTime: string;
  country: string;
  state: string;
  url: string;
  encodedHints: string;
  shortDescription: string;
  longDescription: string;
  userData1: string;
  userData2: string;
  userData3: string;
  userData4: string;
  personalNote: string;
  available: boolean;
  archived: boolean;
  found: boolean;
  userFlag: boolean;
  attributes: AttributeSelection[];
}

const TIME_RE = /^\d{2}:\d{2}(?::\d{2})?$/;

// The time of a stored found date: the first hh:mm or hh:mm:ss after a "T" or a blank, else "".
export function foundTimeFromDate(value: string | null | undefined): string {
  const v = (value ?? "").trim();
  if (v === "") return "";
  const m = /[T ](\d{2}:\d{2}(?::\d{2})?)/.exec(v);
  return m ? m[1]! : "";
}

// The stored found date from the date and time fields.
export function composeFoundDate(date: string, time: string, cacheType: string): string | null {
  const d = date.trim();
  if (d === "") return null;
  const t = time.trim();
  if (TIME_RE.test(t)) return `${d}T${t.length === 5 ? `${t}:00` : t}Z`;
  if (isLabType(cacheType)) return `${d}T23:50:00Z`;
  return d;
}

// "LAB" and one more than the largest number of the codes that read LAB and digits, five digits at least.
export function nextLabCode(codes: readonly string[]): string {
  let max = 0n;
  for (const code of codes) {
    const m = /^LAB(\d+)$/i.exec(code.trim());
    if (m) {
      const n = BigInt(m[1]!);
      if (n > max) max = n;
    }
  }
  return `LAB${(max + 1n).toString().padStart(5, "0")}`;
}

const dateOnly = (v: string | null | undefined) => {
  const s = v ?? "";
  return /^\d{4}-\d{2}-\d{2}/.test(s) ? s.slice(0, 10) : "";
};
const num = (v: number | null | undefined) => (v === null || v === undefined ? "" : String(v));
const text = (v: string | null | undefined) => v ?? "";

export function emptyForm(): EditForm {
  return {
    gcCode: "",
    name: "",
    cacheType: "Traditional Cache",
    container: "Regular",
    difficulty: "1.5",
    terrain: "1.5",
    favoritePoints: "",
    elevation: "",
    elevationEdited: false,
    lat: "",
    lon: "",
    hasCorrectedCoords: false,
    owner: "",
    placedDate: "",
    foundDate: "",
    foundTime: "",
    country: "",
    state: "",
    url: "",
    encodedHints: "",
    shortDescription: "",
    longDescription: "",
    userData1: "",
    userData2: "",
    userData3: "",
    userData4: "",
    personalNote: "",
    available: true,
    archived: false,
    found: false,
    userFlag: false,
    attributes: [],
  };
}

export function formFromCache(c: CacheRecord): EditForm {
  return {
    gcCode: c.gcCode,
    name: text(c.name),
    cacheType: text(c.cacheType),
    container: text(c.container),
    difficulty: num(c.difficulty),
    terrain: num(c.terrain),
    favoritePoints: num(c.favoritePoints),
    elevation: num(c.elevation),
    elevationEdited: false,
    lat: num(c.lat),
    lon: num(c.lon),
    hasCorrectedCoords: c.hasCorrectedCoords === true,
    owner: text(c.owner),
    placedDate: dateOnly(c.placedDate),
    foundDate: dateOnly(c.foundDate),
    foundTime: foundTimeFromDate(c.foundDate),
    country: text(c.country),
    state: text(c.state),
    url: text(c.url),
    encodedHints: text(c.encodedHints),
    shortDescription: text(c.shortDescription),
    longDescription: text(c.longDescription),
    userData1: text(c.userData1),
    userData2: text(c.userData2),
    userData3: text(c.userData3),
    userData4: text(c.userData4),
    personalNote: text(c.personalNote),
    available: c.available !== false,
    archived: c.archived === true,
    found: c.found === true,
    userFlag: c.userFlag === true,
    attributes: (c.attributes ?? []).map((a) => ({ attributeId: a.attributeId, inc: a.inc })),
  };
}

// The form after choosing a cache type: a Lab type in create mode proposes a code, empties container,
// difficulty and terrain, and sets the found time to the Lab default when it is empty.
export function withCacheType(
  form: EditForm,
  cacheType: string,
  createMode: boolean,
  existingCodes: readonly string[],
): EditForm {
  const next = { ...form, cacheType };
  if (!createMode || !isLabType(cacheType)) return next;
  if (next.gcCode.trim() === "") next.gcCode = nextLabCode(existingCodes);
  next.container = "";
  next.difficulty = "";
  next.terrain = "";
  if (next.foundTime.trim() === "") next.foundTime = "23:50:00";
  return next;
}

// A leading decimal number of the text with its first comma as the point.
const leadingNumber = (s: string) => Number.parseFloat(s.replace(",", "."));

// The coordinates of the form, or null when they are not valid; both fields blank give 0, 0.
export function formCoords(lat: string, lon: string): { lat: number; lon: number } | null {
  if (lat.trim() === "" && lon.trim() === "") return { lat: 0, lon: 0 };
  const la = leadingNumber(lat.trim());
  const lo = leadingNumber(lon.trim());
  if (!Number.isFinite(la) || !Number.isFinite(lo)) return null;
  if (la < -90 || la > 90 || lo < -180 || lo > 180) return null;
  return { lat: la, lon: lo };
}

// The typed elevation: first comma as point, finite and within -500..9000, rounded to 0.1; else null.
export function parseElevation(value: string): number | null {
  const v = value.trim().replace(",", ".");
  if (v === "") return null;
  const n = Number(v);
  if (!Number.isFinite(n) || n < -500 || n > 9000) return null;
  return Math.round(n * 10) / 10;
}

const trimmedOrNull = (v: string) => {
  const s = v.trim();
  return s === "" ? null : s;
};
const rating = (v: string) => {
  const s = v.trim();
  if (s === "") return null;
  const n = Number(s);
  return Number.isFinite(n) ? n : null;
};

export const CODE_RE = /^[A-Z0-9_-]{1,20}$/;

// The first failing submit check's text, or null when the form may be sent.
export function submitError(
  form: EditForm,
  createMode: boolean,
  existingCodes: readonly string[],
  t: Dictionary,
): string | null {
  if (createMode) {
    const code = form.gcCode.trim().toUpperCase();
    if (!CODE_RE.test(code)) return t.createCacheErrCodeRequired;
    if (existingCodes.some((c) => c.toUpperCase() === code)) return t.createCacheErrCodeDuplicate(code);
  }
  if (form.name.trim() === "") return t.editErrNameRequired;
  if (!formCoords(form.lat, form.lon)) return t.editErrCoordsRange;
  return null;
}

// The record for update_cache / create_cache. `stored` is the cache being edited (none in create mode).
export function buildUpdateRecord(form: EditForm, createMode: boolean, stored: CacheRecord | null): UpdateGeocache {
  const cacheType = form.cacheType.trim() || "Traditional Cache";
  const container = form.container.trim();
  const coords = formCoords(form.lat, form.lon) ?? { lat: 0, lon: 0 };
  const fav = form.favoritePoints.trim();
  const elevation =
    !createMode && stored && !form.elevationEdited ? (stored.elevation ?? null) : parseElevation(form.elevation);
  return {
    gcCode: createMode || !stored ? form.gcCode.trim().toUpperCase() : stored.gcCode,
    name: form.name.trim(),
    cacheType,
    container: isLabType(cacheType) ? container : container || "Not chosen",
    difficulty: rating(form.difficulty),
    terrain: rating(form.terrain),
    favoritePoints: /^\d+$/.test(fav) ? Number.parseInt(fav, 10) : null,
    lat: coords.lat,
    lon: coords.lon,
    elevation,
    hasCorrectedCoords: form.hasCorrectedCoords,
    owner: trimmedOrNull(form.owner),
    placedDate: trimmedOrNull(form.placedDate),
    country: trimmedOrNull(form.country),
    state: trimmedOrNull(form.state),
    available: form.available,
    archived: form.archived,
    found: form.found,
    userFlag: form.userFlag,
    foundDate: composeFoundDate(form.foundDate, form.foundTime, cacheType),
    shortDescription: trimmedOrNull(form.shortDescription),
    longDescription: trimmedOrNull(form.longDescription),
    encodedHints: trimmedOrNull(form.encodedHints),
    url: trimmedOrNull(form.url),
    userData1: trimmedOrNull(form.userData1),
    userData2: trimmedOrNull(form.userData2),
    userData3: trimmedOrNull(form.userData3),
    userData4: trimmedOrNull(form.userData4),
    personalNote: trimmedOrNull(form.personalNote),
    attributes: form.attributes.map((a) => ({
      attributeId: a.attributeId,
      inc: a.inc,
      name: attributeInfo(a.attributeId)?.gpxName ?? `Attribute #${a.attributeId}`,
    })),
  };
}

// The number of user-data fields 1–4 that are not blank (the user-data tab's badge).
export function userDataCount(form: EditForm): number {
  return [form.userData1, form.userData2, form.userData3, form.userData4].filter((v) => v.trim() !== "").length;
}
