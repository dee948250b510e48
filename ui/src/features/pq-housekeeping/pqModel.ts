// The pocket-query dialog's settings record: normalising what the back end answers, the other databases
// a move can go to, the start checks and the record handed to the job.
import type { Dictionary } from "../../lib/i18n";
import type { DbStatus, RecentDatabase } from "../../lib/types";

export interface PqHousekeepingSettings {
  nameInclude: string;
  nameExclude: string;
  archiveMissing: boolean;
  markMissing: boolean;
  markUserField: number;
  markValue: string;
  moveFoundToDb: boolean;
  moveFoundTargetDb: string;
  deleteFound: boolean;
  excludeOwnCaches: boolean;
  skipOwnCachesOnImport: boolean;
}

export const defaultPqSettings: PqHousekeepingSettings = {
  nameInclude: "",
  nameExclude: "",
  archiveMissing: false,
  markMissing: false,
  markUserField: 1,
  markValue: "",
  moveFoundToDb: false,
  moveFoundTargetDb: "",
  deleteFound: false,
  excludeOwnCaches: false,
  skipOwnCachesOnImport: false,
};

const text = (v: unknown) => (typeof v === "string" ? v : "");
const flag = (v: unknown) => v === true;

// Missing texts become empty, the field outside 1-4 becomes 1, and delete wins over move.
export function normalizePqSettings(raw: unknown): PqHousekeepingSettings {
  const o = raw !== null && typeof raw === "object" ? (raw as Record<string, unknown>) : {};
  const field = o.markUserField;
  const deleteFound = flag(o.deleteFound);
  return {
    nameInclude: text(o.nameInclude),
    nameExclude: text(o.nameExclude),
    archiveMissing: flag(o.archiveMissing),
    markMissing: flag(o.markMissing),
    markUserField: typeof field === "number" && Number.isInteger(field) && field >= 1 && field <= 4 ? field : 1,
    markValue: text(o.markValue),
    moveFoundToDb: flag(o.moveFoundToDb) && !deleteFound,
    moveFoundTargetDb: text(o.moveFoundTargetDb),
    deleteFound,
    excludeOwnCaches: flag(o.excludeOwnCaches),
    skipOwnCachesOnImport: flag(o.skipOwnCachesOnImport),
  };
}

// The recent databases that exist and are not the active one (letter case ignored), in list order.
export function otherPqDatabases(status: Pick<DbStatus, "activePath" | "recentDatabases">): RecentDatabase[] {
  const active = (status.activePath ?? "").toLowerCase();
  return status.recentDatabases.filter((d) => d.exists && d.path.toLowerCase() !== active);
}

// Switching the move on takes the first other database when no target is set; it turns delete off.
export function withMoveFound(
  s: PqHousekeepingSettings,
  on: boolean,
  others: readonly RecentDatabase[],
): PqHousekeepingSettings {
  if (!on) return { ...s, moveFoundToDb: false };
  const target = s.moveFoundTargetDb.trim() === "" && others.length > 0 ? others[0].path : s.moveFoundTargetDb;
  return { ...s, moveFoundToDb: true, deleteFound: false, moveFoundTargetDb: target };
}

export function withDeleteFound(s: PqHousekeepingSettings, on: boolean): PqHousekeepingSettings {
  return on ? { ...s, deleteFound: true, moveFoundToDb: false } : { ...s, deleteFound: false };
}

// The first failing start check's message, or null.
export function pqStartError(s: PqHousekeepingSettings, activePath: string | null, t: Dictionary): string | null {
  const target = s.moveFoundTargetDb.trim();
  if (s.moveFoundToDb && target === "") return t.pqMoveFoundTargetRequired;
  if (s.moveFoundToDb && activePath !== null && target.toLowerCase() === activePath.toLowerCase())
    return t.pqMoveFoundSameDbError;
  if (s.markMissing && s.markValue.trim() === "") return t.pqMarkValueRequired;
  return null;
}

// The record handed to the job, its texts trimmed.
export function pqStartSettings(s: PqHousekeepingSettings): PqHousekeepingSettings {
  return {
    ...s,
    nameInclude: s.nameInclude.trim(),
    nameExclude: s.nameExclude.trim(),
    markValue: s.markValue.trim(),
    moveFoundTargetDb: s.moveFoundTargetDb.trim(),
  };
}

// Whether a set target is neither another database nor an existing one of the recent list.
export function pqTargetMissing(s: PqHousekeepingSettings, status: DbStatus): boolean {
  const target = s.moveFoundTargetDb;
  if (target.trim() === "") return false;
  if (otherPqDatabases(status).some((d) => d.path === target)) return false;
  return status.recentDatabases.some((d) => d.path === target && !d.exists);
}
