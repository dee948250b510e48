// The GC-code import dialog's hand-over: placeholder caches for the new codes, the reload, and either the
// Project-GC list of the inserted codes or the first inserted cache shown in the table.
import { useCallback, useLayoutEffect, useMemo, useRef, useState } from "react";
import { errorText, invoke } from "../../lib/bridge";
import type { Dictionary } from "../../lib/i18n";
import type { ShowToast } from "../../lib/toast";
import type { CacheRecord, DbStatus } from "../../lib/types";

export interface GcCodeImportDeps {
  status: DbStatus;
  caches: readonly CacheRecord[];
  t: Dictionary;
  showToast: ShowToast;
  reloadStatusAndCaches: () => Promise<void>;
  showInTable: (code: string) => void;
  // sends codes to Project-GC as a new list of the given name
  onSendCodesToProjectGc?: (codes: string[], listName: string) => void;
}

export function useGcCodeImport(d: GcCodeImportDeps) {
  const [open, setOpen] = useState(false);
  const deps = useRef(d);
  useLayoutEffect(() => {
    deps.current = d;
  });
  const existingGcCodes = useMemo(() => new Set(d.caches.map((c) => c.gcCode.toUpperCase())), [d.caches]);

  const onImport = useCallback(async (codes: string[], userData1: string, sendToProjectGc: boolean) => {
    const { status, t, showToast, reloadStatusAndCaches, showInTable, onSendCodesToProjectGc } = deps.current;
    if (!status.activePath || codes.length === 0) return;
    let answer;
    try {
      answer = await invoke("import_gc_codes", { gcCodes: codes, userData1: userData1 === "" ? null : userData1 });
    } catch (err) {
      showToast("error", errorText(err));
      return;
    }
    await reloadStatusAndCaches();
    if (answer.inserted > 0) {
      showToast("success", t.importCodesSuccessToast(answer.inserted, answer.alreadyExists));
      if (sendToProjectGc && onSendCodesToProjectGc) {
        onSendCodesToProjectGc(answer.insertedCodes, `TRVN_${status.activeName || "Export"}`);
      } else if (answer.insertedCodes[0]) {
        showInTable(answer.insertedCodes[0]);
      }
    } else {
      showToast("success", t.importCodesAllExistedToast(answer.alreadyExists));
    }
  }, []);

  return {
    open,
    openDialog: useCallback(() => setOpen(true), []),
    close: useCallback(() => setOpen(false), []),
    existingGcCodes,
    onImport,
  };
}
