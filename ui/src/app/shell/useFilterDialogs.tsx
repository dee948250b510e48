// The shell's filter dialog and database health check: opening them, applying a filter with or without a
// preset, and the preset callbacks. The radius filter from a cache opens the dialog through openFilter.
import {
  useCallback,
  useLayoutEffect,
  useRef,
  useState,
  type Dispatch,
  type ReactNode,
  type SetStateAction,
} from "react";
import { AttributePicker } from "../../lib/attributes";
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
import { useOverlayFlag } from "./overlays";

// The preset stays active only when the applied filter is the preset's own.
export function presetAfterApply(filter: CacheFilter, presetId: string | undefined, presets: readonly SavedFilter[]) {
  if (!presetId) return "";
  const preset = presets.find((f) => f.id === presetId);
  return preset && cacheFiltersEqual(filter, normalizeCacheFilter(preset.filter)) ? presetId : "";
}

interface Presets {
  savedFilters: SavedFilter[];
  activePresetId: string;
  setActivePresetId: (id: string) => void;
  savePreset: (name: string, filter: CacheFilter, id?: string) => Promise<SavedFilter | null>;
  deletePreset: (id: string, name: string) => Promise<void>;
}

interface Openers {
  filter: (open: boolean) => void;
  health: (open: boolean) => void;
}

export function useFilterDialogs(setFilter: Dispatch<SetStateAction<CacheFilter>>, presets: Presets) {
  // The open flags live in the dialogs' own component, so that opening one renders the dialog alone and not
  // the whole shell with its table.
  const openers = useRef<Openers | null>(null);
  const { savedFilters, setActivePresetId } = presets;

  const openFilter = useCallback(() => openers.current?.filter(true), []);
  const openHealthCheck = useCallback(() => openers.current?.health(true), []);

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

  return {
    openers,
    openFilter,
    openHealthCheck,
    onApply,
    onApplyFilter,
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
  const [filterOpen, setFilterOpen] = useState(false);
  const [healthOpen, setHealthOpen] = useState(false);
  const { openers } = state;
  useLayoutEffect(() => {
    openers.current = { filter: setFilterOpen, health: setHealthOpen };
    return () => {
      openers.current = null;
    };
  }, [openers]);
  useOverlayFlag("filterDialog", filterOpen);
  useOverlayFlag("healthDialog", healthOpen);
  const closeFilter = useCallback(() => setFilterOpen(false), []);
  const closeHealthCheck = useCallback(() => setHealthOpen(false), []);
  return (
    <>
      <FilterDialog
        open={filterOpen}
        allCaches={p.caches}
        searchText={p.searchText}
        activeFilter={p.filter}
        savedFilters={state.presets.savedFilters}
        activePresetId={state.presets.activePresetId}
        home={p.home}
        language={p.language}
        t={t}
        ruleApi={p.ruleApi}
        renderAttributePicker={p.renderAttributePicker ?? ((slot) => <AttributePicker {...slot} />)}
        onApply={state.onApply}
        onSavePreset={state.presets.savePreset}
        onDeletePreset={state.presets.deletePreset}
        onOpenSettings={p.onOpenSettings}
        onClose={closeFilter}
      />
      <DbHealthDialog
        open={healthOpen}
        dbName={p.dbName}
        allCaches={p.caches}
        filteredCaches={p.filteredCaches}
        isFiltered={p.isFiltered}
        t={t}
        baseFilter={defaultCacheFilter}
        renderLight={(c) => <RecentLogsLight cache={c} t={t} />}
        onApplyFilter={state.onApplyFilter}
        onShowInTable={p.onShowInTable}
        onClose={closeHealthCheck}
      />
    </>
  );
}
