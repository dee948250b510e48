import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { findMacroMatches } from "./find";
import { FindRunner } from "./findRunner";

const OPTS = { matchCase: false, wholeWord: false, regex: false };

// A worker that answers only when the test says so, or fails to load.
class FakeWorker {
  static made: FakeWorker[] = [];
  onmessage: ((e: MessageEvent) => void) | null = null;
  onerror: ((e: ErrorEvent) => void) | null = null;
  posted: { id: number; text: string; query: string }[] = [];
  terminated = false;
  constructor() {
    FakeWorker.made.push(this);
  }
  postMessage(data: { id: number; text: string; query: string }) {
    this.posted.push(data);
  }
  terminate() {
    this.terminated = true;
  }
  answer() {
    const { id, text, query } = this.posted[this.posted.length - 1]!;
    this.onmessage?.({ data: { id, ...findMacroMatches(text, query, OPTS) } } as MessageEvent);
  }
  fail() {
    this.onerror?.({ preventDefault() {} } as ErrorEvent);
  }
}

const factory = () => new FakeWorker() as unknown as Worker;

describe("FindRunner", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    FakeWorker.made = [];
  });
  afterEach(() => vi.useRealTimers());

  it("answers the worker's matches", async () => {
    const runner = new FindRunner(factory, 1000);
    const pending = runner.run("a b a", "a", OPTS);
    FakeWorker.made[0]!.answer();
    expect((await pending)?.matches).toHaveLength(2);
  });

  it("ends a request after the time limit and starts a new worker for the next", async () => {
    const runner = new FindRunner(factory, 1000);
    const pending = runner.run("aaaa", "(a+)+$", { ...OPTS, regex: true });
    vi.advanceTimersByTime(1000);
    expect(await pending).toEqual({ matches: [], error: null, timedOut: true });
    expect(FakeWorker.made[0]!.terminated).toBe(true);
    const next = runner.run("ab", "b", OPTS);
    expect(FakeWorker.made).toHaveLength(2);
    FakeWorker.made[1]!.answer();
    expect((await next)?.timedOut).toBe(false);
  });

  it("a newer request drops the older one with its worker", async () => {
    const runner = new FindRunner(factory, 1000);
    const first = runner.run("aaa", "a", OPTS);
    const second = runner.run("aaa", "aa", OPTS);
    expect(await first).toBeNull();
    expect(FakeWorker.made[0]!.terminated).toBe(true);
    FakeWorker.made[1]!.answer();
    expect((await second)?.matches).toHaveLength(1);
  });

  it("matches on the page's thread when the worker cannot run", async () => {
    const runner = new FindRunner(factory, 1000);
    const pending = runner.run("x x", "x", OPTS);
    FakeWorker.made[0]!.fail();
    expect((await pending)?.matches).toHaveLength(2);
    expect((await runner.run("x", "x", OPTS))?.matches).toHaveLength(1);
    expect(FakeWorker.made).toHaveLength(1);
    const none = new FindRunner(null);
    expect((await none.run("yy", "y", OPTS))?.matches).toHaveLength(2);
  });
});
