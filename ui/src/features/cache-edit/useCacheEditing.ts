// The editing actions: opening the cache edit dialog (edit or create), saving its record, and the
// reload after waypoint changes.
import { useCallback, useMemo, useState } from "react";
import { errorText, invoke } from "../../lib/bridge";
import type { Dictionary } from "../../lib/i18n";
import type { ShowToast } from "../../lib/toast";
import type { CacheRecord, UpdateGeocache } from "../../lib/types";
import type { EditTab } from "./editModel";

export interface EditDialogState {
  cache: CacheRecord | null;
  createMode: boolean;
  tab: EditTab;
}

// The list with the answered record in place of the row of its code; descriptions stay out of the list.
export function replaceRow(list: CacheRecord[], record: CacheRecord): CacheRecord[] {
  const at = list.findIndex((c) => c.gcCode === record.gcCode);
  if (at < 0) return list;
  const { shortDescription: _s, longDescription: _l, ...row } = record;
  const next = list.slice();
  next[at] = row;
  return next;
}

interface Deps {
  t: Dictionary;
  showToast: ShowToast;
  loadList: () => Promise<unknown>;
  setCaches: React.Dispatch<React.SetStateAction<CacheRecord[]>>;
  setSelectedCode: (code: string | null) => void;
  setScrollTarget: (code: string | null) => void;
  reloadStatusAndCaches: () => Promise<void>;
}

export function useCacheEditing(d: Deps) {
  const [dialog, setDialog] = useState<EditDialogState | null>(null);
  const { t, showToast, loadList, setCaches, setSelectedCode, setScrollTarget, reloadStatusAndCaches } = d;

  const onEditCache = useCallback(
    async (gcCode: string, tab: EditTab = "general") => {
      try {
        const cache = await invoke("get_cache_detail", { gcCode });
        setDialog({ cache, createMode: false, tab });
      } catch (err) {
        // Without its descriptions the row would erase them on save: the dialog stays closed.
        showToast("error", errorText(err));
      }
    },
    [showToast],
  );

  const onCreateCache = useCallback(() => setDialog({ cache: null, createMode: true, tab: "general" }), []);
  const onClose = useCallback(() => setDialog(null), []);

  const createMode = dialog?.createMode ?? false;
  // Failures go back to the dialog (it shows the text and keeps the input).
  const onSave = useCallback(
    async (data: UpdateGeocache) => {
      if (!createMode) {
        const record = await invoke("update_cache", { data });
        setCaches((list) => replaceRow(list, record));
        showToast("success", t.toastCacheUpdated(record.gcCode));
        return;
      }
      const created = await invoke("create_cache", { data });
      try {
        await loadList();
      } catch (err) {
        showToast("error", errorText(err));
        return;
      }
      setSelectedCode(created.gcCode);
      setScrollTarget(created.gcCode);
      showToast("success", t.toastCacheCreated(created.gcCode));
    },
    [createMode, loadList, setCaches, setSelectedCode, setScrollTarget, showToast, t],
  );

  const onWaypointsChanged = useCallback(() => void reloadStatusAndCaches(), [reloadStatusAndCaches]);

  return useMemo(
    () => ({ dialog, onEditCache, onCreateCache, onSave, onClose, onWaypointsChanged }),
    [dialog, onEditCache, onCreateCache, onSave, onClose, onWaypointsChanged],
  );
}
