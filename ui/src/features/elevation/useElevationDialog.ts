// The elevation dialog: whether it is open, and what a fetch that stored elevations does (the list is
// reloaded, then a toast says how many).
import { useCallback, useState } from "react";
import { errorText } from "../../lib/bridge";
import type { Dictionary } from "../../lib/i18n";
import type { ShowToast } from "../../lib/toast";
import type { FetchElevationsResult } from "../../lib/types";

export function useElevationDialog(loadList: () => Promise<unknown>, showToast: ShowToast, t: Dictionary) {
  const [open, setOpen] = useState(false);
  const show = useCallback(() => setOpen(true), []);
  const close = useCallback(() => setOpen(false), []);
  const onUpdated = useCallback(
    async (result: FetchElevationsResult) => {
      try {
        await loadList();
        showToast("success", t.toastElevationsUpdated(result.updated));
      } catch (err) {
        showToast("error", errorText(err));
      }
    },
    [loadList, showToast, t],
  );
  return { open, show, close, onUpdated };
}
