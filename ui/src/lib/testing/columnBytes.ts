// Writes parts in the column form for the tests of its reader: sections appended at multiples of 8, the
// header given as it is meant (or broken on purpose).
import type { ColumnHeader, Section } from "../bridgeColumns";

type Width = 1 | 2 | 4 | 8;

export class ColumnBytes {
  private data: number[] = [];

  private align(): number {
    while (this.data.length % 8) this.data.push(0);
    return this.data.length;
  }

  private push(bytes: Uint8Array): number {
    const offset = this.align();
    bytes.forEach((b) => this.data.push(b));
    return offset;
  }

  section(values: number[], width: Width = 8, signed = false): Section {
    const Type =
      width === 8
        ? Float64Array
        : signed
          ? { 1: Int8Array, 2: Int16Array, 4: Int32Array }[width]
          : { 1: Uint8Array, 2: Uint16Array, 4: Uint32Array }[width];
    const offset = this.push(new Uint8Array(new Type(values).buffer));
    return width === 8 ? [offset, values.length] : [offset, values.length, width];
  }

  // The strings one after another, and their lengths in UTF-16 units.
  strings(strings: string[]): { text: [number, number]; lengths: Section } {
    const bytes = new TextEncoder().encode(strings.join(""));
    const text: [number, number] = [this.push(bytes), bytes.length];
    return {
      text,
      lengths: this.section(
        strings.map((s) => s.length),
        2,
      ),
    };
  }

  raw(bytes: number[]): [number, number] {
    return [this.push(Uint8Array.from(bytes)), bytes.length];
  }

  bytes(header: ColumnHeader | string, magic = "TRVC"): ArrayBuffer {
    const head = new TextEncoder().encode(typeof header === "string" ? header : JSON.stringify(header));
    const size = new Uint8Array(new Uint32Array([head.length]).buffer);
    const start = [...new TextEncoder().encode(magic), ...size, ...head];
    while (start.length % 8) start.push(0);
    return Uint8Array.from([...start, ...this.data]).buffer;
  }
}
