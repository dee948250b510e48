import { act, renderHook } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { applyCacheFilter, defaultCacheFilter, useRuleMatchSets, type CacheFilter, type RuleMatchApi } from ".";
import { makeCache } from "../../lib/testing/makeCache";

const withDesc = (term: string): CacheFilter => ({
  ...defaultCacheFilter(),
  descriptionRuleGroups: [
    { id: "g", combinator: "or", rules: [{ id: "r", field: "both", operator: "contains", term, combinator: "or" }] },
  ],
});

function deferred<V>() {
  let resolve!: (v: V) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<V>((ok, fail) => ((resolve = ok), (reject = fail)));
  return { promise, resolve, reject };
}

const caches = [makeCache({ gcCode: "GC1" }), makeCache({ gcCode: "GC2" })];
const shown = (set: ReadonlySet<string> | null) =>
  applyCacheFilter(caches, "", defaultCacheFilter(), set, null, null).map((c) => c.gcCode);

describe("useRuleMatchSets", () => {
  it("restricts nothing without rules or without a database and asks nothing", () => {
    const api: RuleMatchApi = { matchDescriptionRules: vi.fn(), matchLogFilter: vi.fn() };
    const { result, rerender } = renderHook(({ path, f }) => useRuleMatchSets(path, caches, f, api), {
      initialProps: { path: "/db/a.db" as string | null, f: defaultCacheFilter() },
    });
    expect(result.current.description).toEqual({ set: null, status: "none" });
    rerender({ path: null, f: withDesc("x") });
    expect(result.current.description.status).toBe("none");
    expect(api.matchDescriptionRules).not.toHaveBeenCalled();
  });

  it("matches no cache while checking or after a failure, then the answered codes", async () => {
    const first = deferred<string[]>();
    const api: RuleMatchApi = { matchDescriptionRules: vi.fn(() => first.promise), matchLogFilter: vi.fn() };
    const { result } = renderHook(() => useRuleMatchSets("/db/a.db", caches, withDesc(" bridge "), api));
    expect(result.current.description.status).toBe("checking");
    expect(shown(result.current.description.set)).toEqual([]);
    expect(api.matchDescriptionRules).toHaveBeenCalledWith([
      { combinator: "and", rules: [{ field: "both", operator: "contains", term: "bridge", combinator: "and" }] },
    ]);
    await act(async () => first.resolve(["GC2"]));
    expect(result.current.description.status).toBe("ready");
    expect(shown(result.current.description.set)).toEqual(["GC2"]);
  });

  it("a failed match shows that it failed and matches nothing", async () => {
    const api: RuleMatchApi = {
      matchDescriptionRules: vi.fn(),
      matchLogFilter: vi.fn(async () => Promise.reject("Log-Filter-Task fehlgeschlagen: x")),
    };
    const f: CacheFilter = {
      ...defaultCacheFilter(),
      logRuleGroups: [
        {
          id: "g",
          combinator: "and",
          rules: [{ id: "r", logType: "Found it", operator: "contains", term: "", combinator: "and" }],
        },
      ],
    };
    const { result } = renderHook(() => useRuleMatchSets("/db/a.db", caches, f, api));
    await act(async () => {});
    expect(result.current.logs.status).toBe("failed");
    expect(shown(result.current.logs.set)).toEqual([]);
  });

  it("drops an answer to an outdated request", async () => {
    const old = deferred<string[]>();
    const fresh = deferred<string[]>();
    const api: RuleMatchApi = {
      matchDescriptionRules: vi.fn((groups) => (groups[0]!.rules[0]!.term === "old" ? old.promise : fresh.promise)),
      matchLogFilter: vi.fn(),
    };
    const { result, rerender } = renderHook(({ f }) => useRuleMatchSets("/db/a.db", caches, f, api), {
      initialProps: { f: withDesc("old") },
    });
    rerender({ f: withDesc("new") });
    await act(async () => fresh.resolve(["GC1"]));
    await act(async () => old.resolve(["GC2"]));
    expect([...result.current.description.set!]).toEqual(["GC1"]);
  });
});
