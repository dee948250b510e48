import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { TOAST_DURATION_MS, useToast } from "./toast";

describe("useToast", () => {
  let logged: unknown[];
  beforeEach(() => {
    vi.useFakeTimers();
    logged = [];
    window.__TRVN__ = {
      invoke: async (cmd: string, args: unknown) => {
        logged.push({ cmd, args });
        return null;
      },
    } as unknown as NonNullable<Window["__TRVN__"]>;
  });
  afterEach(() => {
    vi.useRealTimers();
    delete window.__TRVN__;
  });

  it("shows one toast and removes it after 4500 ms", () => {
    const { result } = renderHook(() => useToast());
    act(() => result.current.showToast("success", "Gespeichert"));
    expect(result.current.toast).toMatchObject({ kind: "success", text: "Gespeichert" });
    act(() => vi.advanceTimersByTime(TOAST_DURATION_MS - 1));
    expect(result.current.toast).not.toBeNull();
    act(() => vi.advanceTimersByTime(1));
    expect(result.current.toast).toBeNull();
  });

  it("a second toast replaces the first and the first one's timer does not remove it", () => {
    let clock = 1000;
    const { result } = renderHook(() => useToast(() => clock));
    act(() => result.current.showToast("info", "first"));
    clock += 3000;
    act(() => vi.advanceTimersByTime(3000));
    act(() => result.current.showToast("warning", "second"));
    act(() => vi.advanceTimersByTime(TOAST_DURATION_MS - 3000));
    expect(result.current.toast?.text).toBe("second");
    act(() => vi.advanceTimersByTime(3000));
    expect(result.current.toast).toBeNull();
  });

  it("toasts shown within the same millisecond still get distinct ids", () => {
    const { result } = renderHook(() => useToast(() => 5));
    act(() => result.current.showToast("info", "a"));
    const first = result.current.toast!.id;
    act(() => result.current.showToast("info", "b"));
    expect(result.current.toast!.id).not.toBe(first);
  });

  it("reports error toasts to the error log under ui.toast, and only those", () => {
    const { result } = renderHook(() => useToast());
    act(() => result.current.showToast("success", "fine"));
    act(() => result.current.showToast("error", "Datenbank-Sperre fehlgeschlagen"));
    expect(logged).toEqual([
      {
        cmd: "log_frontend_error",
        args: { source: "ui.toast", message: "Datenbank-Sperre fehlgeschlagen", details: null },
      },
    ]);
  });

  it("closes at once", () => {
    const { result } = renderHook(() => useToast());
    act(() => result.current.showToast("error", "x"));
    act(() => result.current.closeToast());
    expect(result.current.toast).toBeNull();
  });
});
