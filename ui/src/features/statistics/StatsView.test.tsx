import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { dictionaries } from "../../lib/i18n";
import type { CacheRecord, DbStatus } from "../../lib/types";
import { StatsView, type StatsViewProps } from "./StatsView";
import { foundCache } from "./testing/found";

afterEach(cleanup);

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
