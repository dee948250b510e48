// GC codes in a pasted text: the pieces between runs of characters other than ASCII letters and digits
// that read "GC" and 1 to 8 letters or digits, upper-cased, once each, in the order of first occurrence.
const CODE = /^GC[A-Z0-9]{1,8}$/;

export function extractGcCodes(text: string): string[] {
  const seen = new Set<string>();
  const out: string[] = [];
  for (const piece of text.split(/[^A-Za-z0-9]+/)) {
    const code = piece.toUpperCase();
    if (!CODE.test(code) || seen.has(code)) continue;
    seen.add(code);
    out.push(code);
  }
  return out;
}

export const CHIP_LIMIT = 120;

// The codes split into new ones and those the database holds already (`existing` holds upper-cased codes).
export function splitCodes(codes: readonly string[], existing: ReadonlySet<string>) {
  const fresh: string[] = [];
  let known = 0;
  for (const c of codes) {
    if (existing.has(c)) known += 1;
    else fresh.push(c);
  }
  return { fresh, known };
}
