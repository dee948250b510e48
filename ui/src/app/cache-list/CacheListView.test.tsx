import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { useState } from "react";
import { CacheListView, type ListCache, type ListTexts } from ".";
import { makeCache } from "../../lib/testing/makeCache";
import { DRAWER_TEXTS } from "../../features/cache-detail/testing/texts";
import { TABLE_TEXTS } from "../../features/cache-table/testing/texts";
import type { DrawerApi } from "../../features/cache-detail";

afterEach(cleanup);

const LIST_TEXTS: ListTexts = {
  emptyNoDbTitle: "No SQLite database active",
  emptyNoDbDesc: "Create or open one.",
  btnNewDb: "Create new database",
  btnOpenDb: "Open database",
  emptyDbTitle: (name: string) => `"${name}" is empty`,
  emptyDbDesc: "Import GPX files.",
  btnImportGpxLong: "Import GPX file",
  importing: "Importing...",
  btnImportGsak: "Import GSAK",
};

const texts = { ...TABLE_TEXTS, ...DRAWER_TEXTS, ...LIST_TEXTS };

const drawerApi = (): DrawerApi => ({
  getCacheDetail: vi.fn(async (code: string) => ({
    ...(makeCache({ gcCode: code }) as unknown as ListCache),
    longDescription: "Desc of " + code,
  })),
  getWaypoints: vi.fn(async () => [
    { code: "WP1", prefix: "WP", name: "Final", waypointType: "Final Location", lat: 50, lon: 8 },
  ]),
  getCacheAttributes: vi.fn(async () => []),
  getCacheLogs: vi.fn(async () => [
    { logId: "1", logDate: "2024-01-01", logType: "Found it", finder: "me", text: "TFTC", encoded: false },
  ]),
});

function View({
  dbPath,
  caches,
  importing = false,
  api = drawerApi(),
}: {
  dbPath: string | null;
  caches: ListCache[];
  importing?: boolean;
  api?: DrawerApi;
}) {
  const [selected, setSelected] = useState<string | null>(null);
  const [checked, setChecked] = useState<string[]>([]);
  const noop = () => {};
  return (
    <CacheListView
      dbPath={dbPath}
      dbName="Home"
      allCaches={caches}
      filtered={caches}
      loading={false}
      importing={importing}
      reference={{ point: null, custom: false }}
      language="en"
      texts={texts}
      api={{ getTableColumns: async () => null, saveTableColumns: async () => null }}
      drawerApi={api}
      selectedCode={selected}
      onSelect={setSelected}
      checkedCodes={checked}
      onCheckedCodesChange={setChecked}
      onToggleUserFlag={noop}
      onDeleteChecked={noop}
      onCopy={noop}
      copyKey={null}
      badge={() => ({ label: "T", className: "badge-tradi" })}
      viewState={null}
      onViewStateChange={noop}
      onNewDb={noop}
      onOpenDb={noop}
      onImportGpx={noop}
      onImportGsak={noop}
      onEdit={noop}
      onShowOnMap={noop}
      onOpenListing={noop}
      onDelete={noop}
      onSaveNote={async () => undefined}
    />
  );
}

const list = (n: number) =>
  Array.from({ length: n }, (_, i) => makeCache({ gcCode: `GC${i + 10}`, name: `Cache ${i}` }) as unknown as ListCache);

describe("CacheListView", () => {
  it("shows the empty states", () => {
    render(<View dbPath={null} caches={[]} />);
    expect(screen.getByText(LIST_TEXTS.emptyNoDbTitle)).toBeTruthy();
    cleanup();
    render(<View dbPath="/db/home.db" caches={[]} importing />);
    expect(screen.getByText('"Home" is empty')).toBeTruthy();
    expect((screen.getByText(LIST_TEXTS.importing) as HTMLButtonElement).disabled).toBe(true);
  });

  it("opens the drawer with logs and waypoints on a row click and closes it on a second click", async () => {
    const api = drawerApi();
    render(<View dbPath="/db/home.db" caches={list(3)} api={api} />);
    await act(async () => {});
    fireEvent.click(document.querySelector('tr[data-gc-code="GC11"]')!);
    await act(async () => {});
    expect(document.querySelector('.detail-drawer[data-gc-code="GC11"]')).not.toBeNull();
    expect(screen.getByText("TFTC")).toBeTruthy();
    expect(screen.getByText("Final")).toBeTruthy();
    expect(screen.getByText("Desc of GC11")).toBeTruthy();
    fireEvent.click(document.querySelector('tr[data-gc-code="GC11"]')!);
    expect(document.querySelector(".detail-drawer")).toBeNull();
  });
});
