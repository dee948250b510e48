// Pure rules of the shell: the tour planner's starting stops and the filter changes a macro run asks for.

// The stops the tour planner opens with.
export function tourCodesFor(
  given: string[] | undefined,
  tourCodes: string[],
  checkedCodes: string[],
  filteredCodes: string[],
): string[] {
  if (given && given.length === 1) {
    const code = given[0] as string;
    return tourCodes.includes(code) ? tourCodes : [...tourCodes, code];
  }
  if (given && given.length > 1) return [...given];
  if (tourCodes.length > 0) return tourCodes;
  if (checkedCodes.length > 0) return [...checkedCodes];
  return filteredCodes.slice(0, 50);
}

export interface MacroFilterAction {
  presetId?: string | null;
  customFilter?: unknown;
  searchText?: string | null;
  clearFilter?: boolean;
  filterGcCodes?: unknown;
  selectionCodes?: unknown;
}

export interface FilterModel<F> {
  defaultFilter: () => F;
  normalize: (raw: unknown) => F;
  withGcCodes: (filter: F, codes: string[]) => F;
}

export type MacroFilterChange<F> =
  { kind: "clear" } | { kind: "preset"; presetId: string } | { kind: "filter"; filter: F } | { kind: "none" };

export interface MacroFilterOutcome<F> {
  change: MacroFilterChange<F>;
  searchText: string | null;
  selection: string[] | null;
}

export function cleanCodes(list: unknown[]): string[] {
  return list
    .filter((c): c is string => typeof c === "string")
    .map((c) => c.trim().toUpperCase())
    .filter((c) => c !== "");
}

export function macroFilterOutcome<F>(action: MacroFilterAction, model: FilterModel<F>): MacroFilterOutcome<F> {
  let change: MacroFilterChange<F> = { kind: "none" };
  const codes = Array.isArray(action.filterGcCodes) ? cleanCodes(action.filterGcCodes) : null;
  if (action.clearFilter === true) {
    change = { kind: "clear" };
  } else if (typeof action.presetId === "string" && action.presetId !== "") {
    change = { kind: "preset", presetId: action.presetId };
  } else if (action.customFilter !== null && action.customFilter !== undefined) {
    const filter = model.normalize(action.customFilter);
    change = { kind: "filter", filter: codes ? model.withGcCodes(filter, codes) : filter };
  } else if (codes) {
    change = { kind: "filter", filter: model.withGcCodes(model.defaultFilter(), codes) };
  }
  const searchText = typeof action.searchText === "string" ? action.searchText : null;
  const selection = Array.isArray(action.selectionCodes)
    ? action.selectionCodes.filter((c): c is string => typeof c === "string")
    : null;
  return { change, searchText: change.kind === "clear" ? (searchText ?? "") : searchText, selection };
}

// The page's menus, dialogs and overlays that cover the in-app browser's native view; dialogs of later
// features add their flag here.
export interface OverlayFlags {
  [name: string]: boolean;
}

export function isOverlayOpen(flags: OverlayFlags): boolean {
  return Object.values(flags).some(Boolean);
}
