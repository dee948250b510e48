// The shell's filter dialog and database health check: opening them, applying a filter with or without a
// preset, the preset callbacks and the radius filter from a cache.
import { useCallback, useState, type Dispatch, type ReactNode, type SetStateAction } from "react";
import type { LatLon } from "../../lib/geo";
import type { Dictionary } from "../../lib/i18n";
import type { CacheRecord, Language, SavedFilter } from "../../lib/types";
import {
  FilterDialog,
  cacheFiltersEqual,
  defaultCacheFilter,
  normalizeCacheFilter,
  type AttributePickerSlot,
  type CacheFilter,
  type RuleMatchApi,
} from "../../features/filters";
import { DbHealthDialog } from "../../features/db-health";
import { RecentLogsLight } from "../../features/cache-table";

// The preset stays active only when the applied filter is the preset's own.
export function presetAfterApply(filter: CacheFilter, presetId: string | undefined, presets: readonly SavedFilter[]) {
  if (!presetId) return "";
  const preset = presets.find((f) => f.id === presetId);
  return preset && cacheFiltersEqual(filter, normalizeCacheFilter(preset.filter)) ? presetId : "";
}

// A radius around a cache: custom centre at the cache, labelled with its code and name; 10 km unless a
// maximum is already set.
export function radiusFilterFromCache(
  filter: CacheFilter,
  cache: { gcCode: string; name: string; lat: number; lon: number },
): CacheFilter {
  return {
    ...filter,
    distanceCenterMode: "custom",
    distanceCenterLat: cache.lat,
    distanceCenterLon: cache.lon,
    distanceCenterLabel: `${cache.gcCode} – ${cache.name}`,
    maxDistanceKm: filter.maxDistanceKm ?? 10,
  };
}

interface Presets {
  savedFilters: SavedFilter[];
  activePresetId: string;
  setActivePresetId: (id: string) => void;
  savePreset: (name: string, filter: CacheFilter, id?: string) => Promise<SavedFilter | null>;
  deletePreset: (id: string, name: string) => Promise<void>;
}

export function useFilterDialogs(setFilter: Dispatch<SetStateAction<CacheFilter>>, presets: Presets) {
  const [filterOpen, setFilterOpen] = useState(false);
  const [healthOpen, setHealthOpen] = useState(false);
  const { savedFilters, setActivePresetId } = presets;

  const openFilter = useCallback(() => setFilterOpen(true), []);
  const openHealthCheck = useCallback(() => setHealthOpen(true), []);

  const onApply = useCallback(
    (next: CacheFilter, presetId?: string) => {
      setFilter(next);
      setActivePresetId(presetAfterApply(next, presetId, savedFilters));
    },
    [setFilter, setActivePresetId, savedFilters],
  );

  // The health check's filters carry no preset.
  const onApplyFilter = useCallback(
    (next: CacheFilter) => {
      setFilter(next);
      setActivePresetId("");
    },
    [setFilter, setActivePresetId],
  );

  const onRadiusFilterFromCache = useCallback(
    (cache: { gcCode: string; name: string; lat: number; lon: number }) => {
      setFilter((f) => radiusFilterFromCache(f, cache));
      setActivePresetId("");
      setFilterOpen(true);
    },
    [setFilter, setActivePresetId],
  );

  return {
    filterOpen,
    healthOpen,
    openFilter,
    openHealthCheck,
    closeFilter: useCallback(() => setFilterOpen(false), []),
    closeHealthCheck: useCallback(() => setHealthOpen(false), []),
    onApply,
    onApplyFilter,
    onRadiusFilterFromCache,
    presets,
  };
}

interface FilterDialogsProps {
  state: ReturnType<typeof useFilterDialogs>;
  caches: CacheRecord[];
  filteredCaches: CacheRecord[];
  isFiltered: boolean;
  searchText: string;
  filter: CacheFilter;
  home: LatLon | null;
  language: Language;
  t: Dictionary;
  dbName: string | null;
  ruleApi: RuleMatchApi;
  renderAttributePicker?: (slot: AttributePickerSlot) => ReactNode;
  onOpenSettings: () => void;
  onShowInTable: (code: string) => void;
}

export function FilterDialogs(p: FilterDialogsProps) {
  const { state, t } = p;
  return (
    <>
      <FilterDialog
        open={state.filterOpen}
        allCaches={p.caches}
        searchText={p.searchText}
        activeFilter={p.filter}
        savedFilters={state.presets.savedFilters}
        activePresetId={state.presets.activePresetId}
        home={p.home}
        language={p.language}
        t={t}
        ruleApi={p.ruleApi}
        renderAttributePicker={p.renderAttributePicker}
        onApply={state.onApply}
        onSavePreset={state.presets.savePreset}
        onDeletePreset={state.presets.deletePreset}
        onOpenSettings={p.onOpenSettings}
        onClose={state.closeFilter}
      />
      <DbHealthDialog
        open={state.healthOpen}
        dbName={p.dbName}
        allCaches={p.caches}
        filteredCaches={p.filteredCaches}
        isFiltered={p.isFiltered}
        t={t}
        baseFilter={defaultCacheFilter}
        renderLight={(c) => <RecentLogsLight cache={c} t={t} />}
        onApplyFilter={state.onApplyFilter}
        onShowInTable={p.onShowInTable}
        onClose={state.closeHealthCheck}
      />
    </>
  );
}
