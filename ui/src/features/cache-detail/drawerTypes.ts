// What the detail drawer shows and what it asks of the shell.
import type { ReferencePoint } from "../../lib/geo";
import type { CacheAttributeRecord, CacheLogRecord, CacheRecord, WaypointRecord } from "../../lib/types";
import type { DrawerTexts } from "./texts";

export type { CacheAttributeRecord, CacheLogRecord, WaypointRecord };

export type EditTab = "general" | "waypoints" | "userdata" | "attributes";

// The fields of a cache record the drawer shows.
export type DrawerCache = Pick<
  CacheRecord,
  | "gcCode"
  | "name"
  | "cacheType"
  | "container"
  | "difficulty"
  | "terrain"
  | "favoritePoints"
  | "elevation"
  | "lat"
  | "lon"
  | "origLat"
  | "origLon"
  | "hasCorrectedCoords"
  | "available"
  | "archived"
  | "found"
  | "foundDate"
  | "owner"
  | "placedBy"
  | "placedDate"
  | "country"
  | "state"
  | "url"
  | "encodedHints"
  | "personalNote"
  | "userData1"
  | "userData2"
  | "userData3"
  | "userData4"
  | "waypointCount"
  | "logCount"
  | "attributeCount"
  | "shortDescription"
  | "longDescription"
>;

export interface DrawerApi {
  getCacheDetail(gcCode: string): Promise<DrawerCache>;
  getWaypoints(parentGcCode: string): Promise<WaypointRecord[]>;
  getCacheAttributes(gcCode: string): Promise<CacheAttributeRecord[]>;
  getCacheLogs(gcCode: string): Promise<CacheLogRecord[]>;
}

export interface DetailDrawerProps {
  cache: DrawerCache;
  dbPath: string | null;
  reference: ReferencePoint;
  width: number;
  copyKey: string | null;
  language: string;
  t: DrawerTexts;
  api: DrawerApi;
  badgeClass: (type: string) => string;
  onStartResize: (e: React.MouseEvent) => void;
  onResetWidth: () => void;
  onCopy: (text: string, key: string) => void;
  onEdit: (tab: EditTab) => void;
  onClose: () => void;
  onShowOnMap: () => void;
  onOpenListing: (url: string) => void;
  onDelete: () => void;
  onSaveNote: (gcCode: string, note: string | null) => Promise<unknown>;
}
