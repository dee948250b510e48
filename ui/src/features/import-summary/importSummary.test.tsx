import { afterEach, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { dictionaries } from "../../lib/i18n";
import type { FieldNotesImportResult, ImportReport, ImportSummary } from "../../lib/types";
import { ImportSummaryDialog, summaryLines } from ".";

afterEach(cleanup);
const { de, en } = dictionaries;

const gpx: ImportSummary = {
  filesProcessed: 1,
  imported: 3,
  updated: 2,
  waypointsImported: 4,
  waypointsUpdated: 0,
  logsImported: 10,
  logsUpdated: 1,
  skipped: 0,
  housekeeping: null,
  totalInDb: 1234,
  warnings: [],
};
const notes: FieldNotesImportResult = {
  entriesRead: 25,
  foundUpdated: 3,
  alreadyFound: 1,
  notesSaved: 2,
  otherLogs: 1,
  notInDb: 20,
  notFoundCodes: Array.from({ length: 20 }, (_, i) => `GC${i + 1}`),
  skipped: 2,
  filesProcessed: 2,
  totalInDb: 1,
  warnings: [],
};
const hk = {
  pqsDownloaded: 3,
  pqsMatched: 4,
  skippedOwnCount: 0,
  missingCount: 7,
  movedFoundCount: 0,
  movedFoundTargetName: null,
  deletedFoundCount: 0,
  archivedCount: 0,
  markedCount: 2,
  markUserField: "2",
  markValue: "fehlt",
};

describe("summary lines", () => {
  it.each<[string, ImportReport, typeof de, Partial<ReturnType<typeof summaryLines>>]>([
    [
      "gpx de",
      { source: "gpx", summary: gpx },
      de,
      {
        title: "GPX / ZIP-Import Zusammenfassung",
        meta: "1 Datei verarbeitet",
        total: "Gesamt in DB: 1.234 Caches",
        skipped: null,
        housekeeping: [],
        missingCodes: null,
      },
    ],
    [
      "field notes de",
      { source: "fieldNotes", summary: notes },
      de,
      {
        title: "Field-Notes-Import Zusammenfassung",
        meta: "2 Dateien verarbeitet · 25 Einträge gelesen",
        missingCodes: "GC1, GC2, GC3, GC4, GC5, GC6, GC7, GC8, GC9, GC10, GC11, GC12 (+8 weitere)",
        skipped: "2 Einträge übersprungen",
      },
    ],
    [
      "pq en",
      { source: "pq", summary: { ...gpx, housekeeping: hk } },
      en,
      {
        title: "Pocket Queries / Housekeeping Summary",
        housekeeping: ["Downloaded PQs: 3 of 4", "Caches not present in PQs: 7", 'Marked in User Data 2 = "fehlt": 2'],
      },
    ],
    [
      "gsak en",
      { source: "gsak", summary: { ...gpx, filesProcessed: 1, totalInDb: 1 } },
      en,
      { title: "GSAK Import Summary", meta: "1 file processed", total: "Total in DB: 1 caches" },
    ],
  ])("%s", (_name, report, t, expected) => {
    expect(summaryLines(report, t)).toMatchObject(expected);
  });
});

describe("import summary dialog", () => {
  it("shows the gpx table and closes on Enter anywhere", () => {
    const onClose = vi.fn();
    render(
      <ImportSummaryDialog
        report={{ source: "gpx", summary: { ...gpx, warnings: ["a", "b"] } }}
        t={de}
        language="de"
        onClose={onClose}
      />,
    );
    const cells = screen.getAllByRole("row").map((r) => Array.from(r.children).map((c) => c.textContent));
    expect(cells).toEqual([
      ["Bereich", "Neu", "Aktualisiert"],
      ["Caches", "+3", "2"],
      ["Wegpunkte", "+4", "0"],
      ["Logs", "+10", "1"],
    ]);
    expect(screen.getByText("2 Warnungen")).toBeTruthy();
    fireEvent.keyDown(window, { key: "Enter" });
    expect(onClose).toHaveBeenCalledTimes(1);
    fireEvent.keyDown(window, { key: "Escape" });
    expect(onClose).toHaveBeenCalledTimes(2);
  });
});
