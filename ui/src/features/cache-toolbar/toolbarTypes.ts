// The toolbar's props: what it shows and the handlers of its own controls (the menus' entries and the
// dialog buttons come from the action registry).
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
  onSelectAllVisible: () => void;
  onClearSelection: () => void;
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
  // in the order they were checked
  checkedCodes: readonly string[];
  onClose: () => void;
}
