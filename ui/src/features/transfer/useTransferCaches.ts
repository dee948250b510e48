// The transfer dialog's state: the codes it was opened on (null: closed), and the transfer itself with the
// modal progress, the reload and the toast. A move that took the selected cache away clears the selection.
import { useCallback, useMemo, useState, type Dispatch, type SetStateAction } from "react";
import { errorText, invoke } from "../../lib/bridge";
import type { Dictionary } from "../../lib/i18n";
import type { ShowToast } from "../../lib/toast";
import type { TransferStore } from "../../lib/transfer";
import type { CacheRecord, TransferCachesRequest } from "../../lib/types";

// The label of a transfer's progress before its first event: the new database's name, else "Datenbank".
export function transferLabel(request: TransferCachesRequest): string {
  const name = (request.newTargetDbName ?? "").trim();
  return name === "" ? "Datenbank" : name;
}

export interface TransferCachesDeps {
  t: Dictionary;
  showToast: ShowToast;
  // reloads the list; the caches shown afterwards (null: an older reload's answer, not shown)
  loadList: () => Promise<{ caches: CacheRecord[] } | null>;
  setSelectedCode: Dispatch<SetStateAction<string | null>>;
  transfer: TransferStore;
}

export function useTransferCaches(d: TransferCachesDeps) {
  // null: closed; otherwise the codes the dialog was opened on (empty: none given)
  const [codes, setCodes] = useState<string[] | null>(null);
  const { t, showToast, loadList, setSelectedCode, transfer } = d;

  const onTransfer = useCallback(
    async (request: TransferCachesRequest): Promise<string | null> => {
      transfer.begin("transfer", {
        kind: "export",
        stage: "loading",
        current: 0,
        total: request.gcCodes.length,
        label: transferLabel(request),
      });
      try {
        const result = await invoke("transfer_caches_to_database", { request });
        const shown = await loadList();
        if (shown && result.mode === "move" && result.deletedFromSource > 0) {
          const kept = new Set(shown.caches.map((c) => c.gcCode));
          setSelectedCode((code) => (code !== null && kept.has(code) ? code : null));
        }
        showToast(
          "success",
          t.toastTransferDone(result.mode, result.targetName, result.copied, result.updated, result.skipped),
        );
        return null;
      } catch (err) {
        return errorText(err);
      } finally {
        transfer.end("transfer");
      }
    },
    [loadList, setSelectedCode, showToast, t, transfer],
  );

  return useMemo(
    () => ({ codes, open: (given?: string[]) => setCodes(given ?? []), close: () => setCodes(null), onTransfer }),
    [codes, onTransfer],
  );
}
