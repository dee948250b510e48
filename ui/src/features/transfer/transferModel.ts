// The transfer dialog's target databases, default choices and the request it sends.
import type {
  DbStatus,
  RecentDatabase,
  TransferCachesRequest,
  TransferConflictPolicy,
  TransferMode,
} from "../../lib/types";

export type TransferScope = "selected" | "filtered" | "all";
export type TargetKind = "existing" | "new";

// The recent databases that exist and are not the active one (compared ignoring letter case).
export function otherDatabases(status: Pick<DbStatus, "activePath" | "recentDatabases">): RecentDatabase[] {
  const active = (status.activePath ?? "").toLowerCase();
  return status.recentDatabases.filter((d) => d.exists && d.path.toLowerCase() !== active);
}

export function defaultTransferScope(
  selection: readonly string[],
  filtered: readonly string[],
  isFiltered: boolean,
): TransferScope {
  if (selection.length > 0) return "selected";
  if (isFiltered && filtered.length > 0) return "filtered";
  return "all";
}

export interface TransferForm {
  mode: TransferMode;
  kind: TargetKind;
  path: string;
  name: string;
  policy: TransferConflictPolicy;
}

export function initialTransferForm(others: readonly RecentDatabase[]): TransferForm {
  const first = others[0];
  return {
    mode: "copy",
    kind: first ? "existing" : "new",
    path: first ? first.path : "",
    name: "",
    policy: "overwrite",
  };
}

export function canSubmit(form: TransferForm, codes: readonly string[], running: boolean): boolean {
  if (running || codes.length === 0) return false;
  return form.kind === "existing" ? form.path.trim() !== "" : form.name.trim() !== "";
}

export function transferRequest(form: TransferForm, codes: readonly string[]): TransferCachesRequest {
  return {
    gcCodes: [...codes],
    targetDbPath: form.kind === "existing" ? form.path.trim() : null,
    newTargetDbName: form.kind === "new" ? form.name.trim() : null,
    mode: form.mode,
    conflictPolicy: form.policy,
  };
}

// The file a new target database becomes: the databases folder, the separator, the name (or "name"), ".db".
export function newDatabasePreview(databasesDir: string, name: string, separator: string): string {
  return `${databasesDir}${separator}${name.trim() || "name"}.db`;
}
