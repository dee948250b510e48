// The shell's own dialogs (settings, help, about, the update notice, the tour planner and the mystery tools)
// and the handlers that the top bar and the toolbar's menus call to open them.
import { useCallback, useState } from "react";
import type { LatLon } from "../../lib/geo";
import type { Dictionary } from "../../lib/i18n";
import type { ToastKind } from "../../lib/toast";
import type { AppSettings, CacheRecord, Language, UpdateCheckResult } from "../../lib/types";
import { AboutDialog, UpdateDialog } from "../../features/about";
import { HelpDialog } from "../../features/help";
import { MysteryToolsDialog } from "../../features/mystery-tools";
import { SettingsDialog } from "../../features/settings-dialog";
import { TourPlannerDialog, tourOnOpen } from "../../features/tour-planner";

export type ShellDialog = "settings" | "help" | "about" | "tour" | "mystery" | null;

export interface ShellDialogHandlers {
  openSettings: () => void;
  openHelp: () => void;
  openAbout: () => void;
  // With one code the code joins the tour; with several they become the tour; with none an empty tour takes
  // the selection or the first 50 filtered caches.
  openTourPlanner: (codes?: string[]) => void;
  openMysteryTools: () => void;
}

interface TourSources {
  tourCodes: string[];
  setTourCodes: (codes: string[]) => void;
  checkedCodes: string[];
  filtered: CacheRecord[];
}

export function useShellDialogs(tour: TourSources) {
  const [dialog, setDialog] = useState<ShellDialog>(null);
  const [helpQuery, setHelpQuery] = useState("");
  const [helpSelected, setHelpSelected] = useState("getting-started");
  const close = useCallback(() => setDialog(null), []);
  const { tourCodes, setTourCodes, checkedCodes, filtered } = tour;
  const openTourPlanner = useCallback(
    (codes: string[] = []) => {
      setTourCodes(
        tourOnOpen(
          tourCodes,
          codes,
          checkedCodes,
          filtered.map((c) => c.gcCode),
        ),
      );
      setDialog("tour");
    },
    [tourCodes, setTourCodes, checkedCodes, filtered],
  );
  const handlers: ShellDialogHandlers = {
    openSettings: useCallback(() => setDialog("settings"), []),
    openHelp: useCallback(() => setDialog("help"), []),
    openAbout: useCallback(() => setDialog("about"), []),
    openTourPlanner,
    openMysteryTools: useCallback(() => setDialog("mystery"), []),
  };
  return {
    dialog,
    close,
    handlers,
    help: { query: helpQuery, setQuery: setHelpQuery, selected: helpSelected, setSelected: setHelpSelected },
  };
}

interface ShellDialogsProps {
  state: ReturnType<typeof useShellDialogs>;
  settings: AppSettings;
  lang: Language;
  t: Dictionary;
  updateInfo: UpdateCheckResult | null;
  dbName: string | null;
  hasActiveDb: boolean;
  allCaches: CacheRecord[];
  filteredCaches: CacheRecord[];
  checkedCodes: string[];
  selectedCache: CacheRecord | null;
  home: LatLon | null;
  tourCodes: string[];
  onChangeTourCodes: (codes: string[]) => void;
  onWaypointsChanged: () => void;
  onToast: (kind: ToastKind, text: string) => void;
  onSettingsChange: (s: AppSettings) => void;
  onClearUpdateInfo: () => void;
}

export function ShellDialogs(p: ShellDialogsProps) {
  const { dialog, close, help } = p.state;
  return (
    <>
      <SettingsDialog
        open={dialog === "settings"}
        settings={p.settings}
        t={p.t}
        onChange={p.onSettingsChange}
        onClose={close}
      />
      <HelpDialog
        open={dialog === "help"}
        lang={p.lang}
        t={p.t}
        query={help.query}
        selectedId={help.selected}
        onQueryChange={help.setQuery}
        onSelect={help.setSelected}
        onClose={close}
      />
      <AboutDialog open={dialog === "about"} lang={p.lang} t={p.t} onClose={close} />
      <TourPlannerDialog
        open={dialog === "tour"}
        dbName={p.dbName}
        allCaches={p.allCaches}
        filteredCaches={p.filteredCaches}
        selectedGcCodes={p.checkedCodes}
        tourCodes={p.tourCodes}
        homeCoords={p.home}
        lang={p.lang}
        t={p.t}
        onChangeTourCodes={p.onChangeTourCodes}
        onToast={p.onToast}
        onClose={close}
      />
      <MysteryToolsDialog
        open={dialog === "mystery"}
        selectedCache={p.selectedCache}
        homeCoords={p.home}
        hasActiveDb={p.hasActiveDb}
        lang={p.lang}
        t={p.t}
        onWaypointsChanged={p.onWaypointsChanged}
        onToast={p.onToast}
        onClose={close}
      />
      <UpdateDialog updateInfo={p.updateInfo} t={p.t} onClose={p.onClearUpdateInfo} />
    </>
  );
}
