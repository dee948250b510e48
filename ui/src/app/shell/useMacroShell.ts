// The shell's side of macros: the list reload after an import, the popup request a running macro shows and
// its answer, and the filter and selection a finished run asks for.
import { useCallback, useEffect, useState } from "react";
import { errorText, invoke, listen } from "../../lib/bridge";
import type { ShowToast } from "../../lib/toast";
import type { MacroFilterAction, MacroUiRequest, MacroUiResponse, SavedFilter } from "../../lib/types";
import { defaultCacheFilter, normalizeCacheFilter, type CacheFilter } from "../../features/filters";
import { macroFilterOutcome, type FilterModel } from "./shellRules";

const FILTER_MODEL: FilterModel<CacheFilter> = {
  defaultFilter: defaultCacheFilter,
  normalize: normalizeCacheFilter,
  withGcCodes: (filter, gcCodes) => ({ ...filter, gcCodes }),
};

interface MacroShellInputs {
  savedFilters: SavedFilter[];
  setFilter: (filter: CacheFilter) => void;
  setActivePresetId: (id: string) => void;
  setSearchText: (text: string) => void;
  setCheckedCodes: (codes: string[]) => void;
  showToast: ShowToast;
}

export function useMacroShell(inputs: MacroShellInputs) {
  const { savedFilters, setFilter, setActivePresetId, setSearchText, setCheckedCodes, showToast } = inputs;
  const [reload, setReload] = useState<{ token: number; name: string | null }>({ token: 0, name: null });
  const [uiRequest, setUiRequest] = useState<MacroUiRequest | null>(null);

  useEffect(() => listen<MacroUiRequest>("macro-ui-request", (payload) => setUiRequest(payload)), []);

  const onMacroImported = useCallback((name: string) => setReload((r) => ({ token: r.token + 1, name })), []);
  const onSelectMacroConsumed = useCallback(() => setReload((r) => (r.name === null ? r : { ...r, name: null })), []);

  const respond = useCallback(
    (requestId: string, response: MacroUiResponse) => {
      setUiRequest((current) => (current?.requestId === requestId ? null : current));
      invoke("submit_macro_ui_response", { requestId, response }).catch((err: unknown) =>
        showToast("error", errorText(err)),
      );
    },
    [showToast],
  );

  const applyMacroFilter = useCallback(
    (action: MacroFilterAction) => {
      const outcome = macroFilterOutcome(action, FILTER_MODEL);
      const { change } = outcome;
      if (change.kind === "clear") {
        setFilter(defaultCacheFilter());
        setActivePresetId("");
      } else if (change.kind === "preset") {
        const preset = savedFilters.find((f) => f.id === change.presetId);
        if (preset) {
          setFilter(normalizeCacheFilter(preset.filter));
          setActivePresetId(preset.id);
        }
      } else if (change.kind === "filter") {
        setFilter(change.filter);
        setActivePresetId("");
      }
      if (outcome.searchText !== null) setSearchText(outcome.searchText);
      if (outcome.selection !== null) setCheckedCodes(outcome.selection);
    },
    [savedFilters, setFilter, setActivePresetId, setSearchText, setCheckedCodes],
  );

  return { reload, onMacroImported, onSelectMacroConsumed, uiRequest, respond, applyMacroFilter };
}
