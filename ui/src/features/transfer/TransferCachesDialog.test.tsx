import type { ComponentProps } from "react";
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { de } from "../../lib/i18n/de";
import type { DbStatus } from "../../lib/types";
import { TransferCachesDialog } from "./TransferCachesDialog";

afterEach(cleanup);

const status: DbStatus = {
  databasesDir: "/data/databases",
  activePath: "/data/databases/Home.db",
  activeName: "Home",
  cacheCount: 12,
  waypointCount: 0,
  logCount: 0,
  recentDatabases: [],
};

type Codes = Pick<
  ComponentProps<typeof TransferCachesDialog>,
  "selectedGcCodes" | "filteredGcCodes" | "allGcCodes" | "overrideGcCodes"
>;

// The dialog opened on these codes over a database without others; answers its transfer callback.
function openDialog(codes: Codes) {
  const onTransfer = vi.fn(async () => null);
  render(
    <TransferCachesDialog
      open
      dbStatus={status}
      {...codes}
      isFiltered={false}
      t={de}
      language="de"
      onTransfer={onTransfer}
      onClose={() => {}}
    />,
  );
  return onTransfer;
}

describe("TransferCachesDialog", () => {
  it("puts the codes it was opened on in place of the selection", () => {
    const ten = Array.from({ length: 10 }, (_, i) => `GC${i}`);
    const onTransfer = openDialog({
      selectedGcCodes: ten,
      filteredGcCodes: ten,
      allGcCodes: [...ten, "GCA", "GCB"],
      overrideGcCodes: ["GCA", "GCB"],
    });
    const selected = document.querySelector('[data-scope="selected"]')!;
    expect(selected.getAttribute("aria-pressed")).toBe("true");
    expect(selected.querySelector(".scope-card-count")!.textContent).toBe("2");
    // without other databases the target starts as a new one; the existing side says there is none
    expect(document.querySelector('input[name="xfer-name"]')).not.toBeNull();
    fireEvent.click(screen.getByText(de.transferTargetExisting));
    expect(screen.getByText(de.transferTargetNoOtherDbs)).toBeTruthy();
    fireEvent.click(screen.getByText(de.transferTargetNew));
    fireEvent.change(document.querySelector('input[name="xfer-name"]')!, { target: { value: "Funde" } });
    fireEvent.click(screen.getByText("2 Caches kopieren"));
    expect(onTransfer).toHaveBeenCalledWith({
      gcCodes: ["GCA", "GCB"],
      targetDbPath: null,
      newTargetDbName: "Funde",
      mode: "copy",
      conflictPolicy: "overwrite",
    });
  });

  it.each([
    ["   ", 0],
    ["Funde", 1],
  ])("Return in the new database's name %j submits only a usable name", (name, calls) => {
    const onTransfer = openDialog({ selectedGcCodes: ["GC1"], filteredGcCodes: ["GC1"], allGcCodes: ["GC1"] });
    const input = document.querySelector('input[name="xfer-name"]')!;
    fireEvent.change(input, { target: { value: name } });
    fireEvent.keyDown(input, { key: "Enter" });
    expect(onTransfer).toHaveBeenCalledTimes(calls);
  });
});
