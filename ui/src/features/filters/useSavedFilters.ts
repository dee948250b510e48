// The saved filter presets: loaded at start-up, saved and deleted through the back end, and the preset
// in use (none after a change of database).
import { useCallback, useEffect, useState } from "react";
import { errorText, invoke } from "../../lib/bridge";
import type { Dictionary } from "../../lib/i18n";
import type { ShowToast } from "../../lib/toast";
import type { SavedFilter } from "../../lib/types";
import type { CacheFilter } from "./model";

export function useSavedFilters(activePath: string | null, showToast: ShowToast, t: Dictionary) {
  const [savedFilters, setSavedFilters] = useState<SavedFilter[]>([]);
  const [activePresetId, setActivePresetId] = useState("");

  useEffect(() => {
    let current = true;
    invoke("get_saved_filters")
      .then((list) => current && setSavedFilters(Array.isArray(list) ? list : []))
      .catch(() => {});
    return () => {
      current = false;
    };
  }, []);

  useEffect(() => setActivePresetId(""), [activePath]);

  const savePreset = useCallback(
    async (name: string, presetFilter: CacheFilter, id?: string): Promise<SavedFilter | null> => {
      try {
        const list = await invoke("save_filter_preset", {
          preset: { id: id || `flt_${Date.now()}`, name, filter: presetFilter },
        });
        setSavedFilters(list);
        showToast("success", t.filterPresetSaved(name));
        return list.find((f) => f.name.toLowerCase() === name.toLowerCase()) ?? null;
      } catch (err) {
        showToast("error", errorText(err));
        return null;
      }
    },
    [showToast, t],
  );

  const deletePreset = useCallback(
    async (id: string, name: string) => {
      try {
        setSavedFilters(await invoke("delete_filter_preset", { id }));
        setActivePresetId((active) => (active === id ? "" : active));
        showToast("success", t.filterPresetDeleted(name));
      } catch (err) {
        showToast("error", errorText(err));
      }
    },
    [showToast, t],
  );

  return { savedFilters, activePresetId, setActivePresetId, savePreset, deletePreset };
}
