// The shared state of the page's long runs: whether an import or an export runs, the progress the modal
// progress dialog shows, and the summary of the last import. The file imports and exports, the browser's
// downloads and the transfer between databases write it; the top bar and the dialogs read it.
import { createContext, useContext, useEffect } from "react";
import { listen } from "./bridge";
import { createStore, useStore, type Store } from "./store";
import type { ImportReport, TransferProgress } from "./types";

export interface TransferState {
  importing: boolean;
  exporting: boolean;
  progress: TransferProgress | null;
  report: ImportReport | null;
}

export type RunKind = "import" | "export" | "transfer";

export interface TransferStore extends Store<TransferState> {
  // Starts a run; with a progress the modal dialog shows it and takes the back end's progress events.
  begin: (kind: RunKind, progress: TransferProgress | null) => void;
  setProgress: (progress: TransferProgress | null) => void;
  // Ends a run: the dialog closes, later progress events are ignored.
  end: (kind: RunKind) => void;
  showReport: (report: ImportReport | null) => void;
  // True while a run shows the modal dialog.
  modalActive: () => boolean;
}

const busyFlag = (kind: RunKind, on: boolean): Partial<TransferState> =>
  kind === "import" ? { importing: on } : kind === "export" ? { exporting: on } : {};

export function createTransferStore(): TransferStore {
  const store = createStore<TransferState>({ importing: false, exporting: false, progress: null, report: null });
  let modal = false;
  return {
    ...store,
    begin(kind, progress) {
      if (progress) modal = true;
      store.set({ ...busyFlag(kind, true), ...(progress ? { progress } : {}) });
    },
    setProgress: (progress) => store.set({ progress }),
    end(kind) {
      modal = false;
      store.set({ ...busyFlag(kind, false), progress: null });
    },
    showReport: (report) => store.set({ report }),
    modalActive: () => modal,
  };
}

// The back end's progress events of the running command, shown while a run holds the modal dialog.
export function useTransferEvents(store: TransferStore) {
  useEffect(
    () =>
      listen<TransferProgress>("transfer-progress", (payload) => {
        if (store.modalActive() && payload) store.setProgress(payload);
      }),
    [store],
  );
}

export const TransferContext = createContext<TransferStore | null>(null);

export function useTransferStore(): TransferStore {
  const store = useContext(TransferContext);
  if (!store) throw new Error("useTransferStore outside a TransferContext");
  return store;
}

export function useTransfer<T>(select: (s: TransferState) => T): T {
  return useStore(useTransferStore(), select);
}
