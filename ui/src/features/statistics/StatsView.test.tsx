import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { dictionaries } from "../../lib/i18n";
import type { CacheRecord, DbStatus } from "../../lib/types";
import { StatsView, type StatsViewProps } from "./StatsView";
import { foundCache } from "./testing/found";

afterEach(() => {
  cleanup();
  delete (window as { __TRVN__?: unknown }).__TRVN__;
});

// A bridge whose invoke answers get_own_log_stats and records every call.
function fakeBridge() {
  const calls: { cmd: string; args: unknown }[] = [];
  (window as { __TRVN__?: unknown }).__TRVN__ = {
    label: "main",
    invoke: async (cmd: string, args: unknown) => {
      calls.push({ cmd, args });
      return {
        totalLogs: 3,
        totalWords: 30,
        totalChars: 90,
        avgWords: 10,
        medianWords: 10,
        longestLog: null,
        shortestLog: null,
        tftcCount: 0,
        tftcPct: 0,
        topWords: [],
        matchedFinder: null,
      };
    },
  };
  return calls;
}

const status: DbStatus = {
  databasesDir: "/d",
  activePath: "/d/Finds.db",
  activeName: "Finds",
  cacheCount: 4,
  waypointCount: 0,
  logCount: 0,
  recentDatabases: [],
};

function props(over: Partial<StatsViewProps> = {}): StatsViewProps {
  const caches: CacheRecord[] = [
    foundCache({ gcCode: "GCA", foundDate: "2024-01-01" }),
    foundCache({ gcCode: "GCB", foundDate: "2024-01-02" }),
    foundCache({ gcCode: "GCC", foundDate: "2024-01-03" }),
    foundCache({ gcCode: "GCD", found: false }),
  ];
  return {
    dbStatus: status,
    caches,
    filteredCaches: caches.slice(2),
    isFiltered: false,
    labCacheFinds: 25,
    homeCoords: null,
    cacherName: "",
    lang: "de",
    t: dictionaries.de,
    visible: false,
    onShowInTable: () => {},
    onBackToCaches: () => {},
    onToast: () => {},
    ...over,
  };
}

const foundKpi = (c: HTMLElement) => c.querySelector('[data-kpi="found"] .stats-kpi-value')?.textContent;

describe("StatsView scope and Lab rules", () => {
  it("hides the scope switch without a filter and uses the whole database", () => {
    const { container } = render(<StatsView {...props()} />);
    expect(container.querySelector(".stats-scope")).toBeNull();
    expect(foundKpi(container)).toBe("28");
    expect(container.querySelector('[data-kpi="found"] .stats-kpi-sub')?.textContent).toBe("3 DB + 25 Labcaches");
  });

  it("counts the filtered scope without Lab finds and keeps the choice only while filtered", () => {
    const view = render(<StatsView {...props({ isFiltered: true })} />);
    expect(screen.getByText("Gesamte Datenbank (28)")).toBeTruthy();
    fireEvent.click(screen.getByText("Aktueller Filter (1)"));
    expect(foundKpi(view.container)).toBe("1");
    expect(view.container.querySelector('[data-kpi="found"] .stats-kpi-sub')?.textContent).toBe(
      "von 2 Caches (50,0 %)",
    );
    act(() => view.rerender(<StatsView {...props({ isFiltered: false })} />));
    expect(foundKpi(view.container)).toBe("28");
  });

  it("offers the whole database when the filter holds no find", () => {
    const p = props({ isFiltered: true });
    const view = render(<StatsView {...p} filteredCaches={[p.caches[3]!]} />);
    fireEvent.click(screen.getByText("Aktueller Filter (0)"));
    expect(view.container.querySelector('[data-empty="no-finds"]')).not.toBeNull();
    fireEvent.click(screen.getByText("Gesamte Datenbank anzeigen"));
    expect(foundKpi(view.container)).toBe("28");
  });

  it("makes every filled cell heat level 3 with a single find", () => {
    const view = render(
      <StatsView
        {...props({ caches: [foundCache({ foundDate: "2024-01-01", difficulty: 2, terrain: 2 })], labCacheFinds: 0 })}
      />,
    );
    expect(view.container.querySelector('[data-cell="2-2"]')?.className).toContain("lvl-3");
    expect(view.container.querySelector('[data-day="0-0"]')?.className).toContain("lvl-3");
  });
});

describe("StatsView back-end calls", () => {
  it("asks for the own-log statistics of the found filtered caches only while shown", async () => {
    const calls = fakeBridge();
    const p = props({ isFiltered: true, cacherName: " Anna " });
    const view = render(<StatsView {...p} />);
    await act(async () => {});
    expect(calls).toHaveLength(0);
    view.rerender(<StatsView {...p} visible />);
    // The view renders its country map first: allow for a slow, loaded machine.
    await screen.findByText("3 Fund-Logs", {}, { timeout: 10_000 });
    expect(calls).toEqual([{ cmd: "get_own_log_stats", args: { cacherName: " Anna ", gcCodes: null } }]);
    fireEvent.click(screen.getByText("Aktueller Filter (1)"));
    await waitFor(
      () => expect(calls[1]).toEqual({ cmd: "get_own_log_stats", args: { cacherName: " Anna ", gcCodes: ["GCC"] } }),
      { timeout: 10_000 },
    );
  }, 30_000);

  it("shows an error notice when the clipboard refuses and keeps the dialog open", async () => {
    fakeBridge();
    const onToast = vi.fn();
    Object.defineProperty(navigator, "clipboard", {
      configurable: true,
      value: { writeText: () => Promise.reject(new Error("Zugriff verweigert")) },
    });
    const view = render(<StatsView {...props({ onToast })} />);
    fireEvent.click(view.container.querySelector('[data-action="open-profile-html"]')!);
    fireEvent.click(view.container.querySelector('[data-action="copy-profile"]')!);
    await act(async () => {});
    expect(onToast).toHaveBeenCalledWith("error", "Zugriff verweigert");
    expect(view.container.querySelector('[data-dialog="stats-export"]')).not.toBeNull();
  });
});
