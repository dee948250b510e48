// The settings store of the page shell: starts from the mirror, replaces it with the back end's settings,
// starts the update check once, writes every change to both and takes the settings as the back end stored
// them.
import { useCallback, useEffect, useRef, useState } from "react";
import { invoke } from "./bridge";
import { applyThemeAndLanguage, normalizeSettings, readMirror, writeMirror } from "./settings";
import type { AppSettings, UpdateCheckResult } from "./types";

export interface SettingsStore {
  settings: AppSettings;
  updateInfo: UpdateCheckResult | null;
  clearUpdateInfo: () => void;
  handleSettingsChange: (settings: AppSettings) => void;
}

export async function loadSettingsAtStart(
  mirror: AppSettings,
  onSettings: (s: AppSettings) => void,
  onUpdate: (u: UpdateCheckResult) => void,
  isCurrent: () => boolean,
): Promise<void> {
  let checkForUpdates = mirror.checkForUpdates;
  try {
    const answer = normalizeSettings(await invoke("get_app_settings"));
    if (!isCurrent()) return;
    onSettings(answer);
    writeMirror(answer);
    checkForUpdates = answer.checkForUpdates;
  } catch {
    // the mirror's settings stay in force
  }
  if (!checkForUpdates || !isCurrent()) return;
  try {
    const update = await invoke("check_for_updates");
    if (isCurrent() && update && update.updateAvailable === true) onUpdate(update);
  } catch {
    // a failed update check is not shown
  }
}

export function useSettingsStore(): SettingsStore {
  const [settings, setSettings] = useState<AppSettings>(() => readMirror());
  const [updateInfo, setUpdateInfo] = useState<UpdateCheckResult | null>(null);
  const started = useRef(false);

  useEffect(() => {
    if (started.current) return;
    started.current = true;
    let current = true;
    void loadSettingsAtStart(readMirror(), setSettings, setUpdateInfo, () => current);
    return () => {
      current = false;
      started.current = false;
    };
  }, []);

  useEffect(() => applyThemeAndLanguage(settings), [settings]);

  // Only the newest save's answer is taken: an older one would undo a change made since.
  const lastSave = useRef(0);
  const handleSettingsChange = useCallback((next: AppSettings) => {
    setSettings(next);
    writeMirror(next);
    const save = ++lastSave.current;
    invoke("save_app_settings", { settings: next })
      .then((answer) => {
        if (save !== lastSave.current || answer === null || typeof answer !== "object") return;
        // The settings as stored: another window of the program may have saved some of them meanwhile.
        const stored = normalizeSettings(answer);
        setSettings(stored);
        writeMirror(stored);
      })
      .catch(() => {});
  }, []);

  const clearUpdateInfo = useCallback(() => setUpdateInfo(null), []);

  return { settings, updateInfo, clearUpdateInfo, handleSettingsChange };
}
