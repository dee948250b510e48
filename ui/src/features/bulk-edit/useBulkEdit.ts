// The bulk edit dialog's state: whether it is open, and the update it applies (then the reload and a toast
// with the count).
import { useCallback, useMemo, useState } from "react";
import { errorText, invoke } from "../../lib/bridge";
import type { Dictionary } from "../../lib/i18n";
import type { ShowToast } from "../../lib/toast";
import type { BulkUpdateCachesRequest } from "../../lib/types";

export function useBulkEdit(t: Dictionary, showToast: ShowToast, reloadStatusAndCaches: () => Promise<void>) {
  const [open, setOpen] = useState(false);
  const onApply = useCallback(
    async (request: BulkUpdateCachesRequest) => {
      let n: number;
      try {
        n = await invoke("bulk_update_caches", { request });
      } catch (err) {
        showToast("error", errorText(err));
        return false;
      }
      await reloadStatusAndCaches();
      showToast("success", t.toastBulkUpdated(n));
      return true;
    },
    [reloadStatusAndCaches, showToast, t],
  );
  return useMemo(() => ({ open, show: () => setOpen(true), close: () => setOpen(false), onApply }), [open, onApply]);
}
