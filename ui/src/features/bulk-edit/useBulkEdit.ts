// The bulk edit dialog's state: whether it is open, and the update it applies (then the reload and a toast
// with the count).
import { useCallback, useMemo, useState } from "react";
import { errorText, invoke } from "../../lib/bridge";
import type { Dictionary } from "../../lib/i18n";
import type { ShowToast } from "../../lib/toast";
import type { BulkUpdateCachesRequest } from "../../lib/types";

// Sends a bulk update: on success the reload and a toast with the count, on failure the error's toast.
export async function applyBulkUpdate(
  request: BulkUpdateCachesRequest,
  t: Dictionary,
  showToast: ShowToast,
  reloadStatusAndCaches: () => Promise<void>,
): Promise<boolean> {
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
}

export function useBulkEdit(t: Dictionary, showToast: ShowToast, reloadStatusAndCaches: () => Promise<void>) {
  const [open, setOpen] = useState(false);
  const onApply = useCallback(
    (request: BulkUpdateCachesRequest) => applyBulkUpdate(request, t, showToast, reloadStatusAndCaches),
    [reloadStatusAndCaches, showToast, t],
  );
  return useMemo(() => ({ open, show: () => setOpen(true), close: () => setOpen(false), onApply }), [open, onApply]);
}
