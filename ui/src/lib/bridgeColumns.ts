// Reading a part of a large array answer in the column form the back end writes (src/app/column_json.h):
// the same values JSON.parse gives of the part's JSON text (key order, duplicate keys, "__proto__" keys,
// -0 and every number's value), built column by column.
//
// Layout (native byte order: both ends run on one machine): "TRVC", a uint32 header length, the header as
// JSON text, zero bytes up to a multiple of 8, then the data area. Sections are [offset, count, width] (width 1, 2 or 4 bytes, else
// 8: float64), their offsets counted from the data area's start.

export type Section = [offset: number, count: number, width?: number];

export type ColumnKind =
  | "null" // every value null
  | "boolean" // values: uint8 0/1
  | "integer" // values: signed integers (never -0)
  | "number" // values: float64, null as NaN
  | "string" // values: unsigned, 0 null, i the (i-1)-th string
  | "stringsInOrder" // the strings in the order of the values; values (when there are nulls) uint8 0 null, 1 the next
  | "array" // values: unsigned lengths of arrays whose elements are the column `elements`
  | "object" // values: unsigned index into `objects` (absent with one key list)
  | "mixed"; // values: uint8 tags (see Tag), numbers from `numbers`, the rest by `payloads`

export interface Column {
  count: number;
  kind: ColumnKind;
  values?: Section;
  numbers?: Section;
  payloads?: Section;
  text?: [offset: number, bytes: number]; // the strings' UTF-8, one after another
  lengths?: Section; // the strings' lengths in UTF-16 units
  objects?: [keyList: number, keyColumns: number[]][]; // the key lists of its objects, each key's column
  elements?: number; // the column of its arrays' elements
}

export interface ColumnHeader {
  count: number;
  keyLists: string[][];
  columns: Column[];
}

// The tags of a "mixed" column.
export const Tag = { null: 0, false: 1, true: 2, number: 3, string: 4, array: 5, object: 6 } as const;

export const COLUMNS_CONTENT_TYPE = "application/vnd.trevanto.columns";
export const INVALID_COLUMNS = "invalid column form";

const MAGIC = "TRVC";

class InvalidColumns extends Error {
  constructor() {
    super(INVALID_COLUMNS);
  }
}

function invalid(): never {
  throw new InvalidColumns();
}

function check(condition: boolean): asserts condition {
  if (!condition) invalid();
}

const isCount = (n: unknown): n is number => typeof n === "number" && Number.isInteger(n) && n >= 0;

// (a string's leading U+FEFF is kept)
const utf8 = new TextDecoder("utf-8", { ignoreBOM: true, fatal: true });

type Numbers = ArrayLike<number>;

// Reads a part; throws an Error "invalid column form" on bytes that are no column form.
export function readColumns(buffer: ArrayBuffer): unknown[] {
  try {
    return new ColumnReader(buffer).read();
  } catch (error) {
    if (error instanceof InvalidColumns) throw error;
    // A section beyond the buffer, a misaligned one, bytes that are no UTF-8 or no JSON header.
    throw new InvalidColumns();
  }
}

class ColumnReader {
  private readonly bytes: Uint8Array;
  private readonly header: ColumnHeader;
  private readonly base: number;
  // The columns read (key lists that share their first keys share those keys' columns), and those being
  // read: a column met again while it is read is a cycle.
  private readonly done = new Map<number, unknown[]>();
  private readonly reading = new Set<number>();

  constructor(private readonly buffer: ArrayBuffer) {
    this.bytes = new Uint8Array(buffer);
    check(this.bytes.length >= 8 && utf8.decode(this.bytes.subarray(0, 4)) === MAGIC);
    const size = new Uint32Array(buffer, 4, 1)[0];
    check(8 + size <= this.bytes.length);
    const header = JSON.parse(utf8.decode(this.bytes.subarray(8, 8 + size))) as ColumnHeader;
    check(
      typeof header === "object" &&
        header !== null &&
        isCount(header.count) &&
        Array.isArray(header.keyLists) &&
        Array.isArray(header.columns),
    );
    this.header = header;
    this.base = Math.ceil((8 + size) / 8) * 8;
  }

  read(): unknown[] {
    const out = this.column(0);
    check(out.length === this.header.count);
    return out;
  }

  private view(section: Section | undefined, signed = false): Numbers {
    check(Array.isArray(section) && isCount(section[0]) && isCount(section[1]));
    const [offset, count, width = 8] = section;
    const start = this.base + offset;
    check(start + count * width <= this.bytes.length);
    switch (width) {
      case 1:
        return signed ? new Int8Array(this.buffer, start, count) : new Uint8Array(this.buffer, start, count);
      case 2:
        return signed ? new Int16Array(this.buffer, start, count) : new Uint16Array(this.buffer, start, count);
      case 4:
        return signed ? new Int32Array(this.buffer, start, count) : new Uint32Array(this.buffer, start, count);
      case 8:
        check(!signed);
        return new Float64Array(this.buffer, start, count);
    }
    return invalid();
  }

  // A column's strings: its UTF-8 decoded at once, cut by their lengths in UTF-16 units.
  private strings(column: Column): string[] {
    check(Array.isArray(column.text) && isCount(column.text[0]) && isCount(column.text[1]));
    const start = this.base + column.text[0];
    check(start + column.text[1] <= this.bytes.length);
    const text = utf8.decode(this.bytes.subarray(start, start + column.text[1]));
    const lengths = this.view(column.lengths);
    const out = new Array<string>(lengths.length);
    let at = 0;
    for (let i = 0; i < lengths.length; ++i) {
      const end = at + lengths[i];
      out[i] = text.substring(at, end);
      at = end;
    }
    check(at === text.length);
    return out;
  }

  // `count` objects of the column, the j-th of key list objects[lists[j]] (of objects[0] without `lists`).
  private objects(column: Column, count: number, lists: Numbers | null): Record<string, unknown>[] {
    check(Array.isArray(column.objects));
    const built = column.objects.map(([list, keyColumns]) => {
      const keys = this.header.keyLists[list];
      check(Array.isArray(keys) && Array.isArray(keyColumns) && keys.length === keyColumns.length);
      return { keys, keyColumns, values: keyColumns.map((c) => this.column(c)), plain: !keys.includes("__proto__") };
    });
    const out = new Array<Record<string, unknown>>(count);
    if (!lists && built.length === 1 && built[0].plain) {
      // One key list: every object takes its values key by key, each store the same for all objects.
      const { keys, values } = built[0];
      const template: Record<string, unknown> = {};
      for (let i = 0; i < keys.length; ++i) {
        check(values[i].length === count);
        template[keys[i]] = null;
      }
      for (let j = 0; j < count; ++j) out[j] = { ...template };
      for (let i = 0; i < keys.length; ++i) {
        const key = keys[i];
        const value = values[i];
        for (let j = 0; j < count; ++j) out[j][key] = value[j];
      }
      return out;
    }
    // Key lists sharing their first keys share those keys' columns: each column is read on in turn.
    const taken = new Map<number, number>();
    for (let j = 0; j < count; ++j) {
      const list = built[lists ? lists[j] : 0];
      check(list !== undefined);
      const o: Record<string, unknown> = {};
      for (let i = 0; i < list.keys.length; ++i) {
        const keyColumn = list.keyColumns[i];
        const at = taken.get(keyColumn) ?? 0;
        taken.set(keyColumn, at + 1);
        check(at < list.values[i].length);
        const key = list.keys[i];
        const value = list.values[i][at];
        // "__proto__" is an own key in JSON.parse's result, never the prototype.
        if (list.plain) o[key] = value;
        else Object.defineProperty(o, key, { value, writable: true, enumerable: true, configurable: true });
      }
      out[j] = o;
    }
    for (const list of built) list.keyColumns.forEach((c, i) => check((taken.get(c) ?? 0) === list.values[i].length));
    return out;
  }

  // The arrays of the column, of the given lengths, cut from its elements' values.
  private arrays(column: Column, lengths: Numbers): unknown[][] {
    check(isCount(column.elements));
    const elements = this.column(column.elements);
    const out = new Array<unknown[]>(lengths.length);
    let at = 0;
    for (let i = 0; i < lengths.length; ++i) {
      out[i] = elements.slice(at, at + lengths[i]);
      at += lengths[i];
    }
    check(at === elements.length);
    return out;
  }

  // The column's values, in order; each column is read once.
  private column(index: number): unknown[] {
    const known = this.done.get(index);
    if (known) return known;
    check(isCount(index) && !this.reading.has(index));
    this.reading.add(index);
    const out = this.values(index);
    this.reading.delete(index);
    this.done.set(index, out);
    return out;
  }

  private values(index: number): unknown[] {
    const column = this.header.columns[index];
    check(typeof column === "object" && column !== null);
    const count = column.count;
    check(isCount(count));
    const values = column.values ? this.view(column.values, column.kind === "integer") : null;
    check(!values || values.length === count);
    const needValues = (): Numbers => values ?? invalid();
    const out = new Array<unknown>(count);
    switch (column.kind) {
      case "null":
        return out.fill(null);
      case "boolean": {
        const d = needValues();
        for (let i = 0; i < count; ++i) out[i] = d[i] === 1;
        return out;
      }
      case "integer": {
        const d = needValues();
        for (let i = 0; i < count; ++i) out[i] = d[i];
        return out;
      }
      case "number": {
        const d = needValues();
        for (let i = 0; i < count; ++i) {
          const v = d[i];
          out[i] = v === v ? v : null;
        }
        return out;
      }
      case "string": {
        const d = needValues();
        const s = this.strings(column);
        for (let i = 0; i < count; ++i) {
          const k = d[i];
          check(k <= s.length);
          out[i] = k === 0 ? null : s[k - 1];
        }
        return out;
      }
      case "stringsInOrder": {
        const s = this.strings(column);
        if (!values) {
          check(s.length === count);
          return s;
        }
        let n = 0;
        for (let i = 0; i < count; ++i) out[i] = values[i] === 0 ? null : s[n++];
        check(n === s.length);
        return out;
      }
      case "array":
        return this.arrays(column, needValues());
      case "object":
        return this.objects(column, count, values);
      case "mixed":
        return this.mixed(column, needValues(), out);
    }
    return invalid();
  }

  // Tagged values: numbers from `numbers`; strings, arrays and objects by their payloads.
  private mixed(column: Column, tags: Numbers, out: unknown[]): unknown[] {
    const numbers = this.view(column.numbers);
    const payloads = this.view(column.payloads);
    const strings = column.text ? this.strings(column) : [];
    const lengths: number[] = [];
    const lists: number[] = [];
    let np = 0;
    for (let i = 0; i < tags.length; ++i) {
      const tag = tags[i];
      check(tag <= Tag.object && (tag < Tag.string || np < payloads.length));
      if (tag === Tag.array) lengths.push(payloads[np]);
      else if (tag === Tag.object) lists.push(payloads[np]);
      if (tag >= Tag.string) ++np;
    }
    const arrays = column.elements !== undefined ? this.arrays(column, lengths) : [];
    const objects = column.objects ? this.objects(column, lists.length, lists) : [];
    let nn = 0;
    let na = 0;
    let no = 0;
    np = 0;
    for (let i = 0; i < tags.length; ++i) {
      switch (tags[i]) {
        case Tag.null:
          out[i] = null;
          break;
        case Tag.false:
          out[i] = false;
          break;
        case Tag.true:
          out[i] = true;
          break;
        case Tag.number:
          check(nn < numbers.length);
          out[i] = numbers[nn++];
          break;
        case Tag.string: {
          const k = payloads[np++];
          check(k < strings.length);
          out[i] = strings[k];
          break;
        }
        case Tag.array:
          check(na < arrays.length);
          out[i] = arrays[na++];
          ++np;
          break;
        case Tag.object:
          check(no < objects.length);
          out[i] = objects[no++];
          ++np;
          break;
      }
    }
    check(nn === numbers.length && np === payloads.length && na === arrays.length && no === objects.length);
    return out;
  }
}
