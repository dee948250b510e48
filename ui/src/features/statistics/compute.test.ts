import { describe, expect, it } from "vitest";
import { computeFoundStats, dtIndex, milestoneNumbers, type FoundStats } from "./compute";
import { readDate, sortTime } from "./dates";
import { formatDecimal, formatIsoDate, statsHeatLevel } from "./format";
import { findsOn, foundCache, isoDay } from "./testing/found";
import type { CacheRecord } from "../../lib/types";

const TODAY = new Date(2024, 4, 11, 15, 0, 0); // 11 May 2024, local time
const stats = (
  caches: CacheRecord[],
  opts: { labs?: number; home?: { lat: number; lon: number } | null; now?: Date } = {},
): FoundStats =>
  computeFoundStats(caches, opts.labs ?? 0, "Lab Cache", "Unbekannt", opts.home ?? null, opts.now ?? TODAY);

describe("date reading", () => {
  it.each([
    ["2023-02-29", "2023-02-29"],
    [" 2024-05-01T10:00:00Z", "2024-05-01"],
    ["01.05.2024", "2024-05-01"],
    ["31.12.2100", "2100-12-31"],
    ["1999-12-31", null],
    ["31.12.1999", null],
    ["2101-01-01", null],
    ["2024-13-01", null],
    ["2024-04-31", null],
    ["2024-02-30", null],
    ["2024-5-1", null],
    ["yesterday", null],
    ["", null],
  ])("%j → %s", (text, iso) => {
    expect(readDate(text)?.iso ?? null).toBe(iso);
  });

  it.each([
    ["2024-05-01", Date.UTC(2024, 4, 1)],
    ["2024-05-01T10:30:00", Date.UTC(2024, 4, 1, 10, 30)],
    ["2024-05-01 10:30", Date.UTC(2024, 4, 1, 10, 30)],
    ["2024-05-01T10:30:00+02:00", Date.UTC(2024, 4, 1, 8, 30)],
    ["nonsense", 0],
  ])("sort time of %j", (text, ms) => {
    expect(sortTime(text, readDate(text))).toBe(ms);
  });
});

describe("D/T index", () => {
  it.each([
    [1, 0],
    [1.25, 1],
    [2.74, 3],
    [5, 8],
    [5.3, null],
    [0.7, null],
    [null, null],
    [Number.NaN, null],
  ])("%s → %s", (v, i) => {
    expect(dtIndex(v)).toBe(i);
  });

  it("leaves 5.3 and 0.7 out of the figures and averages index values", () => {
    const s = stats([
      foundCache({ difficulty: 5.3, terrain: 1 }),
      foundCache({ difficulty: 1.25, terrain: 0.7 }),
      foundCache({ difficulty: 2, terrain: 2 }),
    ]);
    expect(s.dCounts).toEqual([0, 1, 1, 0, 0, 0, 0, 0, 0]);
    expect(s.tCounts).toEqual([1, 0, 1, 0, 0, 0, 0, 0, 0]);
    expect(s.avgD).toBeCloseTo(1.75);
    expect(s.matrixTotal).toBe(1);
    expect(s.matrix[2]![2]!).toHaveLength(1);
  });
});

describe("dates of finds", () => {
  it("accepts 29 February of any year and counts unreadable dates without a date", () => {
    const s = stats([
      foundCache({ foundDate: "2023-02-29" }),
      foundCache({ foundDate: "1999-12-31" }),
      foundCache({ foundDate: "31.12.1999" }),
      foundCache({ found: false, foundDate: "2023-01-01" }),
    ]);
    expect(s.calendar[1]![28]!).toHaveLength(1);
    expect(s.calendar[1]![29]).toBeNull();
    expect(s.calendar[3]![30]).toBeNull();
    expect(s.withDate).toBe(1);
    expect(s.withoutDate).toBe(2);
    expect(s.dbFoundCount).toBe(3);
    expect(s.totalInScope).toBe(4);
  });

  it("fills years between the first and the last with zeros", () => {
    const s = stats(findsOn(["2019-03-01", "2021-12-31", "2021-01-05"]));
    expect(s.years.map((y) => [y.year, y.count])).toEqual([
      [2019, 1],
      [2020, 0],
      [2021, 2],
    ]);
    expect(s.years[2]!.months[0]).toBe(1);
    expect(s.cumulativeByYear.map((y) => y.cumulative)).toEqual([1, 1, 3]);
    expect([s.firstIso, s.lastIso]).toEqual(["2019-03-01", "2021-12-31"]);
  });

  it("counts weekdays from Monday", () => {
    // 2024-05-06 is a Monday, 2024-05-12 a Sunday.
    const s = stats(findsOn(["2024-05-06", "2024-05-12", "2024-05-12"]));
    expect(s.byWeekday.map((w) => w.count)).toEqual([1, 0, 0, 0, 0, 0, 2]);
    expect(s.byWeekday[6]!.pct).toBeCloseTo(66.667, 2);
  });
});

describe("streaks, gaps and record days", () => {
  const may = findsOn(["2024-05-01", "2024-05-02", "2024-05-03", "2024-05-10"]);
  it.each([
    [new Date(2024, 4, 11), { days: 1, startIso: "2024-05-10", endIso: "2024-05-10" }],
    [new Date(2024, 4, 10, 23, 59), { days: 1, startIso: "2024-05-10", endIso: "2024-05-10" }],
    [new Date(2024, 4, 12), null],
  ])("today %s: current streak", (now, current) => {
    const s = stats(may, { now });
    expect(s.longestStreak).toEqual({ days: 3, startIso: "2024-05-01", endIso: "2024-05-03" });
    expect(s.longestGap).toEqual({ days: 6, startIso: "2024-05-03", endIso: "2024-05-10" });
    expect(s.currentStreak).toEqual(current);
    expect(s.activeDays).toBe(4);
  });

  it("keeps the earlier of equal runs and the later of equal record days", () => {
    const s = stats(findsOn(["2024-01-01", "2024-01-02", "2024-01-02", "2024-03-01", "2024-03-02", "2024-03-02"]));
    expect(s.longestStreak).toEqual({ days: 2, startIso: "2024-01-01", endIso: "2024-01-02" });
    expect(s.recordDay?.iso).toBe("2024-03-02");
    expect(s.recordDay?.count).toBe(2);
  });

  it("has no gap with one run", () => {
    const s = stats(findsOn(["2024-01-01", "2024-01-02"]));
    expect(s.longestGap).toBeNull();
  });

  it("counts the last 365 days and the overall averages", () => {
    const s = stats(findsOn(["2023-05-13", "2023-05-11", "2024-05-11", "2024-05-11"]));
    expect(s.last365Days).toEqual({ finds: 3, activeDays: 2, activePct: (2 / 365) * 100 });
    expect(s.overallAverages!.perActiveDay).toBeCloseTo(4 / 3);
    expect(s.overallAverages!.perDay).toBeCloseTo(4 / 367);
    expect(s.overallAverages!.perMonth).toBeCloseTo((4 / 367) * 30.436875);
  });
});

describe("milestones", () => {
  it.each([
    [0, []],
    [1, [1]],
    [120, [1, 50, 100]],
    [3999, [1, 50, 100, 200, 250, 500, 750, 1000, 1500, 2000, 2500, 3000]],
    [
      15000,
      [
        1, 50, 100, 200, 250, 500, 750, 1000, 1500, 2000, 2500, 3000, 4000, 5000, 6000, 7000, 8000, 9000, 10000, 12500,
        15000,
      ],
    ],
  ])("numbers up to %s", (n, list) => {
    expect(milestoneNumbers(n)).toEqual(list);
  });

  it("numbers finds by date, then non-Labs first, then found log id", () => {
    const caches = [
      ...Array.from({ length: 98 }, (_, i) => foundCache({ foundDate: isoDay(i) })),
      foundCache({ gcCode: "GCLOG9", foundDate: isoDay(200), foundLogId: "9" }),
      foundCache({ gcCode: "GCLOG10", foundDate: isoDay(200), foundLogId: "10" }),
      foundCache({ gcCode: "GCNULL", foundDate: isoDay(200), foundLogId: null }),
      ...Array.from({ length: 19 }, (_, i) => foundCache({ foundDate: isoDay(300 + i) })),
    ];
    const s = stats(caches);
    expect(s.milestones.map((m) => m.number)).toEqual([1, 50, 100]);
    expect(s.milestones[2]!.cache.gcCode).toBe("GCLOG10");
  });

  it("moves a Lab's milestone to the last free non-Lab find of its day", () => {
    const caches = [
      ...Array.from({ length: 97 }, (_, i) => foundCache({ foundDate: isoDay(i) })),
      foundCache({ gcCode: "GCA", foundDate: isoDay(150), foundLogId: "1" }),
      foundCache({ gcCode: "GCB", foundDate: isoDay(150), foundLogId: "2" }),
      foundCache({ gcCode: "LAB1", cacheType: "Lab Cache", foundDate: isoDay(150) }),
      ...Array.from({ length: 20 }, (_, i) => foundCache({ foundDate: isoDay(200 + i) })),
    ];
    const s = stats(caches);
    expect(s.milestones[2]).toMatchObject({ number: 100, iso: isoDay(150) });
    expect(s.milestones[2]!.cache.gcCode).toBe("GCB");
  });

  it("leaves the milestone on a Lab when its day has no other find", () => {
    const caches = [
      foundCache({ gcCode: "LAB1", cacheType: "Lab Cache", foundDate: "2024-01-01" }),
      foundCache({ foundDate: "2024-01-02" }),
    ];
    expect(stats(caches).milestones[0]!.cache.gcCode).toBe("LAB1");
  });

  it("gives several Lab milestones of one day the free finds in order", () => {
    // Finds 1..50 on one day: 48 non-Labs then 2 Labs (numbers 49 and 50); milestone 1 is held, 50 is a Lab.
    const day = [
      ...Array.from({ length: 48 }, (_, i) =>
        foundCache({ gcCode: `GCX${String(i).padStart(2, "0")}`, foundDate: "2024-01-01", foundLogId: String(i + 1) }),
      ),
      foundCache({ gcCode: "LAB1", cacheType: "Lab Cache", foundDate: "2024-01-01" }),
      foundCache({ gcCode: "LAB2", cacheType: "Lab Cache", foundDate: "2024-01-01" }),
    ];
    const s = stats(day);
    expect(s.milestones.map((m) => m.cache.gcCode)).toEqual(["GCX00", "GCX47"]);
  });
});

describe("fastest and last n finds", () => {
  it.each([
    [99, null],
    [100, 100],
  ])("with %s finds", (n, days) => {
    const s = stats(Array.from({ length: n }, (_, i) => foundCache({ foundDate: isoDay(i) })));
    expect(s.fastest100?.days ?? null).toBe(days);
    expect(s.last100).toEqual(s.fastest100);
  });

  it("takes the shortest window, the earliest on ties", () => {
    const dates = [
      ...Array.from({ length: 50 }, () => isoDay(0)),
      ...Array.from({ length: 50 }, () => isoDay(9)),
      ...Array.from({ length: 100 }, (_, i) => isoDay(20 + i)),
    ];
    const s = stats(findsOn(dates));
    expect(s.fastest100).toEqual({ count: 100, days: 10, startIso: isoDay(0), endIso: isoDay(9) });
    expect(s.last100).toEqual({ count: 100, days: 100, startIso: isoDay(20), endIso: isoDay(119) });
    expect(s.fastest1000).toBeNull();
  });
});

describe("best month and ISO week", () => {
  it.each([
    // 2020-12-28 (Mon) … 2021-01-03 (Sun) is week 53 of 2020.
    [
      ["2021-01-01", "2021-01-03", "2021-01-04"],
      { isoYear: 2020, isoWeek: 53, startIso: "2020-12-28", endIso: "2021-01-03", count: 2 },
    ],
    // 2024-12-30 (Mon) … 2025-01-05 is week 1 of 2025.
    [
      ["2024-12-30", "2025-01-02", "2025-01-10"],
      { isoYear: 2025, isoWeek: 1, startIso: "2024-12-30", endIso: "2025-01-05", count: 2 },
    ],
    // Ties: the earlier week.
    [
      ["2024-05-06", "2024-05-20"],
      { isoYear: 2024, isoWeek: 19, startIso: "2024-05-06", endIso: "2024-05-12", count: 1 },
    ],
  ])("%j", (dates, week) => {
    expect(stats(findsOn(dates)).bestWeek).toEqual(week);
  });

  it("takes the first month with the largest count", () => {
    const s = stats(findsOn(["2022-03-01", "2022-03-02", "2023-01-01", "2023-01-02", "2023-02-01"]));
    expect(s.bestMonth).toEqual({ year: 2022, month: 3, count: 2 });
  });
});

describe("types, containers, countries and Labs", () => {
  const lab00 = foundCache({
    gcCode: "LAB0",
    cacheType: "Lab Cache",
    lat: 0,
    lon: 0,
    container: "Virtual",
    country: "Germany",
    foundDate: "2024-01-01",
    placedDate: "2001-01-01",
    elevation: 10,
  });
  const caches = [
    foundCache({
      cacheType: " Traditional Cache ",
      container: "Micro",
      country: "Germany",
      state: "Hessen",
      lat: 50,
      lon: 8,
      foundDate: "2024-01-01",
    }),
    foundCache({
      cacheType: "Traditional Cache",
      container: "",
      country: "Germany",
      state: "Bayern",
      lat: 48,
      lon: 11,
      foundDate: "2024-01-01",
    }),
    foundCache({ cacheType: "", container: "Regular", country: "", lat: 51, lon: 9 }),
    foundCache({ cacheType: "Locationless (Reverse) Cache", container: "Other", country: "France", lat: 10, lon: 10 }),
    lab00,
  ];
  const s = stats(caches, { home: { lat: 50, lon: 8 } });

  it("counts types with the unknown label, sorted by count then name", () => {
    expect(s.byType.map((t) => [t.type, t.count])).toEqual([
      ["Traditional Cache", 2],
      ["Lab Cache", 1],
      ["Locationless (Reverse) Cache", 1],
      ["Unbekannt", 1],
    ]);
    expect(s.byType[0]!.pct).toBe(40);
    expect(s.byType[0]!.meta.label).toBe("Tradi");
  });

  it("never counts a Lab in containers, countries or oldest caches", () => {
    expect(s.byContainer.map((c) => [c.container, c.count, c.color])).toEqual([
      ["Micro", 1, "#3b82f6"],
      ["Other", 1, "#06b6d4"],
      ["Regular", 1, "#f59e0b"],
      ["Unbekannt", 1, "#64748b"],
    ]);
    expect(s.byCountry.map((c) => [c.country, c.count])).toEqual([
      ["Germany", 2],
      ["Unbekannt", 1],
    ]);
    expect(s.byCountry[0]!.states.map((x) => [x.state, x.pct])).toEqual([
      ["Bayern", 50],
      ["Hessen", 50],
    ]);
    expect(s.distinctCountryCount).toBe(1);
    expect(s.distinctStateCount).toBe(2);
    expect(s.oldestCaches).toEqual([]);
    expect(s.oldestPlacedCache?.cache.gcCode).toBe("LAB0");
  });

  it("keeps caches at 0/0 and locationless caches out of distances and extremes", () => {
    expect(s.geoExtremes!.south.lat).toBe(48);
    expect(s.distanceStats!.count).toBe(3);
    expect(s.distanceStats!.nearest.km).toBe(0);
    expect(s.compassStats!.count).toBe(3);
    expect(s.maxDistanceInDay!.cacheCount).toBe(2);
  });

  it("counts a Lab in D/T, calendar and the Jasmer grid", () => {
    expect(s.calendar[0]![0]!.map((c) => c.gcCode)).toContain("LAB0");
    expect(s.dCounts[2]).toBe(5);
    expect(s.jasmer.rows[1]!.months[0]).toBe(1);
  });

  it("keeps a placeholder at 0/0 of any type out of the distances", () => {
    const p = stats(
      [foundCache({ lat: 0, lon: 0 }), foundCache({ lat: 0.0000001, lon: -0.0000005, cacheType: "Unknown Cache" })],
      { home: { lat: 50, lon: 8 } },
    );
    expect(p.distanceStats).toBeNull();
    expect(p.geoExtremes).toBeNull();
    expect(p.compassStats).toBeNull();
  });

  it("adds Lab finds to the total and the Lab type only", () => {
    const l = stats(findsOn(["2024-01-01"]), { labs: 25 });
    expect(l.totalFound).toBe(26);
    expect(l.appliedLabFinds).toBe(25);
    expect(l.byType[0]).toMatchObject({ type: "Lab Cache", count: 25 });
    expect(l.withDate).toBe(1);
    expect(l.milestones).toHaveLength(1);
  });
});

describe("home, extremes and compass", () => {
  it("computes extremes without a home, distances and compass only with one", () => {
    const caches = [foundCache({ lat: 51, lon: 8 }), foundCache({ lat: 50, lon: 9 }), foundCache({ lat: 49, lon: 8 })];
    const none = stats(caches);
    expect(none.distanceStats).toBeNull();
    expect(none.compassStats).toBeNull();
    expect(none.geoExtremes!.north.lat).toBe(51);
    const s = stats(caches, { home: { lat: 50, lon: 8 } });
    expect(s.compassStats!.sectors.map((x) => x.count)).toEqual([1, 0, 1, 0, 1, 0, 0, 0]);
    expect(s.compassStats!.sectors[2]!.maxKm).toBeCloseTo(71.5, 0);
    expect(s.distanceStats!.bands.map((b) => b.count)).toEqual([0, 0, 3, 0, 0, 0]);
    expect(s.distanceStats!.farthest.cache.lat).toBe(51);
    expect(s.distanceStats!.nearest.cache.lon).toBe(9);
  });
});

describe("elevation, Jasmer, owners, attributes, favourites, oldest", () => {
  it("puts elevations in bands and keeps the first on ties", () => {
    const s = stats([
      foundCache({ elevation: -5 }),
      foundCache({ gcCode: "GCHI", elevation: 2500 }),
      foundCache({ elevation: 2500 }),
      foundCache({ elevation: 100 }),
    ]);
    expect(s.elevationBands.map((b) => b.count)).toEqual([1, 1, 0, 0, 0, 2]);
    expect(s.highestCache!.gcCode).toBe("GCHI");
    expect(s.lowestCache!.elevation).toBe(-5);
    expect(s.elevationAvg).toBeCloseTo(1273.75);
  });

  it("lays the Jasmer grid from May 2000 to the later of today and the latest placed month", () => {
    const s = stats([foundCache({ placedDate: "2000-05-03" }), foundCache({ placedDate: "2026-02-01" })]);
    expect(s.jasmer.rows).toHaveLength(27);
    expect(s.jasmer.rows[0]!.months.slice(0, 5)).toEqual([null, null, null, null, 1]);
    expect(s.jasmer.rows[26]!.months.slice(1, 3)).toEqual([1, null]);
    expect(s.jasmer.total).toBe(8 + 25 * 12 + 2);
    expect(s.jasmer.filled).toBe(2);
    const now = stats([foundCache({ placedDate: "2003-01-01" })]);
    expect(now.jasmer.rows.at(-1)!.year).toBe(2024);
    expect(now.jasmer.rows.at(-1)!.months[4]).toBe(0);
    expect(now.jasmer.rows.at(-1)!.months[5]).toBeNull();
  });

  it("groups owner spellings ignoring case and shows the most frequent spelling", () => {
    const s = stats([
      foundCache({ owner: "anna" }),
      foundCache({ owner: "Anna " }),
      foundCache({ owner: "Anna" }),
      foundCache({ owner: "", placedBy: "ANNA" }),
      foundCache({ owner: "Bob" }),
      foundCache({ owner: "bob" }),
      foundCache({ owner: null, placedBy: "  " }),
    ]);
    expect(s.topOwners).toEqual([
      { owner: "Anna", count: 4, pct: (4 / 6) * 100 },
      { owner: "Bob", count: 2, pct: (2 / 6) * 100 },
    ]);
    expect(s.distinctOwnerCount).toBe(2);
  });

  it("counts each attribute pair once per cache", () => {
    const s = stats([
      foundCache({
        attributes: [
          { attributeId: 7, inc: true },
          { attributeId: 7, inc: true },
          { attributeId: 7, inc: false },
        ],
      }),
      foundCache({
        attributes: [
          { attributeId: 3, inc: true },
          { attributeId: 7, inc: true },
        ],
      }),
      foundCache({ attributes: [] }),
    ]);
    expect(s.topAttributes.map((a) => [a.attributeId, a.inc, a.count, a.pct])).toEqual([
      [7, true, 2, 100],
      [3, true, 1, 50],
      [7, false, 1, 50],
    ]);
    expect(s.distinctAttributeCount).toBe(3);
  });

  it.each([
    [[4, 1, 3, 0], 2, 4],
    [[5, 0, 9], 5, 3],
  ])("favourites %j: median %s", (points, median, count) => {
    const s = stats(
      points
        .map((favoritePoints) => foundCache({ favoritePoints }))
        .concat([foundCache({ favoritePoints: null }), foundCache({ favoritePoints: -1 })]),
    );
    expect(s.favoriteStats!.median).toBe(median);
    expect(s.favoriteStats!.count).toBe(count);
    expect(s.favoriteStats!.topCaches.every((c) => c.favoritePoints! > 0)).toBe(true);
  });

  it("orders favourite caches by points, then found date, then code", () => {
    const s = stats([
      foundCache({ gcCode: "GCB", favoritePoints: 5, foundDate: "2024-01-02" }),
      foundCache({ gcCode: "GCC", favoritePoints: 5, foundDate: null }),
      foundCache({ gcCode: "GCA", favoritePoints: 5, foundDate: "2024-01-02" }),
      foundCache({ gcCode: "GCD", favoritePoints: 9 }),
    ]);
    expect(s.favoriteStats!.topCaches.map((c) => c.gcCode)).toEqual(["GCD", "GCC", "GCA", "GCB"]);
    expect(stats([foundCache()]).favoriteStats).toBeNull();
  });

  it("ages oldest caches at their find and averages over all entries", () => {
    const s = stats([
      foundCache({ gcCode: "GCB", placedDate: "2001-01-01", foundDate: "2001-01-11" }),
      foundCache({ gcCode: "GCA", placedDate: "2001-01-01", foundDate: "2000-12-31" }),
      foundCache({ gcCode: "GCC", placedDate: "2002-01-01", foundDate: "2002-01-31" }),
    ]);
    expect(s.oldestCaches.map((e) => [e.cache.gcCode, e.ageDaysAtFind])).toEqual([
      ["GCA", null],
      ["GCB", 10],
      ["GCC", 30],
    ]);
    expect(s.avgCacheAgeDaysAtFind).toBe(20);
    expect(s.byPlacedYear).toEqual([
      { year: 2001, count: 2 },
      { year: 2002, count: 1 },
    ]);
  });
});

describe("countries and distances of one day", () => {
  it("keeps the later of equal days and the first spelling of a state", () => {
    const s = stats([
      foundCache({ country: "Germany", state: "Hessen", foundDate: "2024-01-01" }),
      foundCache({ country: "germany", state: "HESSEN", foundDate: "2024-01-01" }),
      foundCache({ country: "Austria", state: "Tirol", foundDate: "2024-02-01" }),
      foundCache({ country: "Italy", foundDate: "2024-02-01" }),
    ]);
    expect(s.mostCountriesInDay).toEqual({ count: 2, iso: "2024-02-01", names: ["Austria", "Italy"] });
    expect(s.mostStatesInDay).toEqual({ count: 1, iso: "2024-02-01", names: ["Tirol"] });
  });

  it("walks a day's finds in found log order", () => {
    const s = stats([
      foundCache({ lat: 50, lon: 10, foundDate: "2024-01-01", foundLogId: "3" }),
      foundCache({ lat: 50, lon: 8, foundDate: "2024-01-01", foundLogId: "1" }),
      foundCache({ lat: 50, lon: 9, foundDate: "2024-01-01", foundLogId: "2" }),
    ]);
    expect(s.maxDistanceInDay!.km).toBeCloseTo(143, 0);
    expect(s.maxDistanceInDay!.cacheCount).toBe(3);
  });
});

describe("matrix and calendar loops", () => {
  it("counts loops only when every cell is filled", () => {
    const all: CacheRecord[] = [];
    for (let d = 0; d < 9; d++)
      for (let t = 0; t < 9; t++) all.push(foundCache({ difficulty: 1 + d / 2, terrain: 1 + t / 2 }));
    expect(stats(all).matrixLoops).toBe(1);
    expect(stats(all.slice(1)).matrixLoops).toBe(0);
    const days: string[] = [];
    for (let i = 0; i < 366; i++) days.push(isoDay(i)); // 2020 is a leap year
    const s = stats(findsOn(days));
    expect(s.calendarFilled).toBe(366);
    expect(s.calendarLoops).toBe(1);
    expect(stats(findsOn(days.slice(1))).calendarLoops).toBe(0);
  });
});

describe("text helpers", () => {
  it.each([
    [1.005, "de", 2, "1,00"],
    [12.5, "de", 1, "12,5"],
    [12.5, "en", 1, "12.5"],
    [3, "en", 2, "3.00"],
  ] as const)("format_decimal %s %s %s", (v, lang, digits, text) => {
    expect(formatDecimal(v, lang, digits)).toBe(text);
  });

  it.each([
    ["2024-05-01", "de", "01.05.2024"],
    ["2024-05-01", "en", "2024-05-01"],
    ["2024-05", "de", "2024-05"],
    ["2024--01", "de", "2024--01"],
  ] as const)("format_iso_date %s %s", (iso, lang, text) => {
    expect(formatIsoDate(iso, lang)).toBe(text);
  });

  it.each([
    [0, 10, 0],
    [1, 1, 3],
    [1, 100, 1],
    [5, 100, 2],
    [10, 100, 3],
    [30, 100, 3],
    [100, 100, 4],
  ])("heat level %s of %s → %s", (n, max, level) => {
    expect(statsHeatLevel(n, max)).toBe(level);
  });
});
