// The settings dialog's rules: the name and Lab-finds fields, applying home coordinates, the error-log line.
import { formatCoordsDdm, parseCoordinates, type LatLon } from "../../lib/geo";
import type { AppSettings, ErrorLogInfo } from "../../lib/types";

export function withCacherName(settings: AppSettings, typed: string): AppSettings {
  const name = typed.trim();
  if (name === "") return { ...settings, cacherName: null, gcProfileSyncDismissedName: false };
  return { ...settings, cacherName: name };
}

// Digits only; empty gives 0; at most 999999.
export function labFindsFromInput(text: string): number {
  const digits = text.replace(/[^0-9]/g, "");
  if (digits === "") return 0;
  const n = Number(digits);
  return Number.isFinite(n) ? Math.min(n, 999999) : 0;
}

export function homeFieldText(settings: AppSettings): string {
  const { homeLat, homeLon } = settings;
  return homeLat !== null && homeLon !== null ? formatCoordsDdm(homeLat, homeLon) : "";
}

export type HomeApply =
  | { kind: "cleared"; settings: AppSettings }
  | { kind: "set"; settings: AppSettings; fieldText: string }
  | { kind: "invalid" };

export function applyHomeText(settings: AppSettings, text: string): HomeApply {
  if (text.trim() === "")
    return {
      kind: "cleared",
      settings: { ...settings, homeLat: null, homeLon: null, gcProfileSyncDismissedHome: false },
    };
  const point = parseCoordinates(text);
  if (!point) return { kind: "invalid" };
  return {
    kind: "set",
    settings: { ...settings, homeLat: point.lat, homeLon: point.lon },
    fieldText: formatCoordsDdm(point.lat, point.lon),
  };
}

export function homePreview(point: LatLon): string {
  return `${formatCoordsDdm(point.lat, point.lon)} · ${point.lat.toFixed(5)}, ${point.lon.toFixed(5)}`;
}

export function errorLogSize(bytes: number): string {
  return bytes < 1024 ? `${bytes} B` : `${(bytes / 1024).toFixed(1)} KB`;
}

export function errorLogLine(info: ErrorLogInfo, emptyText: string): string {
  return info.exists ? `${info.path} (${errorLogSize(info.sizeBytes)})` : `${emptyText} · ${info.path}`;
}
