// The main window's side of the detached map: detach and dock, the state pushed to the map window on every
// change, and the map window's actions carried out here.
import { useCallback, useEffect, useLayoutEffect, useRef, type MutableRefObject } from "react";
import { emitTo, errorText, invoke, listen } from "../../lib/bridge";
import type { Dictionary } from "../../lib/i18n";
import type { ToastKind } from "../../lib/toast";
import type { MapViewState } from "../../features/map";
import type { TabId } from "../../features/topbar";
import {
  ACTION_EVENT,
  DETACHED_LABEL,
  SYNC_EVENT,
  readAction,
  type DetachedMapAction,
  type DetachedMapState,
} from "./detachedMap";

export interface DetachedMapHandlers {
  selectCode: (code: string | null) => void;
  clearFocus: () => void;
  showInTable: (code: string) => void;
  // false when the code is not in the list (nothing is opened)
  editCache?: (code: string, tab: string) => boolean;
  openListing: (url: string) => void;
  openFilter?: () => void;
  setMapArea: (area: unknown) => void;
  resetFilters: () => void;
  createDb: () => void;
  openDb: () => void;
  importGpx: () => void;
}

interface Input {
  mapDetached: boolean;
  setMapDetached: (v: boolean) => void;
  activeTabRef: MutableRefObject<TabId>;
  setActiveTab: (tab: TabId) => void;
  mapStateRef: MutableRefObject<MapViewState | null>;
  state: Omit<DetachedMapState, "persistedState">;
  t: Dictionary;
  showToast: (kind: ToastKind, text: string) => void;
  handlers: DetachedMapHandlers;
}

const ignore = () => {};

export function useDetachedMap(p: Input) {
  const latest = useRef(p);
  useLayoutEffect(() => {
    latest.current = p;
  });
  const { mapDetached, setMapDetached, setActiveTab, mapStateRef } = p;

  const sync = useCallback(() => {
    const { state, mapStateRef } = latest.current;
    const payload: DetachedMapState = { ...state, persistedState: mapStateRef.current };
    emitTo(DETACHED_LABEL, SYNC_EVENT, payload).catch(ignore);
  }, []);

  const detach = useCallback(async () => {
    try {
      await invoke("open_detached_map_window", { title: latest.current.t.mapDetachedWindowTitle });
      setMapDetached(true);
      if (latest.current.activeTabRef.current === "map") setActiveTab("caches");
    } catch (err) {
      latest.current.showToast("error", errorText(err));
    }
  }, [setMapDetached, setActiveTab]);

  const bringForward = useCallback(() => {
    invoke("open_detached_map_window", { title: latest.current.t.mapDetachedWindowTitle }).catch(ignore);
  }, []);

  const dock = useCallback(
    (state?: MapViewState | null) => {
      if (state) mapStateRef.current = state;
      setMapDetached(false);
      setActiveTab("map");
      invoke("close_detached_map_window").catch(ignore);
      invoke("focus_main_window").catch(ignore);
    },
    [mapStateRef, setMapDetached, setActiveTab],
  );

  // The whole state goes to the map window whenever a field of it changes (the shell memoises it on its
  // fields).
  const { state } = p;
  useEffect(() => {
    if (mapDetached && state) sync();
  }, [mapDetached, state, sync]);

  useEffect(() => {
    const focusMain = () => invoke("focus_main_window").catch(ignore);
    const act = (action: DetachedMapAction) => {
      const h = latest.current.handlers;
      switch (action.type) {
        case "ready":
          sync();
          break;
        case "select-code":
          h.selectCode(action.code);
          break;
        case "clear-focus":
          h.clearFocus();
          break;
        case "show-in-table":
          h.showInTable(action.code);
          focusMain();
          break;
        case "edit-cache":
          if (h.editCache?.(action.code, action.tab)) focusMain();
          break;
        case "open-listing":
          h.openListing(action.url);
          break;
        case "open-filter":
          if (h.openFilter) {
            h.openFilter();
            focusMain();
          }
          break;
        case "set-map-area":
          h.setMapArea(action.area);
          break;
        case "reset-filters":
          h.resetFilters();
          break;
        case "create-db":
          focusMain();
          h.createDb();
          break;
        case "open-db":
          focusMain();
          h.openDb();
          break;
        case "import-gpx":
          focusMain();
          h.importGpx();
          break;
        case "persist-state":
          latest.current.mapStateRef.current = action.state;
          break;
        case "dock-map":
          dock(action.state);
          break;
      }
    };
    return listen(ACTION_EVENT, (raw) => {
      const action = readAction(raw);
      if (action) act(action);
    });
  }, [sync, dock]);

  return { detach, dock, bringForward };
}
