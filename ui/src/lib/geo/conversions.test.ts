import { describe, expect, it } from "vitest";
import { formatCoordsDdm, formatCoordsDecimal, parseCoordinates } from "./coords";
import {
  formatCoordDms,
  formatCoordsDms,
  formatUtm,
  latlonToUtm,
  parseAnyCoordinates,
  parseDmsCoordinates,
  parseUtmCoordinates,
  projectCoordinates,
  reciprocalBearing,
} from "./conversions";
import { haversineKm } from "./measure";

describe("the four notations of one point", () => {
  const lat = 50.1109;
  const lon = 8.6821;
  it("formats 50.1109, 8.6821", () => {
    expect(formatCoordsDdm(lat, lon)).toBe("N 50° 06.654  E 008° 40.926");
    expect(formatCoordsDecimal(lat, lon)).toBe("50.11090, 8.68210");
    expect(formatCoordsDms(lat, lon)).toBe(`N 50° 06' 39.2"  E 008° 40' 55.6"`);
    expect(formatUtm(lat, lon)).toBe("32U 477270 5551010");
  });
  it.each([
    ["N 50° 06.654  E 008° 40.926", 0.00001],
    ["50.11090, 8.68210", 0.000006],
    [`N 50° 06' 39.2"  E 008° 40' 55.6"`, 0.00003],
    ["32U 477270 5551010", 0.00001],
  ])("%s parses back within its precision", (text, tolerance) => {
    const p = parseAnyCoordinates(text);
    expect(p).not.toBeNull();
    expect(Math.abs(p!.lat - lat)).toBeLessThan(tolerance);
    expect(Math.abs(p!.lon - lon)).toBeLessThan(tolerance);
  });
});

describe("formatCoordDms", () => {
  it.each([
    [50.1109, "N", "S", 2, `N 50° 06' 39.2"`],
    [-0.5, "N", "S", 2, `S 00° 30' 00.0"`],
    [10 + 5 / 60 + 59.96 / 3600, "E", "W", 3, `E 010° 06' 00.0"`], // seconds round to 60
    [10 + 59 / 60 + 59.97 / 3600, "E", "W", 3, `E 011° 00' 00.0"`], // and the minutes to 60
    [0, "N", "S", 2, `N 00° 00' 00.0"`],
    [Number.NaN, "N", "S", 2, "–"],
  ])("%s → %s", (value, pos, neg, width, text) => {
    expect(formatCoordDms(value, pos, neg, width)).toBe(text);
  });
});

describe("parseDmsCoordinates", () => {
  it.each([
    [`N 50° 06' 39.2" E 008° 40' 55.6"`, true],
    [`n50°6'39,2e8°40'55,6`, true],
    [`S 33º 51′ 35.9″, W 151º 12′ 40″`, true],
    [`N 50° 06' 39.2" / E 008° 40' 55.6"`, true],
    [`N 50° 60' 00" E 008° 40' 55.6"`, false], // minutes 60
    [`N 50° 06' 60.0" E 008° 40' 55.6"`, false], // seconds 60
    [`N 91° 00' 00" E 008° 40' 55.6"`, false],
    [`N 50 06 39.2 E 008 40 55.6`, false], // marks are needed
    [`N 50° 06.654 E 008° 40.926`, false],
  ])("%s → %s", (text, ok) => {
    expect(parseDmsCoordinates(text) !== null).toBe(ok);
  });
  it("reads southern and western values as negative", () => {
    const p = parseDmsCoordinates(`S 33° 30' 00" W 151° 15' 00"`)!;
    expect(p.lat).toBeCloseTo(-33.5, 9);
    expect(p.lon).toBeCloseTo(-151.25, 9);
  });
});

describe("UTM", () => {
  it.each([
    [84.5, 10, null],
    [-80.5, 10, null],
    [60.0, 5.0, 32],
    [78.0, 20.0, 33],
    [78.0, 5.0, 31],
    [78.0, 25.0, 35],
    [78.0, 40.0, 37],
    [50.1109, 8.6821, 32],
    [-33.8688, 151.2093, 56],
  ])("zone of %s, %s is %s", (lat, lon, zone) => {
    const utm = latlonToUtm(lat, lon);
    expect(utm ? utm.zone : null).toBe(zone);
  });
  it("writes a dash outside the UTM latitudes", () => {
    expect(formatUtm(84.5, 0)).toBe("–");
    expect(formatUtm(-80.5, 0)).toBe("–");
  });
  it("uses band letters and the southern false northing", () => {
    expect(formatUtm(-33.8688, 151.2093)).toBe("56H 334369 6250948");
    const back = parseUtmCoordinates("56H 334369 6250948")!;
    expect(back.lat).toBeCloseTo(-33.8688, 4);
    expect(back.lon).toBeCloseTo(151.2093, 4);
  });
  it.each([
    ["32U 477220 5551010", true],
    ["32 U E477220 N5551010", true],
    ["32u 477220,5 5551010", true],
    ["32U 477220;5551010", true],
    ["0U 477220 5551010", false],
    ["61U 477220 5551010", false],
    ["32I 477220 5551010", false],
    ["32O 477220 5551010", false],
    ["32Y 477220 5551010", false],
    ["32Z 477220 5551010", false],
    ["32U 4772 5551010", false],
  ])("%s parses: %s", (text, ok) => {
    expect(parseUtmCoordinates(text) !== null).toBe(ok);
  });
  it("round-trips points across the zones within a metre", () => {
    for (const [lat, lon] of [
      [0.1, 0.1],
      [45, -122.5],
      [-45, 170],
      [70, 25],
      [-79.9, -179.9],
      [83.9, 179.9],
    ] as const) {
      const utm = latlonToUtm(lat, lon)!;
      const back = parseUtmCoordinates(`${utm.zone}${utm.band} ${utm.easting} ${utm.northing}`)!;
      expect(haversineKm(lat, lon, back.lat, back.lon), `${lat},${lon}`).toBeLessThan(0.0015);
    }
  });
});

describe("parseAnyCoordinates", () => {
  it("tries DDM and decimal first, then DMS, then UTM", () => {
    expect(parseAnyCoordinates("50.1109, 8.6821")).toEqual(parseCoordinates("50.1109, 8.6821"));
    expect(parseAnyCoordinates("")).toBeNull();
    expect(parseAnyCoordinates("hello")).toBeNull();
  });
});

describe("projectCoordinates and reciprocalBearing", () => {
  it("projects 0 m onto the start", () => {
    const p = projectCoordinates(50.1109, 8.6821, 0, 90);
    expect(p.lat).toBeCloseTo(50.1109, 10);
    expect(p.lon).toBeCloseTo(8.6821, 10);
  });
  it("projects 150 m east along the bearing", () => {
    const p = projectCoordinates(50.1109, 8.6821, 150, 90);
    expect(haversineKm(50.1109, 8.6821, p.lat, p.lon) * 1000).toBeCloseTo(150, 0);
    expect(p.lon).toBeGreaterThan(8.6821);
  });
  it("wraps a longitude past 180° to the negative side", () => {
    const p = projectCoordinates(0, 179.9999, 1000, 90);
    expect(p.lon).toBeLessThan(-179.99);
  });
  it.each([
    [350, 170],
    [0, 180],
    [180, 0],
    [-10, 170],
    [725, 185],
  ])("back-bearing of %s is %s", (fwd, back) => {
    expect(reciprocalBearing(fwd)).toBeCloseTo(back, 9);
  });
});

describe("UTM round trip of seeded points", () => {
  // A small linear congruential generator: the same 1,000 points on every run.
  function seeded(seed: number) {
    let s = seed >>> 0;
    return () => {
      s = (Math.imul(s, 1664525) + 1013904223) >>> 0;
      return s / 2 ** 32;
    };
  }
  it("brings 1,000 points between 80° S and 84° N back within a metre", () => {
    const rnd = seeded(20240501);
    let worst = 0;
    for (let i = 0; i < 1000; i++) {
      const lat = -79.99 + rnd() * 163.98;
      const lon = -179.99 + rnd() * 359.98;
      const text = formatUtm(lat, lon);
      const back = parseUtmCoordinates(text);
      expect(back, text).not.toBeNull();
      const metres = haversineKm(lat, lon, back!.lat, back!.lon) * 1000;
      worst = Math.max(worst, metres);
      expect(metres, `${lat}, ${lon} → ${text}`).toBeLessThan(1);
    }
    expect(worst).toBeGreaterThan(0);
  });
});
