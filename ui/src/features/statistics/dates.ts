// Calendar dates as day numbers (days since 1970-01-01), read from the texts caches carry.

export interface ReadDate {
  year: number;
  month: number;
  day: number;
  iso: string;
  dayNumber: number;
}

// February always allows the 29th: a found date of 2023-02-29 is kept as written.
const MONTH_LENGTH = [31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31];

export function monthLength(month: number): number {
  return MONTH_LENGTH[month - 1] ?? 0;
}

// Days since 1970-01-01 of a proleptic Gregorian date (a day past the month's end runs into the next).
export function daysFromCivil(y: number, m: number, d: number): number {
  const yy = m <= 2 ? y - 1 : y;
  const era = Math.floor(yy / 400);
  const yoe = yy - era * 400;
  const mp = (m + 9) % 12;
  const doy = Math.floor((153 * mp + 2) / 5) + d - 1;
  const doe = yoe * 365 + Math.floor(yoe / 4) - Math.floor(yoe / 100) + doy;
  return era * 146097 + doe - 719468;
}

export function civilFromDays(z: number): { year: number; month: number; day: number } {
  const zz = z + 719468;
  const era = Math.floor(zz / 146097);
  const doe = zz - era * 146097;
  const yoe = Math.floor((doe - Math.floor(doe / 1460) + Math.floor(doe / 36524) - Math.floor(doe / 146096)) / 365);
  const doy = doe - (365 * yoe + Math.floor(yoe / 4) - Math.floor(yoe / 100));
  const mp = Math.floor((5 * doy + 2) / 153);
  const day = doy - Math.floor((153 * mp + 2) / 5) + 1;
  const month = mp < 10 ? mp + 3 : mp - 9;
  return { year: yoe + era * 400 + (month <= 2 ? 1 : 0), month, day };
}

const pad2 = (n: number) => (n < 10 ? `0${n}` : String(n));

export function isoOf(year: number, month: number, day: number): string {
  return `${year}-${pad2(month)}-${pad2(day)}`;
}

export function isoFromDays(dayNumber: number): string {
  const c = civilFromDays(dayNumber);
  return isoOf(c.year, c.month, c.day);
}

const digit = (s: string, i: number) => {
  const c = s.charCodeAt(i) - 48;
  return c >= 0 && c <= 9 ? c : -1;
};

function digits(s: string, from: number, count: number): number {
  let v = 0;
  for (let i = from; i < from + count; i++) {
    const d = digit(s, i);
    if (d < 0) return -1;
    v = v * 10 + d;
  }
  return v;
}

// "YYYY-MM-DD…" or "DD.MM.YYYY…", year 2000..2100; anything else gives none.
export function readDate(text: string | null | undefined): ReadDate | null {
  if (!text) return null;
  const s = text.trim();
  let year: number;
  let month: number;
  let day: number;
  if (s.length >= 10 && s[4] === "-" && s[7] === "-") {
    year = digits(s, 0, 4);
    month = digits(s, 5, 2);
    day = digits(s, 8, 2);
  } else if (s.length >= 10 && s[2] === "." && s[5] === ".") {
    day = digits(s, 0, 2);
    month = digits(s, 3, 2);
    year = digits(s, 6, 4);
  } else {
    return null;
  }
  if (year < 2000 || year > 2100 || month < 1 || month > 12 || day < 1 || day > monthLength(month)) return null;
  return { year, month, day, iso: isoOf(year, month, day), dayNumber: daysFromCivil(year, month, day) };
}

const TIME_AFTER_BLANK = / \d{2}:\d{2}/;
const HAS_ZONE = /(?:Z|[+-]\d{2}(?::?\d{2})?)$/i;

// Milliseconds of a found date for ordering finds of one day: a date-time when the text has a time,
// else midnight UTC of its day, else 0.
export function sortTime(text: string | null | undefined, date: ReadDate | null): number {
  const s = (text ?? "").trim();
  if (s.length > 10 && (s.includes("T") || TIME_AFTER_BLANK.test(s))) {
    let v = s.includes("T") ? s : s.replace(" ", "T");
    if (!HAS_ZONE.test(v.slice(10))) v += "Z";
    const ms = Date.parse(v);
    return Number.isFinite(ms) ? ms : 0;
  }
  return date ? date.dayNumber * 86400000 : 0;
}

// Day number of the local calendar date.
export function localDayNumber(now: Date): number {
  return daysFromCivil(now.getFullYear(), now.getMonth() + 1, now.getDate());
}
