// The shell's window-wide wiring: back-end events (detached map, the macro's browser request) and file drags
// from the platform.
import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { invoke, listen, pageReady } from "../../lib/bridge";
import type { TabId } from "../../features/topbar";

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
