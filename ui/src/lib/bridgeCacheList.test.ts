import { describe, expect, it } from "vitest";

import { INVALID_COLUMNS, readCacheList } from "./bridgeCacheList";
import { ATTRIBUTES, CACHES, LOGS, builderFor } from "./cacheListShapes";
import { ListBytes, listPart } from "./testing/listColumns";

describe("readCacheList", () => {
  // Each list as JSON text: the reader must give what JSON.parse gives of it, key order included.
  const reads: [string, string][] = [
    ["no records", `[]`],
    [
      "every kind of field",
      `[{"id":1,"gcCode":"GC1","name":"Mühle 🌲 \\"am\\" Bach","difficulty":1.5,"lat":-0.0005,"found":true,
         "note":null,"attributes":[{"attributeId":42,"inc":true}],"recentLogs":[{"logType":"Found it","finder":"Zoë"}]},
        {"id":-200,"gcCode":"GC2","name":"","difficulty":null,"lat":48.123456789012345,"found":false,
         "note":"\\ufeff\\u0000\\n\\t","attributes":[],"recentLogs":[]},
        {"id":70000,"gcCode":"GC3","name":"Mühle 🌲 \\"am\\" Bach","difficulty":5,"lat":1e300,"found":false,
         "note":"Zwölf","attributes":[{"attributeId":1,"inc":false},{"attributeId":2,"inc":true}],
         "recentLogs":[{"logType":"DNF","finder":""},{"logType":"Found it","finder":"Zoë"}]}]`,
    ],
    ["-0 and integers beyond int32 and float64's exact range", `[{"a":-0,"b":2147483648,"c":9223372036854775807}]`],
    ["integers of int32 only", `[{"a":0,"b":-2147483648,"c":2147483647}]`],
    ["lists empty in every record", `[{"gcCode":"GC1","attributes":[]},{"gcCode":"GC2","attributes":[]}]`],
  ];

  it.each(reads)("reads %s as JSON.parse does", (_what, text) => {
    const parsed = JSON.parse(text) as { [key: string]: never }[];
    const read = readCacheList(listPart(parsed));
    expect(read).toEqual(parsed);
    // The same keys in the same order, -0 kept.
    expect(JSON.stringify(read)).toBe(JSON.stringify(parsed));
    const keys = (v: unknown): unknown =>
      v && typeof v === "object" ? [Object.keys(v), Object.values(v).map(keys)] : [];
    expect(keys(read)).toEqual(keys(parsed));
    read.forEach((record, i) =>
      Object.keys(record).forEach((k) =>
        expect(Object.is(record[k], parsed[i][k]) || typeof record[k] === "object").toBe(true),
      ),
    );
  });

  // Records of the back end's own keys are built by object literals: each key must take its own column.
  it.each([
    ["caches", CACHES, 50],
    ["attributes", ATTRIBUTES, 2],
    ["logs", LOGS, 3],
  ] as const)("builds %s by a literal of their keys in order", (_what, { keys, build }, size) => {
    expect(keys).toHaveLength(size);
    expect(builderFor(keys)).toBe(build);
    const columns = Array.from({ length: 64 }, (_, k) => [`column ${k}`, k]);
    const records = build(columns, 2);
    for (const record of records) expect(Object.keys(record)).toEqual(keys);
    expect(Object.values(records[0])).toEqual(keys.map((_key, k) => `column ${k}`));
    expect(Object.values(records[1])).toEqual(keys.map((_key, k) => k));
    expect(builderFor(keys.slice(1))).toBeUndefined();
    expect(builderFor([...keys].reverse())).toBeUndefined();
  });

  it("reads records of the back end's keys as JSON.parse does", () => {
    // Each column of one kind: numbers (int32 or float64 with -0 and null), strings or flags.
    const value = (k: number, i: number) => [[k, -0, null][i], [`Nr. ${k} ä🌲`, null, ""][i], i === 1][k % 3];
    const list = (keys: readonly string[], length: number) =>
      Array.from({ length }, (_, l) => Object.fromEntries(keys.map((key, k) => [key, value(k + 1, l % 2)])));
    const record = (i: number) =>
      Object.fromEntries(
        CACHES.keys.map((key, k) => {
          if (key === "attributes") return [key, list(ATTRIBUTES.keys, i)];
          if (key === "recentLogs") return [key, list(LOGS.keys, 2 - i)];
          return [key, value(k, i)];
        }),
      );
    const parsed = JSON.parse(JSON.stringify([record(0), record(1), record(2)])) as { [key: string]: never }[];
    const read = readCacheList(listPart(parsed));
    expect(JSON.stringify(read)).toBe(JSON.stringify(parsed));
    read.forEach((r, i) =>
      CACHES.keys.forEach((k) => expect(Object.is(r[k], parsed[i][k]) || typeof r[k] === "object").toBe(true)),
    );
  });

  it("reads strings by indexes of every width", () => {
    const names = Array.from({ length: 300 }, (_, i) => `Nr. ${i} ä`);
    for (const width of [2, 4] as const) {
      const b = new ListBytes();
      const part = b.bytes({ count: 300, fields: [{ key: "name", kind: "string", ...b.strings(names, width) }] });
      expect(readCacheList(part).map((r) => r.name)).toEqual(names);
    }
  });

  const field = (b: ListBytes) => ({ key: "a", kind: "number" as const, values: b.section([1], 4, true) });
  const refusals: [string, (b: ListBytes) => ArrayBuffer][] = [
    ["a part shorter than its start", () => new Uint8Array([0x54, 0x52]).buffer],
    ["another magic", (b) => b.bytes({ count: 0, fields: [] }, "TRVC")],
    ["a header beyond the end", () => Uint8Array.from([0x54, 0x52, 0x56, 0x4c, 200, 0, 0, 0, 0x7b]).buffer],
    ["a header that is no JSON", (b) => b.bytes("{count")],
    ["a header without fields", (b) => b.bytes(`{"count":1}`)],
    ["a count that is no count", (b) => b.bytes({ count: -1, fields: [] })],
    [
      "a field without key",
      (b) => b.bytes(JSON.stringify({ count: 1, fields: [{ kind: "number", values: b.section([1], 4, true) }] })),
    ],
    ["an unknown kind", (b) => b.bytes(JSON.stringify({ count: 1, fields: [{ ...field(b), kind: "date" }] }))],
    ["a __proto__ key", (b) => b.bytes({ count: 1, fields: [{ ...field(b), key: "__proto__" }] })],
    ["fewer values than records", (b) => b.bytes({ count: 2, fields: [field(b)] })],
    [
      "a section beyond the end",
      (b) => b.bytes({ count: 1, fields: [{ key: "a", kind: "number", values: [4096, 1, 4] }] }),
    ],
    ["a misaligned section", (b) => b.bytes({ count: 1, fields: [{ key: "a", kind: "number", values: [3, 1, 8] }] })],
    [
      "a number of width 2",
      (b) => b.bytes({ count: 1, fields: [{ key: "a", kind: "number", values: b.section([1], 2) }] }),
    ],
    [
      "a flag of width 4",
      (b) => b.bytes({ count: 1, fields: [{ key: "a", kind: "boolean", values: b.section([1], 4) }] }),
    ],
    [
      "a flag that is neither 0 nor 1",
      (b) => b.bytes({ count: 1, fields: [{ key: "a", kind: "boolean", values: b.section([2], 1) }] }),
    ],
    [
      "a string index beyond the strings",
      (b) => {
        const strings = b.strings(["x"]);
        return b.bytes({ count: 1, fields: [{ key: "a", kind: "string", ...strings, values: b.section([2], 1) }] });
      },
    ],
    [
      "string lengths that are not the text's",
      (b) => {
        const strings = b.strings(["xy"]);
        return b.bytes({ count: 1, fields: [{ key: "a", kind: "string", ...strings, lengths: b.section([3], 2) }] });
      },
    ],
    [
      "text that is no UTF-8",
      (b) =>
        b.bytes({
          count: 1,
          fields: [
            {
              key: "a",
              kind: "string",
              values: b.section([1], 1),
              text: b.raw([0xff, 0xfe]),
              lengths: b.section([2], 2),
            },
          ],
        }),
    ],
    [
      "list lengths beyond the elements",
      (b) =>
        b.bytes({
          count: 1,
          fields: [{ key: "l", kind: "list", lengths: b.section([2], 1), count: 1, fields: [field(b)] }],
        }),
    ],
    [
      "elements no list holds",
      (b) =>
        b.bytes({
          count: 1,
          fields: [{ key: "l", kind: "list", lengths: b.section([0], 1), count: 1, fields: [field(b)] }],
        }),
    ],
    [
      "a list within a list",
      (b) =>
        b.bytes({
          count: 1,
          fields: [
            {
              key: "l",
              kind: "list",
              lengths: b.section([1], 1),
              count: 1,
              fields: [{ key: "m", kind: "list", lengths: b.section([0], 1), count: 0, fields: [] }],
            },
          ],
        }),
    ],
  ];

  it.each(refusals)("refuses %s", (_what, bytes) => {
    expect(() => readCacheList(bytes(new ListBytes()))).toThrow(INVALID_COLUMNS);
  });
});
