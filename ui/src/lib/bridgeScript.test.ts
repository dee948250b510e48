import { describe, expect, it } from "vitest";

import { type BridgeEnvironment, createCalls, createEvents, createInvoke } from "./bridgeScript";
import { COLUMNS_CONTENT_TYPE } from "./bridgeCacheList";
import { listPart } from "./testing/listColumns";

// Parts served under trvn://localhost/__answer/ID, each once, as the platform serves them.
type Served = Record<string, { body: BodyInit; type?: string }>;

function environment(envelope: string | Error, served: Served = {}) {
  const measures = new Map<string, number>();
  const fetched: string[] = [];
  const env: BridgeEnvironment = {
    send: () => (envelope instanceof Error ? Promise.reject(envelope) : Promise.resolve(envelope)),
    fetch: async (url) => {
      const id = decodeURIComponent(url.replace("trvn://localhost/__answer/", ""));
      fetched.push(id);
      const part = served[id];
      if (!part) return new Response("answer not found", { status: 404 });
      delete served[id];
      return new Response(part.body, { headers: { "Content-Type": part.type ?? "application/json; charset=utf-8" } });
    },
    now: () => performance.now(),
    measure: (name, _start, duration) => measures.set(name, duration),
    afterFrame: () => Promise.resolve(),
  };
  return { env, measures, fetched };
}

// A part in the column form of records {n: N}.
function columnsOf(values: number[]): { body: BodyInit; type: string } {
  return { body: listPart(values.map((n) => ({ n }))), type: COLUMNS_CONTENT_TYPE };
}
const records = (...values: number[]) => values.map((n) => ({ n }));

describe("invoke", () => {
  // Each envelope and what the call gives: its value, or the rejection's text.
  const outcomes: [string, string | Error, Served, { value?: unknown; error?: unknown }][] = [
    ["a small answer", '{"ok":{"a":[1,"ä"]}}', {}, { value: { a: [1, "ä"] } }],
    ["a null answer", '{"ok":null}', {}, { value: null }],
    ["an error text", '{"err":"Datei fehlt."}', {}, { error: "Datei fehlt." }],
    [
      "a list in parts, columns and JSON",
      '{"fetch":["p1","p2","p3"],"join":"list"}',
      { p1: columnsOf([1, 2]), p2: { body: '[3,{"x":4}]' }, p3: columnsOf([]) },
      { value: [...records(1, 2), 3, { x: 4 }] },
    ],
    [
      "a text in pieces",
      '{"fetch":["a","b"],"join":"text"}',
      { a: { body: '{"text":"Gr' }, b: { body: 'üße"}' } },
      { value: { text: "Grüße" } },
    ],
    [
      "a part already gone",
      '{"fetch":["p1","p2"],"join":"list"}',
      { p1: columnsOf([1]) },
      { error: "answer of the back end is gone" },
    ],
    [
      "a part that is no column form",
      '{"fetch":["p1"],"join":"list"}',
      { p1: { body: "TRVX....", type: COLUMNS_CONTENT_TYPE } },
      { error: "invalid answer of the back end" },
    ],
    [
      "text pieces that are no JSON",
      '{"fetch":["a"],"join":"text"}',
      { a: { body: '{"x":' } },
      { error: "invalid answer of the back end" },
    ],
    ["an envelope that is no JSON", "plain words", {}, { error: "plain words" }],
    ["an envelope that is no object", "[1]", {}, { error: "[1]" }],
    ["an unknown join", '{"fetch":["a"],"join":"columns"}', {}, { error: '{"fetch":["a"],"join":"columns"}' }],
    ["a failed transport", new Error("DataCloneError"), {}, { error: "Error: DataCloneError" }],
  ];

  it.each(outcomes)("gives %s", async (_what, envelope, served, outcome) => {
    const { env } = environment(envelope, served);
    const call = createInvoke(env)("cmd", {}, null);
    if ("error" in outcome) await expect(call).rejects.toBe(outcome.error);
    else await expect(call).resolves.toEqual(outcome.value);
  });

  it("hands the first part's elements over before the whole array, and measures the stages", async () => {
    const { env, measures } = environment('{"fetch":["p1","p2"],"join":"list"}', {
      p1: columnsOf([1, 2]),
      p2: columnsOf([3]),
    });
    const seen: unknown[][] = [];
    const list = await createInvoke(env)("get_caches", {}, (first) => seen.push(first));
    expect(seen).toEqual([records(1, 2)]);
    expect(list).toEqual(records(1, 2, 3));
    expect([...measures.keys()].sort()).toEqual([
      "trvn:answer",
      "trvn:answer-build",
      "trvn:answer-fetch",
      "trvn:answer-list",
    ]);
  });
});

describe("events", () => {
  it("delivers a payload to each listener until it unlistens, a broken payload as null", () => {
    const events = createEvents();
    const got: unknown[] = [];
    const off = events.listen("trvn://x", (p) => got.push(p));
    events.deliver("trvn://x", '{"n":1}');
    events.deliver("trvn://other", "2");
    events.deliver("trvn://x", "{broken");
    off();
    events.deliver("trvn://x", "3");
    expect(got).toEqual([{ n: 1 }, null]);
  });
});

describe("calls", () => {
  it("answers each call once by its id and ignores answers it did not ask for", async () => {
    const posted: { id: string; cmd: string }[] = [];
    const calls = createCalls((m) => posted.push(m as { id: string; cmd: string }), "doc");
    const first = calls.send({ cmd: "a", args: {} });
    const second = calls.send({ cmd: "b", args: { x: 1 } });
    expect(posted.map((m) => m.cmd)).toEqual(["a", "b"]);
    expect(new Set(posted.map((m) => m.id)).size).toBe(2);
    calls.answer("other-document:1", '{"ok":0}');
    calls.answer(posted[1].id, '{"ok":2}');
    calls.answer(posted[1].id, '{"ok":"again"}');
    calls.answer(posted[0].id, '{"ok":1}');
    await expect(Promise.all([first, second])).resolves.toEqual(['{"ok":1}', '{"ok":2}']);
    expect(calls.waiting()).toBe(0);
  });

  it("rejects a call the channel cannot take, leaving nothing waiting", async () => {
    const calls = createCalls(() => {
      throw new Error("DataCloneError: function");
    }, "doc");
    await expect(calls.send({ cmd: "a", args: {} })).rejects.toBe("Error: DataCloneError: function");
    expect(calls.waiting()).toBe(0);
  });
});
