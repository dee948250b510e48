// Coordinate texts: degrees and decimal minutes, decimal degrees, and the parser for typed coordinates.

export interface LatLon {
  lat: number;
  lon: number;
}

// The point distances and bearings are measured from; `custom` when the filter set it, not home.
export interface ReferencePoint {
  point: LatLon | null;
  custom: boolean;
}

// One axis in degrees and decimal minutes ("N 50° 06.654"). The minutes are rounded to three decimals
// before they are split off, so a value just below a whole degree carries into the degrees.
export function formatCoordDdm(value: number, positive: string, negative: string, degreeDigits: number): string {
  if (!Number.isFinite(value)) return "–";
  const letter = value >= 0 ? positive : negative;
  const thousandths = Math.round(Math.abs(value) * 60000);
  const degrees = Math.floor(thousandths / 60000);
  const minutes = (thousandths - degrees * 60000) / 1000;
  return `${letter} ${String(degrees).padStart(degreeDigits, "0")}° ${minutes.toFixed(3).padStart(6, "0")}`;
}

export function formatCoordsDdm(lat: number, lon: number): string {
  return `${formatCoordDdm(lat, "N", "S", 2)}  ${formatCoordDdm(lon, "E", "W", 3)}`;
}

export function formatCoordsDecimal(lat: number, lon: number): string {
  return `${lat.toFixed(5)}, ${lon.toFixed(5)}`;
}

const MINUTES = String.raw`(\d{1,2}(?:[.,]\d+)?)`;
const DDM_RE = new RegExp(
  String.raw`^([NS])\s*(\d{1,2})\s*[°º]?\s*${MINUTES}\s*['′]?\s*[,;/]?\s*([EW])\s*(\d{1,3})\s*[°º]?\s*${MINUTES}\s*['′]?$`,
  "i",
);
const DECIMAL_RE = /^(-?\d{1,2}(?:\.\d+)?)\s*(?:[,;]|\s)\s*(-?\d{1,3}(?:\.\d+)?)$/;

function inRange(p: LatLon): LatLon | null {
  if (!Number.isFinite(p.lat) || !Number.isFinite(p.lon)) return null;
  if (p.lat < -90 || p.lat > 90 || p.lon < -180 || p.lon > 180) return null;
  return p;
}

function parseDdm(m: RegExpMatchArray): LatLon | null {
  const latMin = Number(m[3]!.replace(",", "."));
  const lonMin = Number(m[6]!.replace(",", "."));
  if (latMin >= 60 || lonMin >= 60) return null;
  let lat = Number(m[2]) + latMin / 60;
  let lon = Number(m[5]) + lonMin / 60;
  if (m[1]!.toUpperCase() === "S") lat = -lat;
  if (m[4]!.toUpperCase() === "W") lon = -lon;
  return inRange({ lat, lon });
}

// Reads "N 50° 06.654 E 008° 40.926" and its looser forms, or "50.1109, 8.6821"; none for anything else.
export function parseCoordinates(text: string): LatLon | null {
  const s = text.trim();
  if (s === "") return null;
  const ddm = s.match(DDM_RE);
  if (ddm) return parseDdm(ddm);
  const dec = s.match(DECIMAL_RE);
  if (dec) return inRange({ lat: Number(dec[1]), lon: Number(dec[2]) });
  return null;
}
