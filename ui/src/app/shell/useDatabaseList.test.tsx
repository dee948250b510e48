import { act, renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { DbStatus } from "../../lib/types";
import { EMPTY_STATUS, useDatabaseList } from "./useDatabaseList";

const status = (activePath: string): DbStatus => ({ ...EMPTY_STATUS, activePath, activeName: activePath });

// A bridge whose get_caches calls wait until the test answers them, each on its own.
function installBridge() {
  const lists: { resolve: (v: unknown) => void; reject: (e: unknown) => void }[] = [];
  window.__TRVN__ = {
    label: "main",
    invoke: async (cmd: string) => {
      if (cmd === "get_db_status") return status("Home.db");
      if (cmd === "get_caches") return new Promise((resolve, reject) => lists.push({ resolve, reject }));
      throw `command ${cmd} not found`;
    },
    listen: () => () => {},
  } as unknown as NonNullable<Window["__TRVN__"]>;
  return lists;
}

// The hook with its first load (as at the start) under way and its list asked for.
async function startLoading() {
  const lists = installBridge();
  const showToast = vi.fn();
  const { result } = renderHook(() => useDatabaseList(showToast));
  let reload!: Promise<void>;
  act(() => {
    reload = result.current.reloadStatusAndCaches();
  });
  await vi.waitFor(() => expect(lists.length).toBe(1));
  return { lists, showToast, result, reload };
}

afterEach(() => {
  delete (window as { __TRVN__?: unknown }).__TRVN__;
});

describe("useDatabaseList", () => {
  it("shows no error for a list overtaken by a switch whose reading ends unread", async () => {
    const { lists, showToast, result, reload } = await startLoading();
    let switched!: Promise<unknown>;
    act(() => {
      switched = result.current.loadList(async () => status("Zweite.db"), true);
    });
    await vi.waitFor(() => expect(lists.length).toBe(2));
    await act(async () => {
      lists[1].resolve([{ gcCode: "GCZ0001" }]);
      await switched;
      // The back end cancels the first reading: its call fails.
      lists[0].reject("Die Cache-Liste wurde nicht fertig gelesen: die Datenbank wurde geschlossen oder gewechselt.");
      await reload;
    });
    expect(showToast).not.toHaveBeenCalled();
    expect(result.current.caches).toEqual([{ gcCode: "GCZ0001" }]);
    expect(result.current.status.activePath).toBe("Zweite.db");
  });

  it("shows the error of the latest load", async () => {
    const { lists, showToast, reload } = await startLoading();
    await act(async () => {
      lists[0].reject("Lade-Task fehlgeschlagen: disk I/O error");
      await reload;
    });
    expect(showToast).toHaveBeenCalledWith("error", "Lade-Task fehlgeschlagen: disk I/O error");
  });
});
