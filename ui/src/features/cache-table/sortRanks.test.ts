import { describe, expect, it } from "vitest";
import { collationRanks, type StepRunner } from "../../lib/sort";
import { prepareSortTexts, sortCaches, sortCachesByComparison } from "./sorting";
import { makeCache, type TestCache } from "../../lib/testing/makeCache";

function rng(seed: number) {
  let s = seed >>> 0;
  return () => {
    s = (s * 1664525 + 1013904223) >>> 0;
    return s / 4294967296;
  };
}

const PARTS = [
  "Äpfel",
  "apfel",
  "Apfel",
  "Öl",
  "ol",
  "Über",
  "uber",
  "Straße",
  "strasse",
  "Zoo",
  "zoo",
  "10",
  "2",
  "02",
  "a-b",
  "ab",
  "a b",
  "É",
  "e",
  "ñ",
  "n",
  "ß",
  "ss",
  "",
  " ",
  "#1",
  "Ø",
  "æ",
  "Ae",
  "ae",
  "ﬁ",
  "fi",
  "Z9",
  "z10",
];

function varied(n: number, seed: number): TestCache[] {
  const r = rng(seed);
  const pick = () => PARTS[Math.floor(r() * PARTS.length)]!;
  const out: TestCache[] = [];
  for (let i = 0; i < n; i++) {
    const words = Math.floor(r() * 4);
    const name =
      r() < 0.08
        ? null
        : Array.from({ length: words }, pick).join(r() < 0.5 ? " " : "") +
          (r() < 0.3 ? String(Math.floor(r() * 120)) : "");
    out.push(
      makeCache({
        id: i + 1,
        gcCode: `GC${pick()}${Math.floor(r() * 50)}`,
        name: name as string,
        owner: r() < 0.2 ? null : pick(),
        elevation: r() < 0.2 ? null : Math.floor(r() * 5),
        difficulty: 1 + Math.floor(r() * 9) / 2,
        favoritePoints: r() < 0.2 ? null : Math.floor(r() * 4),
        lat: r() < 0.1 ? 0 : 50 + r(),
        lon: r() < 0.1 ? 0 : 8 + r(),
        consecutiveDnfCount: Math.floor(r() * 2),
        lastLogDate: r() < 0.3 ? null : pick(),
      }),
    );
  }
  return out;
}

const ids = (list: TestCache[]) => list.map((c) => c.id);

describe("ranked sort", () => {
  const first = varied(3000, 7);
  const second = varied(2000, 99);
  const ref = { lat: 50.5, lon: 8.5 };

  // a value that is not a number orders against nothing; such a list takes the comparison sort
  const withNaN = second.map((c, i) => (i % 7 === 0 ? { ...c, elevation: Number.NaN } : c));

  it.each(["name", "owner", "gcCode", "elevation", "distance", "recentLogs", "difficulty", "favoritePoints", "lat"])(
    "orders %s exactly like localeCompare",
    (field) => {
      for (const list of [first, second, first.slice(500, 1500).reverse(), withNaN]) {
        for (const dir of ["asc", "desc"]) {
          expect(ids(sortCaches(list, field, dir, ref))).toEqual(ids(sortCachesByComparison(list, field, dir, ref)));
        }
      }
    },
  );

  it("gives texts that compare equal one rank and keeps the order of the others", () => {
    const texts = ["b", "a", "", "B", "a", "ä", "\u0061\u0308", "10", "9"];
    const ranks = collationRanks(texts);
    for (let i = 0; i < texts.length; i++) {
      for (let j = 0; j < texts.length; j++) {
        expect(Math.sign(ranks[i]! - ranks[j]!)).toBe(Math.sign(texts[i]!.localeCompare(texts[j]!)));
      }
    }
  });
});

describe("ranking texts ahead of a sort", () => {
  const ref = { lat: 50.5, lon: 8.5 };
  // A runner that keeps the steps for the test to run by hand.
  function manual() {
    let pending: (() => boolean) | null = null;
    const run: StepRunner = (step) => {
      pending = step;
      return () => (pending = null);
    };
    const steps = (n: number) => {
      for (let i = 0; i < n && pending; i++) if (!pending()) pending = null;
    };
    return { run, steps, done: () => pending === null };
  }

  it("leaves the table ranking exactly like localeCompare, run whole or overtaken by a sort", () => {
    const a = varied(6000, 21).map((c, i) => ({ ...c, owner: `${c.owner ?? ""}#${i % 1500}` }));
    const b = varied(4000, 22).map((c, i) => ({ ...c, owner: `${c.owner ?? ""}~${i % 900}` }));
    const job = manual();
    prepareSortTexts(a, "owner", ref, job.run);
    job.steps(3);
    expect(job.done()).toBe(false);
    // a sort of another list changes the table while the job runs; the job must not undo it
    expect(ids(sortCaches(b, "owner", "asc", ref))).toEqual(ids(sortCachesByComparison(b, "owner", "asc", ref)));
    job.steps(1_000_000);
    expect(job.done()).toBe(true);
    const both = [...a, ...b];
    for (const dir of ["asc", "desc"])
      expect(ids(sortCaches(both, "owner", dir, ref))).toEqual(ids(sortCachesByComparison(both, "owner", dir, ref)));
    // run whole on a table it does not race with: the later sort finds every text ranked
    const c = varied(5000, 23).map((x, i) => ({ ...x, owner: `${x.owner ?? ""}@${i}` }));
    const whole = manual();
    prepareSortTexts(c, "owner", ref, whole.run);
    whole.steps(1_000_000);
    const texts = c.map((x) => x.owner ?? "");
    const ranks = collationRanks(texts, "owner");
    for (let i = 1; i < texts.length; i++)
      expect(Math.sign(ranks[i]! - ranks[i - 1]!)).toBe(Math.sign(texts[i]!.localeCompare(texts[i - 1]!)));
    expect(ids(sortCaches(c, "owner", "asc", ref))).toEqual(ids(sortCachesByComparison(c, "owner", "asc", ref)));
  });

  it("does nothing for a key of numbers alone", () => {
    const job = manual();
    prepareSortTexts(varied(100, 5), "difficulty", ref, job.run);
    expect(job.done()).toBe(true);
    prepareSortTexts(varied(100, 5), "distance", ref, job.run);
    expect(job.done()).toBe(false);
  });
});
