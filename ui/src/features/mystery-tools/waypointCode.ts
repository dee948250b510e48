// The code of a projected waypoint: "P" + two digits + the cache code without "GC", never one in use.
export function projectedWaypointCode(
  gcCode: string,
  nowMs: number,
  usedCodes: readonly string[],
): { prefix: string; code: string } | null {
  const tail = gcCode.replace(/^gc/i, "").toUpperCase();
  const used = new Set(usedCodes.map((c) => c.toUpperCase()));
  const first = Math.abs(Math.trunc(nowMs)) % 100;
  for (let k = 0; k < 100; k++) {
    const digits = String((first + k) % 100).padStart(2, "0");
    const code = `P${digits}${tail}`;
    if (!used.has(code)) return { prefix: `P${digits}`, code };
  }
  return null;
}

// A decimal number typed with a comma or a point (the first comma becomes a point).
export function readDecimal(text: string): number {
  const t = text.trim().replace(",", ".");
  if (t === "" || !/^[-+]?(\d+\.?\d*|\.\d+)(e[-+]?\d+)?$/i.test(t)) return Number.NaN;
  return Number(t);
}
