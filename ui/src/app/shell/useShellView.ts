// The main window's view state: the open tab; the search text and filter, the selected, ticked and
// scrolled-to caches, the tour's stops and the table views. The list's part starts afresh with each database.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import type { CacheRecord } from "../../lib/types";
import type { TabId } from "../../features/topbar";
import { defaultColumnPrefs, visibleColumns, type TableViewState } from "../../features/cache-table";
import type { TableView } from "./useFileExports";
import { defaultCacheFilter, type CacheFilter } from "../../features/filters";

// The ticked codes still in the list (the same array when none went).
export function pruneChecked(checked: string[], caches: CacheRecord[]): string[] {
  const codes = new Set(caches.map((c) => c.gcCode));
  const kept = checked.filter((c) => codes.has(c));
  return kept.length === checked.length ? checked : kept;
}

// The open tab, the statistics tab and the kept-mounted panes.
export function useShellTabs() {
  const [activeTab, setActiveTab] = useState<TabId>("caches");
  const [statsTabOpen, setStatsTabOpen] = useState(false);
  // The databases and macros tabs stay mounted once shown.
  const [mounted, setMounted] = useState<{ databases: boolean; macros: boolean }>({ databases: false, macros: false });
  const activeTabRef = useRef(activeTab);
  useLayoutEffect(() => {
    activeTabRef.current = activeTab;
  }, [activeTab]);

  const selectTab = useCallback((tab: TabId) => {
    setActiveTab(tab);
    if (tab === "databases" || tab === "macros") setMounted((m) => (m[tab] ? m : { ...m, [tab]: true }));
  }, []);

  // The cache table's statistics action ("Fundstatistiken"): opens the statistics tab and shows it.
  const openStatsTab = useCallback(() => {
    setStatsTabOpen(true);
    setActiveTab("stats");
  }, []);

  const closeStatsTab = useCallback(() => {
    setStatsTabOpen(false);
    setActiveTab((tab) => (tab === "stats" ? "caches" : tab));
  }, []);

  return { activeTab, setActiveTab, activeTabRef, statsTabOpen, mounted, selectTab, openStatsTab, closeStatsTab };
}

export type ShellTabs = ReturnType<typeof useShellTabs>;

// The list's view state: search, filter, selection, ticks, scroll target, tour and table views. `showInTable`
// selects a cache and brings the caches tab forward.
export function useShellView(activePath: string | null, caches: CacheRecord[], setActiveTab: (tab: TabId) => void) {
  const [searchText, setSearchText] = useState("");
  const [filter, setFilter] = useState<CacheFilter>(defaultCacheFilter);
  const [selectedCode, setSelectedCode] = useState<string | null>(null);
  const [checkedCodes, setCheckedCodes] = useState<string[]>([]);
  const [scrollTarget, setScrollTarget] = useState<string | null>(null);
  const [tourCodes, setTourCodes] = useState<string[]>([]);
  const tableViews = useRef(new Map<string | null, TableViewState>());
  // The open table's columns and sort, which the exports follow.
  const tableViewRef = useRef<TableView>({
    columnIds: visibleColumns(defaultColumnPrefs()).map((c) => c.id),
    sortField: "gcCode",
    sortDir: "asc",
  });
  const onTableViewChange = useCallback((columnIds: string[], sortField: string, sortDir: "asc" | "desc") => {
    tableViewRef.current = { columnIds, sortField, sortDir };
  }, []);

  useEffect(() => {
    setSelectedCode(null);
    setCheckedCodes([]);
    setScrollTarget(null);
    setTourCodes([]);
    setFilter(defaultCacheFilter());
    tableViews.current.clear();
    setSearchText("");
  }, [activePath]);

  useEffect(() => {
    setCheckedCodes((checked) => pruneChecked(checked, caches));
  }, [caches]);

  const showInTable = useCallback(
    (code: string) => {
      setSelectedCode(code);
      setScrollTarget(code);
      setActiveTab("caches");
    },
    [setActiveTab],
  );

  return {
    showInTable,
    searchText,
    setSearchText,
    filter,
    setFilter,
    selectedCode,
    setSelectedCode,
    checkedCodes,
    setCheckedCodes,
    scrollTarget,
    setScrollTarget,
    tourCodes,
    setTourCodes,
    tableViews,
    tableViewRef,
    onTableViewChange,
  };
}
