// The shell's bulk edit and transfer actions: the dialogs' open state, the commands, reloads and toasts.
import { useCallback, useMemo, useState } from "react";
import { errorText, invoke } from "../../lib/bridge";
import type { Dictionary } from "../../lib/i18n";
import type { ShowToast } from "../../lib/toast";
import type { TransferStore } from "../../lib/transfer";
import type { BulkUpdateCachesRequest, TransferCachesRequest } from "../../lib/types";
import type { LoadedList } from "./useDatabaseList";

// The label of a transfer's progress before its first event: the new database's name, else "Datenbank".
export function transferLabel(request: TransferCachesRequest): string {
  const name = (request.newTargetDbName ?? "").trim();
  return name === "" ? "Datenbank" : name;
}

interface Deps {
  t: Dictionary;
  showToast: ShowToast;
  loadList: () => Promise<LoadedList | null>;
  setSelectedCode: React.Dispatch<React.SetStateAction<string | null>>;
  reloadStatusAndCaches: () => Promise<void>;
  transfer: TransferStore;
}

export function useBulkAndTransfer(d: Deps) {
  const [bulkOpen, setBulkOpen] = useState(false);
  // null: closed; otherwise the codes the dialog was opened on (empty: none given)
  const [transferCodes, setTransferCodes] = useState<string[] | null>(null);
  const { t, showToast, loadList, setSelectedCode, reloadStatusAndCaches, transfer } = d;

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
    () => ({
      bulkOpen,
      openBulkEdit: () => setBulkOpen(true),
      closeBulkEdit: () => setBulkOpen(false),
      onApply,
      transferCodes,
      onOpenTransferCaches: (codes?: string[]) => setTransferCodes(codes ?? []),
      closeTransfer: () => setTransferCodes(null),
      onTransfer,
    }),
    [bulkOpen, onApply, transferCodes, onTransfer],
  );
}
