// The shell's window-wide wiring: back-end events (detached map, the macro's browser request), the find key and the context menu, and file drags from the platform.
import { useEffect, useLayoutEffect, useRef, useState, type RefObject } from "react";
import { invoke, listen, pageReady } from "../../lib/bridge";
import type { TabId } from "../../features/topbar";
import { actionForKey, isEnabled } from "../../lib/actions";
import { classifyKey, isEditableTarget, WINDOW_ACTIONS } from "./keyboard";

// Start-up: event listeners, the status and the list, the detached-map state; then tells the platform the
// page is ready.
export function useStartup(reloadStatusAndCaches: () => Promise<void>, setActiveTab: (tab: TabId) => void) {
  const [mapDetached, setMapDetached] = useState(false);
  useEffect(() => {
    let current = true;
    const offs: (() => void)[] = [];
    offs.push(listen("gc-macro-show-browser", () => current && setActiveTab("geocaching")));
    void reloadStatusAndCaches();
    invoke("is_detached_map_open")
      .then((open) => current && open === true && setMapDetached(true))
      .catch(() => {});
    offs.push(listen("detached-map-closed", () => current && setMapDetached(false)));
    pageReady();
    return () => {
      current = false;
      for (const off of offs) off();
    };
  }, [reloadStatusAndCaches, setActiveTab]);
  return { mapDetached, setMapDetached };
}

// Ctrl+F goes to the caches tab's search field (not on the macros tab, nor when a view took the key); the
// browser's context menu shows only on editable fields.
export function useWindowKeys(activeTab: RefObject<TabId>, setActiveTab: (tab: TabId) => void) {
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const action = actionForKey(WINDOW_ACTIONS, e);
      if (action) {
        const context = {
          activeTab: activeTab.current,
          handledByView: e.defaultPrevented,
          focusSearch: () => {
            setActiveTab("caches");
            setTimeout(() => {
              const input = document.getElementById("cache-search-input");
              if (input instanceof HTMLInputElement) {
                input.focus();
                input.select();
              }
            }, 0);
          },
        };
        e.preventDefault();
        if (isEnabled(action, context)) action.perform(context);
      } else if (classifyKey(e) === "suppress") e.preventDefault();
    };
    const onContext = (e: MouseEvent) => {
      if (!isEditableTarget(e.target)) e.preventDefault();
    };
    window.addEventListener("keydown", onKey);
    document.addEventListener("contextmenu", onContext);
    return () => {
      window.removeEventListener("keydown", onKey);
      document.removeEventListener("contextmenu", onContext);
    };
  }, [activeTab, setActiveTab]);
}

// File drags onto the window come from the platform; the overlay shows while files are over it. Dropped
// files go to `onDrop` (the latest one given).
export function useFileDrop(onDrop: (paths: string[]) => void) {
  const [dragOver, setDragOver] = useState(false);
  const droppedPaths = useRef(onDrop);
  useLayoutEffect(() => {
    droppedPaths.current = onDrop;
  }, [onDrop]);
  useEffect(() => {
    let current = true;
    const show = () => current && setDragOver(true);
    const hide = () => current && setDragOver(false);
    const offs = [
      listen("trvn://drag-enter", show),
      listen("trvn://drag-over", show),
      listen("trvn://drag-leave", hide),
      listen<{ paths?: unknown }>("trvn://drag-drop", (payload) => {
        hide();
        const paths = Array.isArray(payload?.paths)
          ? payload.paths.filter((p): p is string => typeof p === "string")
          : [];
        if (current && paths.length > 0) droppedPaths.current(paths);
      }),
    ];
    return () => {
      current = false;
      for (const off of offs) off();
    };
  }, []);
  return dragOver;
}
