import { describe, expect, it } from "vitest";

import { type ColumnHeader, INVALID_COLUMNS, readColumns, Tag } from "./bridgeColumns";
import { ColumnBytes } from "./testing/columnBytes";

type Part = (b: ColumnBytes) => ColumnHeader;

// Each part and the JSON text it stands for: the reader must give what JSON.parse gives of it.
const reads: [string, Part, string][] = [
  [
    "records of one key list",
    (b) => {
      const names = b.strings(["Mühle 🌲", "", "GC1"]);
      return {
        count: 3,
        keyLists: [["id", "name", "lat", "found", "note"]],
        columns: [
          { count: 3, kind: "object", objects: [[0, [1, 2, 3, 4, 5]]] },
          { count: 3, kind: "integer", values: b.section([1, -200, 70000], 4, true) },
          { count: 3, kind: "stringsInOrder", ...names },
          { count: 3, kind: "number", values: b.section([47.125, NaN, -0.5e-3]) },
          { count: 3, kind: "boolean", values: b.section([1, 0, 1], 1) },
          { count: 3, kind: "null" },
        ],
      };
    },
    `[{"id":1,"name":"Mühle 🌲","lat":47.125,"found":true,"note":null},
      {"id":-200,"name":"","lat":null,"found":false,"note":null},
      {"id":70000,"name":"GC1","lat":-0.0005,"found":true,"note":null}]`,
  ],
  [
    "key lists sharing their first key, a __proto__ key",
    (b) => ({
      count: 3,
      keyLists: [["x", "y"], ["x"], ["__proto__", "a"]],
      columns: [
        {
          count: 3,
          kind: "object",
          values: b.section([0, 1, 2], 1),
          objects: [
            [0, [1, 2]],
            [1, [1]],
            [2, [3, 4]],
          ],
        },
        { count: 2, kind: "integer", values: b.section([1, 3], 1, true) },
        { count: 1, kind: "integer", values: b.section([2], 1, true) },
        { count: 1, kind: "object", objects: [[1, [5]]] },
        { count: 1, kind: "string", values: b.section([1], 1), ...b.strings(["x"]) },
        { count: 1, kind: "integer", values: b.section([7], 1, true) },
      ],
    }),
    `[{"x":1,"y":2},{"x":3},{"__proto__":{"x":7},"a":"x"}]`,
  ],
  [
    "repeated strings by index, nulls among them",
    (b) => ({
      count: 5,
      keyLists: [],
      columns: [
        { count: 5, kind: "string", values: b.section([1, 2, 0, 1, 2], 1), ...b.strings(["a\u0000", "\ufeffBOM"]) },
      ],
    }),
    `["a\\u0000","\\ufeffBOM",null,"a\\u0000","\\ufeffBOM"]`,
  ],
  [
    "strings in order with nulls",
    (b) => ({
      count: 4,
      keyLists: [],
      columns: [{ count: 4, kind: "stringsInOrder", values: b.section([1, 0, 1, 0], 1), ...b.strings(["🐻ä", "€"]) }],
    }),
    `["🐻ä",null,"€",null]`,
  ],
  [
    "arrays of arrays, empty ones",
    (b) => ({
      count: 3,
      keyLists: [],
      columns: [
        { count: 3, kind: "array", values: b.section([2, 0, 1], 1), elements: 1 },
        { count: 3, kind: "array", values: b.section([1, 0, 2], 1), elements: 2 },
        { count: 3, kind: "integer", values: b.section([1, 2, 3], 1, true) },
      ],
    }),
    `[[[1],[]],[],[[2,3]]]`,
  ],
  [
    "values of every kind in one column",
    (b) => ({
      count: 8,
      keyLists: [["k"]],
      columns: [
        {
          count: 8,
          kind: "mixed",
          values: b.section(
            [Tag.number, Tag.string, Tag.object, Tag.null, Tag.array, Tag.true, Tag.false, Tag.string],
            1,
          ),
          numbers: b.section([1.5]),
          payloads: b.section([0, 0, 1, 0], 4),
          ...b.strings(["two"]),
          elements: 1,
          objects: [[0, [2]]],
        },
        { count: 1, kind: "number", values: b.section([4]) },
        { count: 1, kind: "integer", values: b.section([3], 1, true) },
      ],
    }),
    `[1.5,"two",{"k":3},null,[4],true,false,"two"]`,
  ],
  ["no element", () => ({ count: 0, keyLists: [], columns: [{ count: 0, kind: "null" }] }), `[]`],
];

describe("readColumns", () => {
  it.each(reads)("reads %s as JSON.parse does", (_what, part, json) => {
    const b = new ColumnBytes();
    const out = readColumns(b.bytes(part(b)));
    const parsed = JSON.parse(json) as unknown;
    expect(out).toEqual(parsed);
    // Key order and own "__proto__" keys as JSON.parse has them.
    expect(JSON.stringify(out)).toBe(JSON.stringify(parsed));
  });

  it("keeps -0 and gives __proto__ as an own key, never the prototype", () => {
    const b = new ColumnBytes();
    const header: ColumnHeader = {
      count: 1,
      keyLists: [["__proto__", "z"]],
      columns: [
        { count: 1, kind: "object", objects: [[0, [1, 2]]] },
        { count: 1, kind: "null" },
        { count: 1, kind: "number", values: b.section([-0]) },
      ],
    };
    const [o] = readColumns(b.bytes(header)) as Record<string, unknown>[];
    expect(Object.getPrototypeOf(o)).toBe(Object.prototype);
    expect(Object.keys(o)).toEqual(["__proto__", "z"]);
    expect(Object.is(o.z, -0)).toBe(true);
  });

  // Bytes that are no column form, or a header that does not match its data: refused, never half-read.
  const refusals: [string, (b: ColumnBytes) => ArrayBuffer][] = [
    ["too short", () => new Uint8Array([84, 82, 86]).buffer],
    ["another magic", (b) => b.bytes({ count: 0, keyLists: [], columns: [{ count: 0, kind: "null" }] }, "TRVX")],
    [
      "header beyond the end",
      () => {
        const bytes = new Uint8Array(16);
        bytes.set([84, 82, 86, 67]);
        new DataView(bytes.buffer).setUint32(4, 100, true);
        return bytes.buffer;
      },
    ],
    ["header no JSON", (b) => b.bytes("{count: 1")],
    ["header no object", (b) => b.bytes("[1]")],
    ["count differs", (b) => b.bytes({ count: 2, keyLists: [], columns: [{ count: 1, kind: "null" }] })],
    ["no column 0", (b) => b.bytes({ count: 0, keyLists: [], columns: [] })],
    ["unknown kind", (b) => b.bytes(JSON.stringify({ count: 1, keyLists: [], columns: [{ count: 1, kind: "date" }] }))],
    [
      "values beyond the data",
      (b) => b.bytes({ count: 3, keyLists: [], columns: [{ count: 3, kind: "integer", values: [0, 3, 4] }] }),
    ],
    [
      "a width of 3",
      (b) =>
        b.bytes({
          count: 1,
          keyLists: [],
          columns: [{ count: 1, kind: "integer", values: [b.raw([1, 0, 0])[0], 1, 3] }],
        }),
    ],
    [
      "fewer values than the column's count",
      (b) => b.bytes({ count: 2, keyLists: [], columns: [{ count: 2, kind: "boolean", values: b.section([1], 1) }] }),
    ],
    [
      "a string index beyond the strings",
      (b) =>
        b.bytes({
          count: 1,
          keyLists: [],
          columns: [{ count: 1, kind: "string", values: b.section([2], 1), ...b.strings(["a"]) }],
        }),
    ],
    [
      "string lengths that do not add up to the text",
      (b) => {
        const s = b.strings(["abc"]);
        return b.bytes({
          count: 1,
          keyLists: [],
          columns: [{ count: 1, kind: "stringsInOrder", text: s.text, lengths: b.section([2], 2) }],
        });
      },
    ],
    [
      "text that is no UTF-8",
      (b) =>
        b.bytes({
          count: 1,
          keyLists: [],
          columns: [{ count: 1, kind: "stringsInOrder", text: b.raw([0xff, 0xfe]), lengths: b.section([2], 2) }],
        }),
    ],
    [
      "a column read twice (a cycle)",
      (b) =>
        b.bytes({
          count: 1,
          keyLists: [],
          columns: [{ count: 1, kind: "array", values: b.section([1], 1), elements: 0 }],
        }),
    ],
    [
      "a key list and its columns of different lengths",
      (b) =>
        b.bytes({
          count: 1,
          keyLists: [["a", "b"]],
          columns: [
            { count: 1, kind: "object", objects: [[0, [1]]] },
            { count: 1, kind: "null" },
          ],
        }),
    ],
    [
      "an unknown key list",
      (b) =>
        b.bytes({
          count: 1,
          keyLists: [],
          columns: [
            { count: 1, kind: "object", objects: [[3, [1]]] },
            { count: 1, kind: "null" },
          ],
        }),
    ],
    [
      "more values in a key's column than objects",
      (b) =>
        b.bytes({
          count: 1,
          keyLists: [["a"]],
          columns: [
            { count: 1, kind: "object", values: b.section([0], 1), objects: [[0, [1]]] },
            { count: 2, kind: "null" },
          ],
        }),
    ],
    [
      "array lengths beyond the elements",
      (b) =>
        b.bytes({
          count: 1,
          keyLists: [],
          columns: [
            { count: 1, kind: "array", values: b.section([3], 1), elements: 1 },
            { count: 1, kind: "null" },
          ],
        }),
    ],
    [
      "an unknown tag",
      (b) =>
        b.bytes({
          count: 1,
          keyLists: [],
          columns: [
            { count: 1, kind: "mixed", values: b.section([9], 1), numbers: b.section([]), payloads: b.section([], 4) },
          ],
        }),
    ],
    [
      "a tag without its number",
      (b) =>
        b.bytes({
          count: 1,
          keyLists: [],
          columns: [
            {
              count: 1,
              kind: "mixed",
              values: b.section([Tag.number], 1),
              numbers: b.section([]),
              payloads: b.section([], 4),
            },
          ],
        }),
    ],
  ];

  it.each(refusals)("refuses %s", (_what, bytes) => {
    expect(() => readColumns(bytes(new ColumnBytes()))).toThrow(INVALID_COLUMNS);
  });
});
