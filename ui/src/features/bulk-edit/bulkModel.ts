// The bulk edit dialog's scope, field groups and the request they make.
import type { BulkUpdateCachesRequest } from "../../lib/types";

export type BulkScope = "selected" | "filtered" | "all";

export interface ScopeLists {
  selected: readonly string[];
  filtered: readonly string[];
  all: readonly string[];
}

// The scope a dialog opens on: the selection, else an active filter that keeps caches, else the database.
export function defaultScope(lists: ScopeLists, isFiltered: boolean): BulkScope {
  if (lists.selected.length > 0) return "selected";
  if (isFiltered && lists.filtered.length > 0) return "filtered";
  if (lists.all.length > 0) return "all";
  return "filtered";
}

export type BulkGroup =
  "userData1" | "userData2" | "userData3" | "userData4" | "found" | "foundDate" | "status" | "userFlag";
export const BULK_GROUPS: readonly BulkGroup[] = [
  "userData1",
  "userData2",
  "userData3",
  "userData4",
  "found",
  "foundDate",
  "status",
  "userFlag",
];

export interface BulkForm {
  enabled: Record<BulkGroup, boolean>;
  userData: [string, string, string, string];
  found: boolean;
  foundDate: string;
  status: "active" | "disabled" | "archived";
  userFlag: boolean;
}

export function emptyBulkForm(): BulkForm {
  return {
    enabled: {
      userData1: false,
      userData2: false,
      userData3: false,
      userData4: false,
      found: false,
      foundDate: false,
      status: false,
      userFlag: false,
    },
    userData: ["", "", "", ""],
    found: true,
    foundDate: "",
    status: "active",
    userFlag: true,
  };
}

export function enabledCount(form: BulkForm): number {
  return BULK_GROUPS.filter((g) => form.enabled[g]).length;
}

export function bulkRequest(gcCodes: readonly string[], f: BulkForm): BulkUpdateCachesRequest {
  const data = (i: 0 | 1 | 2 | 3) => {
    const key = `userData${i + 1}` as BulkGroup;
    const v = f.userData[i].trim();
    return f.enabled[key] && v !== "" ? v : null;
  };
  const date = f.foundDate.trim();
  return {
    gcCodes: [...gcCodes],
    setUserData1: f.enabled.userData1,
    userData1: data(0),
    setUserData2: f.enabled.userData2,
    userData2: data(1),
    setUserData3: f.enabled.userData3,
    userData3: data(2),
    setUserData4: f.enabled.userData4,
    userData4: data(3),
    setFound: f.enabled.found,
    found: f.found,
    setFoundDate: f.enabled.foundDate,
    foundDate: f.enabled.foundDate && date !== "" ? date : null,
    setStatus: f.enabled.status,
    available: f.status === "active",
    archived: f.status === "archived",
    setUserFlag: f.enabled.userFlag,
    userFlag: f.userFlag,
  };
}
