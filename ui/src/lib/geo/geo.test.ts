import { describe, expect, it } from "vitest";
import {
  clusterByGrid,
  compassPoint,
  datePrefix,
  daysSince,
  decodeRot13Hint,
  formatBearing,
  formatCoordDdm,
  formatCoordsDdm,
  formatCoordsDecimal,
  formatDistance,
  formatElevation,
  formatRating,
  hasMissingCoords,
  hasValidCoords,
  haversineKm,
  htmlToDisplayText,
  initialBearingDeg,
  isPhysicalCacheType,
  isWebUrl,
  lastFoundOlderThan,
  logLetters,
  logTypeCategory,
  parseCoordinates,
  pointInMapArea,
  pointInPolygon,
} from ".";

describe("coordinates in degrees and minutes", () => {
  it.each([
    [50.1109, 8.6821, "N 50° 06.654  E 008° 40.926"],
    [-33.5, -70.25, "S 33° 30.000  W 070° 15.000"],
    [0, 0, "N 00° 00.000  E 000° 00.000"],
    [50.9999999, 8.9999999, "N 51° 00.000  E 009° 00.000"],
    [-0.0000001, 179.99999999, "S 00° 00.000  E 180° 00.000"],
  ])("%s, %s → %s", (lat, lon, text) => {
    expect(formatCoordsDdm(lat, lon)).toBe(text);
  });

  it("rounded output is read back by the parser", () => {
    for (const v of [50.9999999, 12.3456789, 0.00083333, 47.99999]) {
      const p = parseCoordinates(formatCoordsDdm(v, v));
      expect(p).not.toBeNull();
      expect(Math.abs(p!.lat - v)).toBeLessThan(0.00001);
    }
  });

  it("pads degrees to the digit count", () => {
    expect(formatCoordDdm(5.5, "E", "W", 3)).toBe("E 005° 30.000");
  });

  it("writes decimal degrees with five decimals", () => {
    expect(formatCoordsDecimal(50.1109, 8.6821)).toBe("50.11090, 8.68210");
  });
});

describe("parseCoordinates", () => {
  const point = (lat: number, lon: number) => ({ lat, lon });
  it.each([
    ["S 33° 30.000 W 070° 15.000", point(-33.5, -70.25)],
    ["s33 30,000 w70 15,000", point(-33.5, -70.25)],
    ["S33°30.000'/W070°15.000'", point(-33.5, -70.25)],
    ["N 50º 06.654′, E 8 40.926", point(50 + 6.654 / 60, 8 + 40.926 / 60)],
    ["50.1109, 8.6821", point(50.1109, 8.6821)],
    ["50.1109;8.6821", point(50.1109, 8.6821)],
    ["-33.5 -70.25", point(-33.5, -70.25)],
    ["  12 -170  ", point(12, -170)],
  ])("%s gives a point", (text, expected) => {
    const p = parseCoordinates(text);
    expect(p!.lat).toBeCloseTo(expected.lat, 9);
    expect(p!.lon).toBeCloseTo(expected.lon, 9);
  });

  it.each([
    "",
    "   ",
    "N 50° 60.000 E 008° 00.000",
    "91, 10",
    "50,1109 8,6821",
    "10, 181",
    "N 91° 00.000 E 000° 00.000",
    "hello",
    "50.1, 8.6, 3",
  ])("%j gives none", (text) => {
    expect(parseCoordinates(text)).toBeNull();
  });
});

describe("text helpers", () => {
  it.each([
    ["Nopu [Nopu] nopu", "Abch [Nopu] abch"],
    ["[Tipp] Haqre gur fgrva", "[Tipp] Under the stein"],
    ["Nopu [unclosed nopu", "Abch [unclosed nopu"],
    ["Zäune 123!", "Mähar 123!"],
  ])("ROT13 %s → %s", (a, b) => {
    expect(decodeRot13Hint(a)).toBe(b);
  });

  it.each([
    ["plain text > nothing", "plain text > nothing"],
    ["<p>Hello <b>world</b></p>", "Hello world"],
    ["<p>a</p>\n\n\n\n<p>b</p>", "a\n\nb"],
    ["  <div>  spaced  </div> ", "spaced"],
    ['<img src=x onerror="window.__pwned=1">Text', "Text"],
    ["<style>p{}</style><script>window.__pwned=1</script><p>Only this</p>", "Only this"],
    ['<p title="a>b">Fish &amp; chips &lt;3</p><!-- hidden -->', "Fish & chips <3"],
    ["a < b and 1<2", "a < b and 1<2"],
    ["<b>bold</b><SCRIPT type=x>alert(1)</SCRIPT >done<br/>", "bolddone"],
    ["<div>unclosed <img src=x onerror=alert(1)", "unclosed"],
    ["<p>First paragraph.</p><p>Second<br>line</p>", "First paragraph.\n\nSecond\nline"],
    ["One<BR/>Two<br class='x'>Three", "One\nTwo\nThree"],
    ["<ul><li>eins</li><li>zwei</li></ul>", "eins\n\nzwei"],
    ["<h2>Titel</h2>Text<div>Block</div>", "Titel\n\nText\n\nBlock"],
    ["<table><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></table>", "ab\n\nc"],
    ["<p>a</p>\n  \n<p> </p><br><br><br><p>b</p>", "a\n\nb"],
    ["<pre>keep</pre><span>inline</span><header>x</header>", "keepinlinex"],
    ['<p onclick="window.__pwned=1">safe<br onload="window.__pwned=2"></p>', "safe"],
  ])("display text of %j", (html, text) => {
    expect(htmlToDisplayText(html)).toBe(text);
    expect((window as unknown as { __pwned?: number }).__pwned).toBeUndefined();
  });

  it.each([
    ["https://coord.info/GC1", true],
    ["http://example.org", true],
    ["javascript:alert(1)", false],
    ["file:///etc/passwd", false],
    ["not a url", false],
    [null, false],
  ])("web url %s → %s", (url, ok) => {
    expect(isWebUrl(url)).toBe(ok);
  });
});

describe("numbers", () => {
  it.each([
    [0.4996, "en", "500 m"],
    [0.9996, "en", "1000 m"],
    [99.96, "en", "100.0 km"],
    [99.96, "de", "100,0 km"],
    [100.4, "en", "100 km"],
    [12.34, "de", "12,3 km"],
    [150, "de", "150 km"],
    [17053.2, "de", "17.053 km"],
    [17053.2, "en", "17,053 km"],
    [-1, "de", "–"],
    [Number.NaN, "en", "–"],
  ])("distance %s %s → %s", (km, lang, text) => {
    expect(formatDistance(km, lang)).toBe(text);
  });

  it.each([
    [-45, "en", "NW 315°"],
    [359.6, "en", "N 0°"],
    [45, "de", "NO 45°"],
    [90, "de", "O 90°"],
    [Infinity, "de", "–"],
  ])("bearing %s %s → %s", (deg, lang, text) => {
    expect(formatBearing(deg, lang)).toBe(text);
  });

  it.each([
    [22.5, "en", "NE"],
    [337.4, "en", "NW"],
    [-90, "en", "W"],
    [720, "de", "N"],
  ])("compass point %s → %s", (deg, lang, text) => {
    expect(compassPoint(deg, lang)).toBe(text);
  });

  it.each([
    [1234.4, "de", "1.234 m"],
    [1234.5, "en", "1,235 m"],
    [null, "en", "–"],
  ])("elevation %s %s → %s", (m, lang, text) => {
    expect(formatElevation(m, lang)).toBe(text);
  });

  it.each([
    [2, "2.0"],
    [2.5, "2.5"],
    [null, "–"],
    [Number.NaN, "–"],
  ])("rating %s → %s", (v, text) => {
    expect(formatRating(v)).toBe(text);
  });

  it("measures great circles and bearings", () => {
    expect(haversineKm(50, 8, 50, 8)).toBe(0);
    expect(haversineKm(0, 0, 0, 1)).toBeCloseTo(111.195, 2);
    expect(initialBearingDeg(0, 0, 1, 0)).toBeCloseTo(0, 9);
    expect(initialBearingDeg(0, 0, 0, -1)).toBeCloseTo(270, 9);
  });
});

describe("cache predicates", () => {
  it.each([
    [{ lat: 0, lon: 0, cacheType: "Traditional Cache" }, true, true],
    [{ lat: 0, lon: 0, cacheType: "Lab Cache" }, false, true],
    [{ lat: 50, lon: 8, cacheType: "Lab Cache" }, true, false],
    [{ lat: Number.NaN, lon: 8, cacheType: "Traditional Cache" }, false, true],
    [{ lat: 0.000005, lon: 0.000005, cacheType: "Multi-cache" }, true, true],
    [{ lat: 95, lon: 8, cacheType: "Multi-cache" }, true, true],
  ])("%o: valid %s, missing %s", (c, valid, missing) => {
    expect(hasValidCoords(c)).toBe(valid);
    expect(hasMissingCoords(c)).toBe(missing);
  });

  it.each([
    ["Traditional Cache", true],
    ["Virtual Cache", false],
    ["Mega-Event Cache", false],
    ["Lab Cache", false],
    ["Unknown Cache", true],
  ])("physical %s → %s", (t, p) => {
    expect(isPhysicalCacheType(t)).toBe(p);
  });

  it.each([
    ["Found it", "found"],
    [" found it ", "found"],
    ["Attended", "found"],
    ["Didn't find it", "dnf"],
    ["Needs Maintenance", "maint"],
    ["Owner Maintenance", "owner"],
    ["Write note", "note"],
    ["", "note"],
  ])("log category %s → %s", (t, cat) => {
    expect(logTypeCategory(t)).toBe(cat);
  });

  it("joins log letters", () => {
    expect(
      logLetters([{ logType: "Found it" }, { logType: "Found it" }, { logType: "DNF" }, { logType: "Note" }]),
    ).toBe("FFDN");
    expect(logLetters(null)).toBe("");
  });
});

describe("dates", () => {
  const now = Date.UTC(2024, 2, 2, 1, 0, 0);
  it.each([
    ["2024-03-01T23:59:00", 1],
    ["2024-03-02", 0],
    ["2030-01-01", 0],
    ["01.03.2024", null],
    ["2024-02-30", null],
    [null, null],
  ])("days since %s → %s", (text, days) => {
    expect(daysSince(text, now)).toBe(days);
  });

  it.each([
    [" 2024-01-02 03:04:05", "2024-01-02"],
    ["2024-1-2", null],
    ["", null],
  ])("date prefix %j → %s", (text, prefix) => {
    expect(datePrefix(text)).toBe(prefix);
  });

  it("last found older than", () => {
    const today = Date.UTC(2025, 0, 1);
    const dayMs = 86400000;
    const old = new Date(today - 400 * dayMs).toISOString().slice(0, 10);
    expect(lastFoundOlderThan({ lastFoundDate: old, logCount: 3 }, 365, today)).toBe(true);
    expect(lastFoundOlderThan({ lastFoundDate: "2024-12-30", logCount: 3 }, 365, today)).toBe(false);
    expect(lastFoundOlderThan({ lastFoundDate: null, logCount: 3 }, 365, today)).toBe(true);
    expect(lastFoundOlderThan({ lastFoundDate: null, logCount: 0 }, 365, today)).toBe(false);
  });
});

describe("areas and clusters", () => {
  const square = [
    { lat: 0, lon: 0 },
    { lat: 0, lon: 10 },
    { lat: 10, lon: 10 },
    { lat: 10, lon: 0 },
  ];
  it.each([
    [5, 5, true],
    [11, 5, false],
    [5, -1, false],
  ])("polygon contains %s, %s → %s", (lat, lon, inside) => {
    expect(pointInPolygon(lat, lon, square)).toBe(inside);
  });

  it("needs three points", () => {
    expect(pointInPolygon(0, 0, square.slice(0, 2))).toBe(false);
  });

  it.each([
    [{ kind: "rect", south: 0, west: 0, north: 10, east: 10 } as const, 10, 10, true],
    [{ kind: "rect", south: 0, west: 170, north: 10, east: -170 } as const, 5, 0, true],
    [{ kind: "rect", south: 0, west: 170, north: 10, east: -170 } as const, 5, 179, false],
    [{ kind: "circle", lat: 0, lon: 0, radiusKm: 112 } as const, 0, 1, true],
    [{ kind: "circle", lat: 0, lon: 0, radiusKm: 111 } as const, 0, 1, false],
    [{ kind: "polygon", points: square } as const, 5, 5, true],
    [{ kind: "rect", south: 0, west: 0, north: 10, east: 10 } as const, Number.NaN, 5, false],
  ])("area %o holds %s, %s → %s", (area, lat, lon, inside) => {
    expect(pointInMapArea(lat, lon, area)).toBe(inside);
  });

  it("clusters by grid cell in first-met order", () => {
    const items = [
      { lat: 1, lon: 1 },
      { lat: 100, lon: 100 },
      { lat: 3, lon: 3 },
      { lat: Number.NaN, lon: 0 },
    ];
    const clusters = clusterByGrid(items, (lat, lon) => ({ x: lon, y: lat }), 10);
    expect(clusters.map((c) => [c.lat, c.lon, c.items.length])).toEqual([
      [2, 2, 2],
      [100, 100, 1],
    ]);
  });
});
