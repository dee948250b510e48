// Checked-row operations of the table: toggling, range checks and the header checkbox.

export function toggleChecked(checked: readonly string[], code: string): string[] {
  return checked.includes(code) ? checked.filter((c) => c !== code) : [...checked, code];
}

// Checks every row between the anchor and the target; without both in the rows only the target.
export function rangeCheck(
  sortedCodes: readonly string[],
  checked: readonly string[],
  anchor: string | null,
  target: string,
): { checked: string[]; anchor: string } {
  const set = new Set(checked);
  const a = anchor === null ? -1 : sortedCodes.indexOf(anchor);
  const b = sortedCodes.indexOf(target);
  if (a < 0 || b < 0) {
    set.add(target);
    return { checked: [...set], anchor: target };
  }
  for (let i = Math.min(a, b); i <= Math.max(a, b); i++) set.add(sortedCodes[i]!);
  return { checked: [...set], anchor: anchor! };
}

export type HeaderCheckState = "none" | "some" | "all";

export function headerCheckState(sortedCodes: readonly string[], checked: ReadonlySet<string>): HeaderCheckState {
  if (sortedCodes.length === 0) return "none";
  let n = 0;
  for (const c of sortedCodes) if (checked.has(c)) n++;
  return n === 0 ? "none" : n === sortedCodes.length ? "all" : "some";
}

export function headerCheckClick(sortedCodes: readonly string[], checked: readonly string[]): string[] {
  const set = new Set(checked);
  if (headerCheckState(sortedCodes, set) === "all") {
    const rows = new Set(sortedCodes);
    return checked.filter((c) => !rows.has(c));
  }
  for (const c of sortedCodes) set.add(c);
  return [...set];
}

export const ROW_HEIGHT = 33;
export const OVERSCAN_BEFORE = 8;
export const OVERSCAN_AFTER = 30;

// Rows rendered for a viewport: the visible ones and the overscan.
export function windowRows(viewport: number): number {
  return Math.ceil(viewport / ROW_HEIGHT) + OVERSCAN_AFTER;
}

export function visibleRange(scrollTop: number, viewport: number, n: number): { first: number; end: number } {
  const first = Math.max(0, Math.floor(scrollTop / ROW_HEIGHT) - OVERSCAN_BEFORE);
  return { first, end: Math.min(n, first + windowRows(viewport)) };
}

export function scrollTopFor(index: number, n: number, viewport: number, headerHeight: number): number {
  const visible = Math.max(ROW_HEIGHT, viewport - headerHeight);
  return Math.min(
    Math.max(0, n * ROW_HEIGHT - visible),
    Math.max(0, Math.round(index * ROW_HEIGHT - visible / 2 + ROW_HEIGHT / 2)),
  );
}

export function isEditableTarget(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  const tag = target.tagName;
  return tag === "INPUT" || tag === "TEXTAREA" || tag === "SELECT" || target.isContentEditable;
}
