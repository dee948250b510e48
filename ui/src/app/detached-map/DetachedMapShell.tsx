// The detached map window's page: the map of the main window's state, with its own copy of the cache list
// bound to the main window's data revision; every user action goes back to the main window.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { emitTo, invoke, listen, pageReady } from "../../lib/bridge";
import { dictionaryFor } from "../../lib/i18n";
import { applyThemeAndLanguage, readMirror } from "../../lib/settings";
import type { CacheRecord, Language, ThemeSetting } from "../../lib/types";
import { MapView, type MapViewState } from "../../features/map";
import { ACTION_EVENT, SYNC_EVENT, type DetachedMapAction, type DetachedMapState } from "../shell/detachedMap";

const MAIN_LABEL = "main";

function send(action: DetachedMapAction) {
  emitTo(MAIN_LABEL, ACTION_EVENT, action).catch(() => {});
}

// Language and theme before the first state: from the settings mirror.
function mirrorLook(): { language: Language; theme: ThemeSetting } {
  const m = readMirror();
  return {
    language: m.language === "en" ? "en" : "de",
    theme: m.theme === "light" || m.theme === "system" ? m.theme : "dark",
  };
}

export function DetachedMapShell() {
  const [state, setState] = useState<DetachedMapState | null>(null);
  const [list, setList] = useState<{ caches: CacheRecord[]; revision: number }>({ caches: [], revision: -1 });
  const keptRef = useRef<MapViewState | null>(null);
  const gotFirst = useRef(false);

  // The sync listener, then "ready" (once more after 250 ms when nothing has arrived).
  useEffect(() => {
    const off = listen<DetachedMapState>(SYNC_EVENT, (payload) => {
      if (!payload || typeof payload !== "object") return;
      if (!gotFirst.current) {
        gotFirst.current = true;
        keptRef.current = payload.persistedState ?? null;
      }
      setState(payload);
    });
    send({ type: "ready" });
    const again = setTimeout(() => {
      if (!gotFirst.current) send({ type: "ready" });
    }, 250);
    pageReady();
    return () => {
      clearTimeout(again);
      off();
    };
  }, []);

  const look = state ? { language: state.language, theme: state.theme } : mirrorLook();
  const language: Language = look.language === "en" ? "en" : "de";
  useEffect(() => applyThemeAndLanguage({ ...readMirror(), language, theme: look.theme }), [language, look.theme]);

  // The window's title follows the main window's language.
  const stateLanguage = state?.language;
  useEffect(() => {
    if (!stateLanguage) return;
    invoke("set_detached_map_title", { title: dictionaryFor(stateLanguage).mapDetachedWindowTitle }).catch(() => {});
  }, [stateLanguage]);

  // Its own cache list, loaded again when the database or the data revision changes.
  const activePath = state?.dbStatus.activePath ?? null;
  const revision = state?.dataRevision ?? null;
  const hasState = state !== null;
  useEffect(() => {
    if (!hasState || revision === null) return;
    if (!activePath) {
      setList({ caches: [], revision });
      return;
    }
    let current = true;
    invoke("get_caches")
      .then((caches) => {
        if (current) setList({ caches, revision });
      })
      .catch(() => {});
    return () => {
      current = false;
    };
  }, [hasState, activePath, revision]);

  const shown = useMemo(() => {
    if (!state || !state.isFiltered || !Array.isArray(state.filteredCodes)) return list.caches;
    const codes = new Set(state.filteredCodes);
    return list.caches.filter((c) => codes.has(c.gcCode));
  }, [state, list.caches]);

  const onPersist = useCallback((s: MapViewState) => send({ type: "persist-state", state: s }), []);

  if (!state) return <div className="detached-map-shell detached-map-loading" data-shell="detached-map" />;
  const t = dictionaryFor(language);
  const focusCode = list.revision === state.dataRevision ? state.focusCode : null;
  return (
    <div className="detached-map-shell" data-shell="detached-map">
      <MapView
        dbStatus={state.dbStatus}
        caches={shown}
        totalCacheCount={state.totalCacheCount}
        isFiltered={state.isFiltered}
        activeFilterCount={state.activeFilterCount}
        selectedCode={state.selectedCode}
        focusCode={focusCode}
        homeCoords={state.homeCoords}
        refPoint={state.refPoint}
        radiusOverlay={state.radiusOverlay}
        mapArea={state.mapArea}
        persistedStateRef={keptRef}
        lang={language}
        t={t}
        isDetached
        onSelectCode={(code) => send({ type: "select-code", code })}
        onClearFocus={() => send({ type: "clear-focus" })}
        onShowInTable={(code) => send({ type: "show-in-table", code })}
        onEditCache={(cache, tab) => send({ type: "edit-cache", code: cache.gcCode, tab })}
        onOpenListing={(url) => send({ type: "open-listing", url })}
        onOpenFilter={() => send({ type: "open-filter" })}
        onResetFilters={() => send({ type: "reset-filters" })}
        onSetMapArea={(area) => send({ type: "set-map-area", area })}
        onCreateDb={() => send({ type: "create-db" })}
        onOpenDb={() => send({ type: "open-db" })}
        onImportGpx={() => send({ type: "import-gpx" })}
        onToggleDetach={() => send({ type: "dock-map", state: keptRef.current })}
        onPersistedStateChange={onPersist}
      />
    </div>
  );
}
