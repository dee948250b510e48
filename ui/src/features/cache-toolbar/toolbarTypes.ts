// The toolbar's props: what it shows and the handlers of its entries.
import type { Dictionary } from "../../lib/i18n";
import type { Language } from "../../lib/types";
import type { ToolbarCache } from "./rules";

export interface SavedFilterEntry {
  id: string;
  name: string;
}

export interface CacheToolbarHandlers {
  onSearchChange: (text: string) => void;
  onSelectFilterPreset: (id: string) => void;
  onResetFilters: () => void;
  onToggleUserFlagFilter: () => void;
  onClearAllUserFlags: () => void;
  onDeleteFiltered: () => void;
  onOpenStats: () => void;
  onOpenTourPlanner: (codes?: string[]) => void;
  onOpenMysteryTools: () => void;
  onSelectAllVisible: () => void;
  onClearSelection: () => void;
  onDeleteSelected: () => void;
  onOpenFilter?: () => void;
  onCreateCache?: () => void;
  onOpenBulkEdit?: () => void;
  onOpenTransferCaches?: (codes?: string[]) => void;
  onOpenElevation?: () => void;
  onOpenPqImport?: () => void;
  onStartLabsImport?: () => void;
  onSendToProjectGc?: () => void;
  onOpenHealthCheck?: () => void;
}

export interface CacheToolbarProps extends CacheToolbarHandlers {
  t: Dictionary;
  language: Language;
  searchText: string;
  activeCriteria: number;
  savedFilters: readonly SavedFilterEntry[];
  activePresetId: string;
  totalCount: number;
  filteredCount: number;
  // the filtered caches an action may touch (none while a rule set is checked or has failed)
  filteredScopeCount: number;
  pgcEligibleCount: number;
  checkedCodes: readonly string[];
  allFilteredChecked: boolean;
  flaggedCount: number;
  flagFilterActive: boolean;
}

export interface CacheContextMenuProps {
  t: Dictionary;
  x: number;
  y: number;
  cache: ToolbarCache;
  // the whole cache list (its order is the order of the copied lines)
  caches: readonly ToolbarCache[];
  // in the order they were checked
  checkedCodes: readonly string[];
  onClose: () => void;
  onSelect: (code: string) => void;
  onShowOnMap: (code: string) => void;
  onRadiusFilterFromCache: (cache: ToolbarCache) => void;
  onSetHomeCoords: (cache: ToolbarCache) => void;
  onOpenTourPlanner: (codes?: string[]) => void;
  onToggleUserFlag: (code: string, flag: boolean) => void;
  onBulkSetUserFlag: (codes: string[], flag: boolean) => void;
  onCheckedCodesChange: (codes: string[]) => void;
  onCopy: (text: string, key: string) => void;
  onOpenListing: (code: string, url: string) => void;
  onDeleteCache: (code: string) => void;
  onDeleteCaches: (codes: string[]) => void;
  onEditCache?: (code: string, tab: "general") => void;
  onOpenTransferCaches?: (codes?: string[]) => void;
}
