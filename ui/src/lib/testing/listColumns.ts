// Writes parts of the cache list's column form for the tests of its reader: sections appended at
// multiples of 8, the header given as it is meant (or broken on purpose), or whole parts from records.
import type { Field, ListHeader, Section } from "../bridgeCacheList";

type Width = 1 | 2 | 4 | 8;

export class ListBytes {
  private data: number[] = [];

  private push(bytes: Uint8Array): number {
    while (this.data.length % 8) this.data.push(0);
    const offset = this.data.length;
    bytes.forEach((b) => this.data.push(b));
    return offset;
  }

  // Unsigned values of width 1, 2 or 4; `signed` width 4 is int32; width 8 float64.
  section(values: number[], width: Width, signed = false): Section {
    const Type =
      width === 8 ? Float64Array : signed ? Int32Array : { 1: Uint8Array, 2: Uint16Array, 4: Uint32Array }[width];
    return [this.push(new Uint8Array(new Type(values).buffer)), values.length, width];
  }

  // A string column: the distinct strings in order of their first use, the values indexes into them.
  strings(values: (string | null)[], width: 1 | 2 | 4 = 1): Pick<Field, "values" | "text" | "lengths"> {
    const distinct: string[] = [];
    const index = values.map((v) => {
      if (v === null) return 0;
      if (!distinct.includes(v)) distinct.push(v);
      return distinct.indexOf(v) + 1;
    });
    const bytes = new TextEncoder().encode(distinct.join(""));
    return {
      values: this.section(index, width),
      text: [this.push(bytes), bytes.length],
      lengths: this.section(
        distinct.map((s) => s.length),
        2,
      ),
    };
  }

  raw(bytes: number[]): [number, number] {
    return [this.push(Uint8Array.from(bytes)), bytes.length];
  }

  bytes(header: ListHeader | string, magic = "TRVL"): ArrayBuffer {
    const head = new TextEncoder().encode(typeof header === "string" ? header : JSON.stringify(header));
    const size = new Uint8Array(new Uint32Array([head.length]).buffer);
    const start = [...new TextEncoder().encode(magic), ...size, ...head];
    while (start.length % 8) start.push(0);
    return Uint8Array.from([...start, ...this.data]).buffer;
  }
}

type Value = number | boolean | string | null | Value[] | { [key: string]: Value };

// The fields of records of one key list, each column written in the kind its values need (as the back
// end writes them: numbers as int32 when they all are small integers, else float64 with null as NaN).
function fields(b: ListBytes, records: { [key: string]: Value }[], keys: string[]): Field[] {
  return keys.map((key): Field => {
    const values = records.map((r) => r[key]);
    if (values.some((v) => Array.isArray(v))) {
      const lists = values as { [key: string]: Value }[][];
      const elements = lists.flat();
      return {
        key,
        kind: "list",
        lengths: b.section(
          lists.map((l) => l.length),
          4,
        ),
        count: elements.length,
        fields: fields(b, elements, elements.length ? Object.keys(elements[0]) : []),
      };
    }
    if (values.some((v) => typeof v === "boolean")) {
      return { key, kind: "boolean", values: b.section(values.map(Number), 1) };
    }
    if (values.some((v) => typeof v === "string")) {
      return { key, kind: "string", ...b.strings(values as (string | null)[]) };
    }
    const numbers = values as (number | null)[];
    const small = numbers.every((n) => n !== null && n === (n | 0) && !Object.is(n, -0));
    return {
      key,
      kind: "number",
      values: small
        ? b.section(numbers as number[], 4, true)
        : b.section(
            numbers.map((n) => (n === null ? NaN : n)),
            8,
          ),
    };
  });
}

// A part holding `records` (all of the keys of the first one, in its order).
export function listPart(records: { [key: string]: Value }[]): ArrayBuffer {
  const b = new ListBytes();
  const keys = records.length ? Object.keys(records[0]) : [];
  return b.bytes({ count: records.length, fields: fields(b, records, keys) });
}
