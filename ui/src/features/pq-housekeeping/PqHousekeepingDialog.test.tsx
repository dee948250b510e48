import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { de } from "../../lib/i18n/de";
import type { DbStatus } from "../../lib/types";
import { PqHousekeepingDialog } from "./PqHousekeepingDialog";

const status: DbStatus = {
  databasesDir: "/d",
  activePath: "/d/Home.db",
  activeName: "Home",
  cacheCount: 1,
  waypointCount: 0,
  logCount: 0,
  recentDatabases: [
    { path: "/d/Home.db", name: "Home", exists: true, isManaged: true, sizeBytes: 1 },
    { path: "/d/Funde.db", name: "Funde", exists: true, isManaged: true, sizeBytes: 1 },
  ],
};

function installBridge(answer: () => Promise<unknown>) {
  const invoke = vi.fn(answer);
  window.__TRVN__ = { invoke } as unknown as NonNullable<Window["__TRVN__"]>;
  return invoke;
}

afterEach(() => {
  cleanup();
  delete window.__TRVN__;
});

async function renderDialog(answer: () => Promise<unknown>, cacherName: string | null = null) {
  const invoke = installBridge(answer);
  const onStart = vi.fn();
  const onClose = vi.fn();
  await act(async () => {
    render(
      <PqHousekeepingDialog
        open
        dbName="Home"
        dbStatus={status}
        cacherName={cacherName}
        t={de}
        onStart={onStart}
        onClose={onClose}
      />,
    );
  });
  return { invoke, onStart, onClose };
}

const box = (name: string) => document.querySelector(`input[name="${name}"]`) as HTMLInputElement;

describe("PqHousekeepingDialog", () => {
  it("loads the stored settings with delete winning over move and starts with trimmed texts", async () => {
    const { invoke, onStart } = await renderDialog(async () => ({
      nameInclude: " Bayern ",
      deleteFound: true,
      moveFoundToDb: true,
      moveFoundTargetDb: "/d/Funde.db",
      markUserField: 9,
    }));
    expect(invoke).toHaveBeenCalledWith("get_pq_housekeeping_settings", {});
    expect(box("pq-delete-found").checked).toBe(true);
    expect(box("pq-move-found").checked).toBe(false);
    expect(screen.getByText(de.pqDeleteFoundHint)).toBeTruthy();
    fireEvent.click(screen.getByText(de.pqStartBtn));
    expect(onStart).toHaveBeenCalledWith(
      expect.objectContaining({ nameInclude: "Bayern", deleteFound: true, moveFoundToDb: false, markUserField: 1 }),
    );
  });

  it("refuses a blank marker and the active database as target, in that order of checks", async () => {
    const { onStart } = await renderDialog(async () => ({ markMissing: true, markValue: "  " }));
    fireEvent.click(screen.getByText(de.pqStartBtn));
    expect(screen.getByRole("alert").textContent).toBe(de.pqMarkValueRequired);
    fireEvent.click(box("pq-move-found"));
    // the move took the other database; the error cleared
    expect((document.querySelector('select[name="pq-move-target"]') as HTMLSelectElement).value).toBe("/d/Funde.db");
    expect(screen.queryByRole("alert")).toBeNull();
    fireEvent.change(document.querySelector('select[name="pq-move-target"]')!, { target: { value: "" } });
    fireEvent.click(screen.getByText(de.pqStartBtn));
    expect(screen.getByRole("alert").textContent).toBe(de.pqMoveFoundTargetRequired);
    expect(onStart).not.toHaveBeenCalled();
  });

  it("names the cacher in the own-cache hints and warns without one", async () => {
    await renderDialog(async () => ({ excludeOwnCaches: true }), " Fuchs ");
    expect(screen.getByText(de.pqExcludeOwnHint("Fuchs"))).toBeTruthy();
    expect(screen.queryByText(de.pqExcludeOwnNoCacherNameWarning)).toBeNull();
    cleanup();
    await renderDialog(async () => ({ skipOwnCachesOnImport: true }), null);
    expect(screen.getByText(de.pqExcludeOwnNoCacherNameWarning)).toBeTruthy();
    expect(screen.getByText(de.pqSkipOwnImportHint(null))).toBeTruthy();
  });

  it("falls back to the defaults when loading fails and closes on Escape", async () => {
    const { onClose } = await renderDialog(async () => {
      throw "PQ-Einstellungen konnten nicht geladen werden: kaputt";
    });
    expect(box("pq-archive-missing").checked).toBe(false);
    expect(screen.queryByRole("alert")).toBeNull();
    fireEvent.keyDown(window, { key: "Escape" });
    expect(onClose).toHaveBeenCalled();
  });
});
