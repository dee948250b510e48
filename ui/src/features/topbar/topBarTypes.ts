// The top bar's props: its tabs and menus (the import and export menus' entries come from the action
// registry).
import type { Dictionary } from "../../lib/i18n";
import type { DbStatus } from "../../lib/types";

export type TabId = "caches" | "map" | "databases" | "geocaching" | "macros" | "stats";

export type MenuId = "db" | "export" | "import" | "more";

export interface TopBarProps {
  t: Dictionary;
  language: "de" | "en";
  activeTab: TabId;
  statsTabOpen: boolean;
  mapDetached: boolean;
  status: DbStatus;
  // false until the first database status has come: the switcher and the count show a loading state
  statusKnown?: boolean;
  filteredCount: number;
  exportCount: number;
  hasSelection: boolean;
  isFiltered: boolean;
  importing: boolean;
  exporting: boolean;
  openMenu: MenuId | null;
  onSetOpenMenu: (menu: MenuId | null) => void;
  onSelectTab: (tab: TabId) => void;
  onCloseStatsTab: () => void;
  onCreateDb: () => void;
  onOpenDbDialog: () => void;
  onSwitchDb: (path: string) => void;
  onOpenSettings: () => void;
  onOpenHelp: () => void;
  onOpenAbout: () => void;
}
