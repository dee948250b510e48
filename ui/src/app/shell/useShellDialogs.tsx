// The shell's own dialogs (settings, help, about, the update notice and the tools) and the handlers that
// the top bar and the toolbar's menus call to open them.
import { useCallback, useState } from "react";
import type { Dictionary } from "../../lib/i18n";
import type { AppSettings, Language, UpdateCheckResult } from "../../lib/types";
import { AboutDialog, UpdateDialog } from "../../features/about";
import { SettingsDialog } from "../../features/settings-dialog";

export type ShellDialog = "settings" | "help" | "about" | null;

export interface ShellDialogHandlers {
  openSettings: () => void;
  openHelp: () => void;
  openAbout: () => void;
}

export function useShellDialogs() {
  const [dialog, setDialog] = useState<ShellDialog>(null);
  const close = useCallback(() => setDialog(null), []);
  const handlers: ShellDialogHandlers = {
    openSettings: useCallback(() => setDialog("settings"), []),
    openHelp: useCallback(() => setDialog("help"), []),
    openAbout: useCallback(() => setDialog("about"), []),
  };
  return { dialog, close, handlers };
}

interface ShellDialogsProps {
  dialog: ShellDialog;
  settings: AppSettings;
  lang: Language;
  t: Dictionary;
  updateInfo: UpdateCheckResult | null;
  onSettingsChange: (s: AppSettings) => void;
  onClearUpdateInfo: () => void;
  onClose: () => void;
}

export function ShellDialogs(p: ShellDialogsProps) {
  return (
    <>
      <SettingsDialog
        open={p.dialog === "settings"}
        settings={p.settings}
        t={p.t}
        onChange={p.onSettingsChange}
        onClose={p.onClose}
      />
      <AboutDialog open={p.dialog === "about"} lang={p.lang} t={p.t} onClose={p.onClose} />
      <UpdateDialog updateInfo={p.updateInfo} t={p.t} onClose={p.onClearUpdateInfo} />
    </>
  );
}
