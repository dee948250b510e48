import { act, renderHook, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { normalizeSettings } from "./settings";
import type { AppSettings } from "./types";
import { useSettingsStore } from "./useSettingsStore";

interface Pending {
  args: { settings: AppSettings };
  resolve: (answer: unknown) => void;
}

// A bridge whose save answers wait until the test releases them; get_app_settings answers `stored`.
function installBridge(stored: AppSettings) {
  const saves: Pending[] = [];
  window.__TRVN__ = {
    label: "main",
    invoke: (cmd: string, args: Record<string, unknown>) => {
      if (cmd === "get_app_settings") return Promise.resolve(stored);
      if (cmd === "save_app_settings")
        return new Promise((resolve) => saves.push({ args: args as Pending["args"], resolve }));
      return Promise.resolve(null);
    },
    listen: () => () => {},
  } as unknown as NonNullable<Window["__TRVN__"]>;
  return saves;
}

afterEach(() => {
  delete window.__TRVN__;
  localStorage.clear();
});

describe("useSettingsStore", () => {
  const base = normalizeSettings({ language: "de", cacherName: "Alt", checkForUpdates: false });

  it("takes the settings as stored from the save's answer", async () => {
    const saves = installBridge(base);
    const { result } = renderHook(() => useSettingsStore());
    await waitFor(() => expect(result.current.settings.cacherName).toBe("Alt"));
    act(() => result.current.handleSettingsChange({ ...result.current.settings, cacherName: "Neu" }));
    expect(result.current.settings.cacherName).toBe("Neu");
    // Another process stored the home coordinates and English meanwhile.
    const stored = { ...saves[0].args.settings, language: "en", homeLat: 50.1, homeLon: 8.6 };
    await act(async () => saves[0].resolve(stored));
    expect(result.current.settings).toEqual(normalizeSettings(stored));
    expect(result.current.settings.language).toBe("en");
  });

  it("keeps its settings when a save answers no settings object", async () => {
    const saves = installBridge(base);
    const { result } = renderHook(() => useSettingsStore());
    await waitFor(() => expect(result.current.settings.cacherName).toBe("Alt"));
    act(() => result.current.handleSettingsChange({ ...result.current.settings, cacherName: "Neu" }));
    await act(async () => saves[0].resolve(null));
    expect(result.current.settings.cacherName).toBe("Neu");
  });

  it("drops the answer of a save that a newer change overtook", async () => {
    const saves = installBridge(base);
    const { result } = renderHook(() => useSettingsStore());
    await waitFor(() => expect(result.current.settings.cacherName).toBe("Alt"));
    act(() => result.current.handleSettingsChange({ ...result.current.settings, cacherName: "Eins" }));
    act(() => result.current.handleSettingsChange({ ...result.current.settings, cacherName: "Zwei" }));
    await act(async () => saves[0].resolve(saves[0].args.settings));
    expect(result.current.settings.cacherName).toBe("Zwei");
    await act(async () => saves[1].resolve({ ...saves[1].args.settings, language: "en" }));
    expect(result.current.settings.cacherName).toBe("Zwei");
    expect(result.current.settings.language).toBe("en");
  });
});
