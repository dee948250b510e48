// What the cache toolbar and the row menus ask of the shell: search, presets, reset, the flag quick
// filter, the radius filter from a cache, home coordinates, showing a cache on the map, and the bulk flag,
// clear-all-flags and delete-filtered actions.
import { useCallback, useLayoutEffect, useMemo, useRef, useState } from "react";
import { askBox, errorText, invoke } from "../../lib/bridge";
import type { Dictionary } from "../../lib/i18n";
import type { ShowToast } from "../../lib/toast";
import type { AppSettings, CacheRecord, SavedFilter } from "../../lib/types";
import { defaultCacheFilter, normalizeCacheFilter, type CacheFilter } from "../../features/filters";
import type { TabId } from "../../features/topbar";

type SetState<T> = React.Dispatch<React.SetStateAction<T>>;

export interface ListActionDeps {
  t: Dictionary;
  showToast: ShowToast;
  settings: AppSettings;
  onSettingsChange: (s: AppSettings) => void;
  savedFilters: readonly SavedFilter[];
  setActivePresetId: SetState<string>;
  setSearchText: SetState<string>;
  setFilter: SetState<CacheFilter>;
  setCaches: SetState<CacheRecord[]>;
  setSelectedCode: SetState<string | null>;
  setCheckedCodes: SetState<string[]>;
  setActiveTab: (tab: TabId) => void;
  mapDetached: boolean;
  reloadStatusAndCaches: () => Promise<void>;
  // the filtered codes an action may touch: empty while a rule set is checked or has failed
  filteredScope: readonly string[];
  onOpenFilter?: () => void;
}

// The bulk update that sets only the user flag.
export function userFlagBulkRequest(gcCodes: string[], userFlag: boolean) {
  return {
    gcCodes,
    setFound: false,
    found: false,
    setFoundDate: false,
    foundDate: null,
    setStatus: false,
    available: true,
    archived: false,
    setUserFlag: true,
    userFlag,
    setUserData1: false,
    userData1: null,
    setUserData2: false,
    userData2: null,
    setUserData3: false,
    userData3: null,
    setUserData4: false,
    userData4: null,
  };
}

// The filter centred on a cache: a custom centre labelled "code – name", 10 km unless a maximum is set.
export function radiusFilterFromCache(
  filter: CacheFilter,
  c: { gcCode: string; name: string; lat: number; lon: number },
) {
  return {
    ...filter,
    distanceCenterMode: "custom" as const,
    distanceCenterLat: c.lat,
    distanceCenterLon: c.lon,
    distanceCenterLabel: `${c.gcCode} – ${c.name}`,
    maxDistanceKm: filter.maxDistanceKm ?? 10,
  };
}

export function useListActions(d: ListActionDeps) {
  const deps = useRef(d);
  useLayoutEffect(() => {
    deps.current = d;
  });
  const [focus, setFocus] = useState<{ code: string | null; counter: number }>({ code: null, counter: 0 });

  const onSelectFilterPreset = useCallback((id: string) => {
    const { savedFilters, setFilter, setActivePresetId } = deps.current;
    if (id === "") {
      setFilter(defaultCacheFilter());
      setActivePresetId("");
      return;
    }
    const preset = savedFilters.find((f) => f.id === id);
    if (!preset) return;
    setFilter(normalizeCacheFilter(preset.filter));
    setActivePresetId(id);
  }, []);

  const onResetFilters = useCallback(() => {
    const { setSearchText, setFilter, setActivePresetId } = deps.current;
    setSearchText("");
    setFilter(defaultCacheFilter());
    setActivePresetId("");
  }, []);

  const onToggleUserFlagFilter = useCallback(() => {
    deps.current.setFilter((f) => ({ ...f, userFlag: f.userFlag === "flagged" ? "all" : "flagged" }));
    deps.current.setActivePresetId("");
  }, []);

  const onRadiusFilterFromCache = useCallback((c: { gcCode: string; name: string; lat: number; lon: number }) => {
    deps.current.setFilter((f) => radiusFilterFromCache(f, c));
    deps.current.setActivePresetId("");
    deps.current.onOpenFilter?.();
  }, []);

  const onSetHomeCoords = useCallback((c: { gcCode: string; name: string; lat: number; lon: number }) => {
    const { settings, onSettingsChange, showToast, t } = deps.current;
    onSettingsChange({ ...settings, homeLat: c.lat, homeLon: c.lon });
    showToast("success", t.toastHomeCoordsSet(`${c.gcCode} (${c.name})`));
  }, []);

  const onShowOnMap = useCallback((code: string) => {
    const { setSelectedCode, setActiveTab, mapDetached, t } = deps.current;
    setSelectedCode(code);
    setFocus((f) => ({ code, counter: f.counter + 1 }));
    if (mapDetached) invoke("open_detached_map_window", { title: t.mapDetachedWindowTitle }).catch(() => {});
    else setActiveTab("map");
  }, []);

  const onBulkSetUserFlag = useCallback(async (codes: string[], flag: boolean): Promise<boolean> => {
    if (codes.length === 0) return false;
    const { showToast, t, reloadStatusAndCaches } = deps.current;
    let n: number;
    try {
      n = await invoke("bulk_update_caches", { request: userFlagBulkRequest(codes, flag) });
    } catch (err) {
      showToast("error", errorText(err));
      return false;
    }
    await reloadStatusAndCaches();
    showToast("success", t.toastBulkUpdated(n));
    return true;
  }, []);

  const onClearAllUserFlags = useCallback(async () => {
    const { showToast, t, setCaches, setFilter } = deps.current;
    let n: number;
    try {
      n = await invoke("clear_all_user_flags");
    } catch (err) {
      showToast("error", errorText(err));
      return;
    }
    setCaches((list) => list.map((c) => (c.userFlag ? { ...c, userFlag: false } : c)));
    setFilter((f) => (f.userFlag === "flagged" ? { ...f, userFlag: "all" } : f));
    showToast("success", t.toastUserFlagCleared(n));
  }, []);

  const onDeleteFiltered = useCallback(async () => {
    const { filteredScope, t, showToast, setCheckedCodes, setSelectedCode, reloadStatusAndCaches } = deps.current;
    const codes = [...filteredScope];
    if (codes.length === 0) return;
    const ok = await askBox(t.confirmDeleteFilteredMsg(codes.length), {
      title: t.confirmDeleteFilteredTitle,
      kind: "warning",
      okLabel: t.confirmDeleteOk,
      cancelLabel: t.cancel,
    });
    if (!ok) return;
    let n: number;
    try {
      n = await invoke("delete_caches", { gcCodes: codes });
    } catch (err) {
      showToast("error", errorText(err));
      return;
    }
    const deleted = new Set(codes);
    setCheckedCodes((checked) => checked.filter((c) => !deleted.has(c)));
    setSelectedCode((sel) => (sel !== null && deleted.has(sel) ? null : sel));
    showToast("success", t.toastCachesDeleted(n));
    await reloadStatusAndCaches();
  }, []);

  const actions = useMemo(
    () => ({
      onSelectFilterPreset,
      onResetFilters,
      onToggleUserFlagFilter,
      onRadiusFilterFromCache,
      onSetHomeCoords,
      onShowOnMap,
      onBulkSetUserFlag,
      onClearAllUserFlags,
      onDeleteFiltered,
    }),
    [
      onSelectFilterPreset,
      onResetFilters,
      onToggleUserFlagFilter,
      onRadiusFilterFromCache,
      onSetHomeCoords,
      onShowOnMap,
      onBulkSetUserFlag,
      onClearAllUserFlags,
      onDeleteFiltered,
    ],
  );
  return { ...actions, focus, clearFocus: () => setFocus((f) => ({ ...f, code: null })) };
}
