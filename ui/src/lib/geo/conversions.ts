// Coordinate conversions beyond degrees-decimal-minutes and decimal degrees: degrees-minutes-seconds and UTM
// in both directions, a parser for any of the four notations, projection by distance and bearing, and the
// reciprocal bearing.
import { parseCoordinates, type LatLon } from "./coords";

export const PROJECTION_EARTH_RADIUS_M = 6371008.8;
const A = 6378137;
const E2 = 0.0066943799901413165;
const EP2 = E2 / 0.9933056200098587;
const K0 = 0.9996;
const FALSE_EASTING = 500000;
const FALSE_NORTHING_SOUTH = 10000000;
const BANDS = "CDEFGHJKLMNPQRSTUVWX";

const toRad = (deg: number) => (deg * Math.PI) / 180;
const toDeg = (rad: number) => (rad * 180) / Math.PI;

function inRange(p: LatLon): LatLon | null {
  if (!Number.isFinite(p.lat) || !Number.isFinite(p.lon)) return null;
  if (p.lat < -90 || p.lat > 90 || p.lon < -180 || p.lon > 180) return null;
  return p;
}

// One axis as "N 50° 06' 39.2"": seconds with one decimal; 59.95 s carry into the minutes, 60 min into the degrees.
export function formatCoordDms(value: number, positive: string, negative: string, degreeDigits: number): string {
  if (!Number.isFinite(value)) return "–";
  const letter = value >= 0 ? positive : negative;
  const abs = Math.abs(value);
  let degrees = Math.floor(abs);
  const minutesExact = (abs - degrees) * 60;
  let minutes = Math.floor(minutesExact);
  let seconds = (minutesExact - minutes) * 60;
  if (seconds >= 59.95) {
    seconds = 0;
    minutes += 1;
  }
  if (minutes >= 60) {
    minutes = 0;
    degrees += 1;
  }
  const d = String(degrees).padStart(degreeDigits, "0");
  const m = String(minutes).padStart(2, "0");
  const s = seconds.toFixed(1).padStart(4, "0");
  return `${letter} ${d}° ${m}' ${s}"`;
}

export function formatCoordsDms(lat: number, lon: number): string {
  return `${formatCoordDms(lat, "N", "S", 2)}  ${formatCoordDms(lon, "E", "W", 3)}`;
}

const SECONDS = String.raw`(\d{1,2}(?:[.,]\d+)?)`;
const DMS_RE = new RegExp(
  String.raw`^([NS])\s*(\d{1,2})\s*[°º]\s*(\d{1,2})\s*['′]\s*${SECONDS}\s*["″]?\s*[,;/]?\s*` +
    String.raw`([EW])\s*(\d{1,3})\s*[°º]\s*(\d{1,2})\s*['′]\s*${SECONDS}\s*["″]?$`,
  "i",
);

export function parseDmsCoordinates(text: string): LatLon | null {
  const m = text.trim().match(DMS_RE);
  if (!m) return null;
  const latMin = Number(m[3]);
  const latSec = Number(m[4]!.replace(",", "."));
  const lonMin = Number(m[7]);
  const lonSec = Number(m[8]!.replace(",", "."));
  if (latMin >= 60 || lonMin >= 60 || latSec >= 60 || lonSec >= 60) return null;
  let lat = Number(m[2]) + latMin / 60 + latSec / 3600;
  let lon = Number(m[6]) + lonMin / 60 + lonSec / 3600;
  if (m[1]!.toUpperCase() === "S") lat = -lat;
  if (m[5]!.toUpperCase() === "W") lon = -lon;
  return inRange({ lat, lon });
}

export interface UtmPosition {
  zone: number;
  band: string;
  easting: number;
  northing: number;
}

function utmZone(lat: number, lon: number): number {
  let zone = Math.floor((lon + 180) / 6) + 1;
  if (lat >= 56 && lat < 64 && lon >= 3 && lon < 12) zone = 32;
  if (lat >= 72 && lat < 84) {
    if (lon >= 0 && lon < 9) zone = 31;
    else if (lon >= 9 && lon < 21) zone = 33;
    else if (lon >= 21 && lon < 33) zone = 35;
    else if (lon >= 33 && lon < 42) zone = 37;
  }
  return zone;
}

// The meridian arc from the equator to latitude phi (radians).
function meridianArc(phi: number): number {
  const e4 = E2 * E2;
  const e6 = e4 * E2;
  return (
    A *
    ((1 - E2 / 4 - (3 * e4) / 64 - (5 * e6) / 256) * phi -
      ((3 * E2) / 8 + (3 * e4) / 32 + (45 * e6) / 1024) * Math.sin(2 * phi) +
      ((15 * e4) / 256 + (45 * e6) / 1024) * Math.sin(4 * phi) -
      ((35 * e6) / 3072) * Math.sin(6 * phi))
  );
}

export function latlonToUtm(lat: number, lon: number): UtmPosition | null {
  if (!Number.isFinite(lat) || !Number.isFinite(lon) || lat < -80 || lat > 84) return null;
  const zone = utmZone(lat, lon);
  const band = BANDS[Math.min(19, Math.max(0, Math.floor((lat + 80) / 8)))]!;
  const phi = toRad(lat);
  const lambda0 = toRad((zone - 1) * 6 - 180 + 3);
  const sin = Math.sin(phi);
  const cos = Math.cos(phi);
  const tan = Math.tan(phi);
  const n = A / Math.sqrt(1 - E2 * sin * sin);
  const t = tan * tan;
  const c = EP2 * cos * cos;
  const a = cos * (toRad(lon) - lambda0);
  const m = meridianArc(phi);
  const easting =
    K0 * n * (a + ((1 - t + c) * a ** 3) / 6 + ((5 - 18 * t + t * t + 72 * c - 58 * EP2) * a ** 5) / 120) +
    FALSE_EASTING;
  let northing =
    K0 *
    (m +
      n *
        tan *
        ((a * a) / 2 +
          ((5 - t + 9 * c + 4 * c * c) * a ** 4) / 24 +
          ((61 - 58 * t + t * t + 600 * c - 330 * EP2) * a ** 6) / 720));
  if (lat < 0) northing += FALSE_NORTHING_SOUTH;
  return { zone, band, easting: Math.round(easting), northing: Math.round(northing) };
}

export function formatUtm(lat: number, lon: number): string {
  const utm = latlonToUtm(lat, lon);
  if (!utm) return "–";
  return `${utm.zone}${utm.band} ${utm.easting} ${utm.northing}`;
}

const UTM_RE = /^(\d{1,2})\s*([C-HJ-NP-X])\s+(?:E\s*)?(\d{5,7}(?:[.,]\d+)?)[\s,;/]+(?:N\s*)?(\d{5,8}(?:[.,]\d+)?)$/;

export function utmToLatLon(zone: number, band: string, easting: number, northing: number): LatLon | null {
  const south = band < "N";
  const x = easting - FALSE_EASTING;
  const y = south ? northing - FALSE_NORTHING_SOUTH : northing;
  const e4 = E2 * E2;
  const e6 = e4 * E2;
  const m = y / K0;
  const mu = m / (A * (1 - E2 / 4 - (3 * e4) / 64 - (5 * e6) / 256));
  const r = Math.sqrt(1 - E2);
  const e1 = (1 - r) / (1 + r);
  const phi1 =
    mu +
    ((3 * e1) / 2 - (27 * e1 ** 3) / 32) * Math.sin(2 * mu) +
    ((21 * e1 * e1) / 16 - (55 * e1 ** 4) / 32) * Math.sin(4 * mu) +
    ((151 * e1 ** 3) / 96) * Math.sin(6 * mu) +
    ((1097 * e1 ** 4) / 512) * Math.sin(8 * mu);
  const sin1 = Math.sin(phi1);
  const cos1 = Math.cos(phi1);
  const tan1 = Math.tan(phi1);
  const n1 = A / Math.sqrt(1 - E2 * sin1 * sin1);
  const t1 = tan1 * tan1;
  const c1 = EP2 * cos1 * cos1;
  const r1 = (A * (1 - E2)) / (1 - E2 * sin1 * sin1) ** 1.5;
  const d = x / (n1 * K0);
  const lat =
    phi1 -
    ((n1 * tan1) / r1) *
      ((d * d) / 2 -
        ((5 + 3 * t1 + 10 * c1 - 4 * c1 * c1 - 9 * EP2) * d ** 4) / 24 +
        ((61 + 90 * t1 + 298 * c1 + 45 * t1 * t1 - 252 * EP2 - 3 * c1 * c1) * d ** 6) / 720);
  const lon =
    toRad((zone - 1) * 6 - 180 + 3) +
    (d -
      ((1 + 2 * t1 + c1) * d ** 3) / 6 +
      ((5 - 2 * c1 + 28 * t1 - 3 * c1 * c1 + 8 * EP2 + 24 * t1 * t1) * d ** 5) / 120) /
      cos1;
  return inRange({ lat: toDeg(lat), lon: toDeg(lon) });
}

export function parseUtmCoordinates(text: string): LatLon | null {
  const m = text.trim().toUpperCase().match(UTM_RE);
  if (!m) return null;
  const zone = Number(m[1]);
  if (zone < 1 || zone > 60) return null;
  return utmToLatLon(zone, m[2]!, Number(m[3]!.replace(",", ".")), Number(m[4]!.replace(",", ".")));
}

export function parseAnyCoordinates(text: string): LatLon | null {
  return parseCoordinates(text) ?? parseDmsCoordinates(text) ?? parseUtmCoordinates(text);
}

// The destination on a sphere of radius 6371008.8 m; the longitude brought into -180..180.
export function projectCoordinates(lat: number, lon: number, metres: number, bearingDeg: number): LatLon {
  const delta = metres / PROJECTION_EARTH_RADIUS_M;
  const theta = toRad(bearingDeg);
  const phi1 = toRad(lat);
  const lambda1 = toRad(lon);
  const sinPhi2 = Math.min(
    1,
    Math.max(-1, Math.sin(phi1) * Math.cos(delta) + Math.cos(phi1) * Math.sin(delta) * Math.cos(theta)),
  );
  const phi2 = Math.asin(sinPhi2);
  const lambda2 =
    lambda1 +
    Math.atan2(Math.sin(theta) * Math.sin(delta) * Math.cos(phi1), Math.cos(delta) - Math.sin(phi1) * sinPhi2);
  return { lat: toDeg(phi2), lon: ((toDeg(lambda2) + 540) % 360) - 180 };
}

export function reciprocalBearing(bearingDeg: number): number {
  return ((bearingDeg % 360) + 540) % 360;
}
