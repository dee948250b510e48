// Reading a part of the cache list in the column form the back end writes straight from its records
// (src/db/cache_list_columns.h): the same values and key order JSON.parse gives of the list's JSON form.
//
// Layout (native byte order: both ends run on one machine): "TRVL", a uint32 header length, the header as
// JSON text, zero bytes up to a multiple of 8, then the data area. Sections are [offset, count, width],
// their offsets counted from the data area's start.

import { builderFor } from "./cacheListShapes";

export type Section = [offset: number, count: number, width: number];

export type FieldKind =
  | "number" // values: int32 (width 4) or float64 (width 8, null as NaN)
  | "boolean" // values: uint8 0/1
  | "string" // values: unsigned, 0 null, i the (i-1)-th of the strings in `text`/`lengths`
  | "list"; // lengths: each record's list length; the elements a table of `count` records of `fields`

export interface Field {
  key: string;
  kind: FieldKind;
  values?: Section;
  text?: [offset: number, bytes: number]; // the strings' UTF-8, one after another
  lengths?: Section; // a string column's lengths in UTF-16 units, or a list's lengths
  count?: number;
  fields?: Field[];
}

export interface ListHeader {
  count: number;
  fields: Field[];
}

export const COLUMNS_CONTENT_TYPE = "application/vnd.trevanto.columns";
export const INVALID_COLUMNS = "invalid column form";

const MAGIC = [0x54, 0x52, 0x56, 0x4c]; // "TRVL"

class InvalidColumns extends Error {
  constructor() {
    super(INVALID_COLUMNS);
  }
}

function check(condition: boolean): asserts condition {
  if (!condition) throw new InvalidColumns();
}

const isCount = (n: unknown): n is number => typeof n === "number" && Number.isInteger(n) && n >= 0;

// (a string's leading U+FEFF is kept)
const utf8 = new TextDecoder("utf-8", { ignoreBOM: true, fatal: true });

type Record = { [key: string]: unknown };

// Reads a part; throws an Error "invalid column form" on bytes that are no part of the form.
export function readCacheList(buffer: ArrayBuffer): Record[] {
  try {
    return new Reader(buffer).read();
  } catch (error) {
    if (error instanceof InvalidColumns) throw error;
    // A misaligned section, bytes that are no UTF-8 or no JSON header.
    throw new InvalidColumns();
  }
}

class Reader {
  private readonly bytes: Uint8Array;
  private readonly header: ListHeader;
  private readonly base: number;

  constructor(private readonly buffer: ArrayBuffer) {
    this.bytes = new Uint8Array(buffer);
    check(this.bytes.length >= 8 && MAGIC.every((byte, i) => this.bytes[i] === byte));
    const size = new Uint32Array(buffer, 4, 1)[0];
    check(8 + size <= this.bytes.length);
    const header = JSON.parse(utf8.decode(this.bytes.subarray(8, 8 + size))) as ListHeader;
    check(typeof header === "object" && header !== null && isCount(header.count));
    this.header = header;
    this.base = Math.ceil((8 + size) / 8) * 8;
  }

  read(): Record[] {
    return this.table(this.header.fields, this.header.count, false);
  }

  // `count` records of the fields, their keys in the fields' order.
  private table(fields: unknown, count: number, nested: boolean): Record[] {
    check(Array.isArray(fields));
    const keys: string[] = [];
    const columns: ArrayLike<unknown>[] = [];
    for (const field of fields as Field[]) {
      check(typeof field === "object" && field !== null && typeof field.key === "string");
      // (an own "__proto__" would set the prototype here, where JSON.parse makes a property)
      check(field.key !== "__proto__" && !(nested && field.kind === "list"));
      keys.push(field.key);
      columns.push(this.column(field, count));
    }
    const build = builderFor(keys);
    if (build) return build(columns, count);
    const out = new Array<Record>(count);
    for (let i = 0; i < count; ++i) {
      const record: Record = {};
      for (let k = 0; k < keys.length; ++k) record[keys[k]] = columns[k][i];
      out[i] = record;
    }
    return out;
  }

  private column(field: Field, count: number): ArrayLike<unknown> {
    switch (field.kind) {
      case "number": {
        const values = this.view(field.values, count, [4, 8]);
        if (values instanceof Int32Array) return values;
        const out = new Array<number | null>(count);
        for (let i = 0; i < count; ++i) {
          const value = values[i];
          out[i] = value !== value ? null : value;
        }
        return out;
      }
      case "boolean": {
        const values = this.view(field.values, count, [1]);
        const out = new Array<boolean>(count);
        for (let i = 0; i < count; ++i) {
          check(values[i] <= 1);
          out[i] = values[i] === 1;
        }
        return out;
      }
      case "string": {
        const strings = this.strings(field);
        const values = this.view(field.values, count, [1, 2, 4]);
        const out = new Array<string | null>(count);
        for (let i = 0; i < count; ++i) {
          const k = values[i];
          check(k <= strings.length);
          out[i] = k === 0 ? null : strings[k - 1];
        }
        return out;
      }
      case "list": {
        check(isCount(field.count));
        const lengths = this.view(field.lengths, count, [1, 2, 4]);
        const elements = this.table(field.fields, field.count, true);
        const out = new Array<Record[]>(count);
        let at = 0;
        for (let i = 0; i < count; ++i) {
          out[i] = elements.slice(at, at + lengths[i]);
          at += lengths[i];
        }
        check(at === elements.length);
        return out;
      }
      default:
        return check(false) as never;
    }
  }

  // The section's `count` numbers: unsigned of width 1, 2 or 4, int32 or float64 for a number column.
  private view(section: unknown, count: number, widths: number[]): ArrayLike<number> {
    check(Array.isArray(section) && isCount(section[0]) && isCount(count) && section[1] === count);
    const width = section[2] as number;
    check(widths.includes(width));
    const start = this.base + section[0];
    check(start + count * width <= this.bytes.length);
    if (widths.includes(8))
      return width === 8 ? new Float64Array(this.buffer, start, count) : new Int32Array(this.buffer, start, count);
    if (width === 1) return new Uint8Array(this.buffer, start, count);
    return width === 2 ? new Uint16Array(this.buffer, start, count) : new Uint32Array(this.buffer, start, count);
  }

  // A column's strings: its UTF-8 decoded at once, cut by their lengths in UTF-16 units.
  private strings(field: Field): string[] {
    const text = field.text;
    check(Array.isArray(text) && isCount(text[0]) && isCount(text[1]) && Array.isArray(field.lengths));
    const start = this.base + text[0];
    check(start + text[1] <= this.bytes.length);
    const decoded = utf8.decode(this.bytes.subarray(start, start + text[1]));
    const lengths = this.view(field.lengths, field.lengths[1] as number, [1, 2, 4]);
    const out = new Array<string>(lengths.length);
    let at = 0;
    for (let i = 0; i < lengths.length; ++i) {
      const end = at + lengths[i];
      out[i] = decoded.substring(at, end);
      at = end;
    }
    check(at === decoded.length);
    return out;
  }
}
