// The read-only card that shows what an import did: title by source, files and total, a table of counts,
// codes not in the database, the pocket-query housekeeping, skipped entries and warnings.
import { AlertTriangle, FileCheck2 } from "lucide-react";
import { useEffect, useRef } from "react";
import { Modal } from "../../lib/Modal";
import type { Dictionary } from "../../lib/i18n";
import type { ImportReport, ImportSummary } from "../../lib/types";

const MISSING_CODES_SHOWN = 12;

type Row =
  { kind: "count"; label: string; value: string } | { kind: "pair"; label: string; added: string; updated: string };

function titleOf(report: ImportReport, t: Dictionary): string {
  switch (report.source) {
    case "gsak":
      return t.importSummaryGsakTitle;
    case "fieldNotes":
      return t.importSummaryFieldNotesTitle;
    case "projectGcCsv":
      return t.importSummaryPgcCsvTitle;
    case "pq":
      return t.importSummaryPqTitle;
    default:
      return t.importSummaryGpxTitle;
  }
}

function metaOf(report: ImportReport, t: Dictionary): string {
  const files = t.importSummaryFiles(report.summary.filesProcessed);
  if (report.source === "fieldNotes") return `${files} · ${t.importSummaryEntriesRead(report.summary.entriesRead)}`;
  if (report.source === "projectGcCsv") return `${files} · ${t.importSummaryPgcRowsRead(report.summary.rowsRead)}`;
  return files;
}

function rowsOf(report: ImportReport, t: Dictionary, locale: string): Row[] {
  const n = (v: number) => v.toLocaleString(locale);
  const count = (label: string, v: number, plus = false): Row => ({
    kind: "count",
    label,
    value: `${plus ? "+" : ""}${n(v)}`,
  });
  if (report.source === "fieldNotes") {
    const s = report.summary;
    return [
      count(t.importSummaryFnFoundUpdated, s.foundUpdated, true),
      count(t.importSummaryFnAlreadyFound, s.alreadyFound),
      count(t.importSummaryFnOtherLogs, s.otherLogs),
      count(t.importSummaryFnNotesSaved, s.notesSaved, true),
      count(t.importSummaryFnNotInDb, s.notInDb),
    ];
  }
  if (report.source === "projectGcCsv") {
    const s = report.summary;
    return [
      count(t.importSummaryPgcUpdated, s.updated),
      count(t.importSummaryPgcMatched, s.matchedInDb),
      count(t.importSummaryPgcFpUpdated, s.fpUpdated),
      count(t.importSummaryPgcArchivedUpdated, s.archivedUpdated),
      count(t.importSummaryPgcDisabledUpdated, s.disabledUpdated),
      count(t.importSummaryPgcFoundUpdated, s.foundUpdated, true),
      count(t.importSummaryPgcNotInDb, s.notInDb),
    ];
  }
  const s: ImportSummary = report.summary;
  const pair = (label: string, added: number, updated: number): Row => ({
    kind: "pair",
    label,
    added: `+${n(added)}`,
    updated: n(updated),
  });
  return [
    pair(t.statCaches, s.imported, s.updated),
    pair(t.statWaypoints, s.waypointsImported, s.waypointsUpdated),
    pair(t.statLogs, s.logsImported, s.logsUpdated),
  ];
}

function housekeepingOf(report: ImportReport, t: Dictionary): string[] {
  if (report.source === "fieldNotes" || report.source === "projectGcCsv") return [];
  const h = report.summary.housekeeping;
  if (!h) return [];
  const lines = [t.importSummaryHkPqs(h.pqsDownloaded, h.pqsMatched)];
  if (h.skippedOwnCount > 0) lines.push(t.importSummaryHkSkippedOwn(h.skippedOwnCount));
  lines.push(t.importSummaryHkMissing(h.missingCount));
  if (h.movedFoundCount > 0 && h.movedFoundTargetName)
    lines.push(t.importSummaryHkMovedFound(h.movedFoundTargetName, h.movedFoundCount));
  if (h.deletedFoundCount > 0) lines.push(t.importSummaryHkDeletedFound(h.deletedFoundCount));
  if (h.archivedCount > 0) lines.push(t.importSummaryHkArchived(h.archivedCount));
  if (h.markedCount > 0 && h.markUserField && h.markValue)
    lines.push(t.importSummaryHkMarked(h.markUserField, h.markValue, h.markedCount));
  return lines;
}

function missingCodesOf(report: ImportReport, t: Dictionary): string | null {
  if (report.source !== "fieldNotes" || report.summary.notFoundCodes.length === 0) return null;
  const shown = report.summary.notFoundCodes.slice(0, MISSING_CODES_SHOWN);
  return t.importSummaryFnMissingCodes(shown.join(", "), Math.max(0, report.summary.notInDb - shown.length));
}

// The texts the dialog shows, apart from the table: for tests and the card.
export function summaryLines(report: ImportReport, t: Dictionary) {
  return {
    title: titleOf(report, t),
    meta: metaOf(report, t),
    total: t.importSummaryTotalInDb(report.summary.totalInDb),
    missingCodes: missingCodesOf(report, t),
    housekeeping: housekeepingOf(report, t),
    skipped: report.summary.skipped > 0 ? t.importSummarySkipped(report.summary.skipped) : null,
  };
}

interface Props {
  report: ImportReport | null;
  t: Dictionary;
  language: "de" | "en";
  onClose: () => void;
}

export function ImportSummaryDialog({ report, t, language, onClose }: Props) {
  const closeRef = useRef(onClose);
  closeRef.current = onClose;
  const shown = report !== null;
  // Enter closes it from anywhere on the page (Escape is the modal's).
  useEffect(() => {
    if (!shown) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Enter") return;
      e.preventDefault();
      closeRef.current();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [shown]);
  if (!report) return null;
  const lines = summaryLines(report, t);
  const rows = rowsOf(report, t, language === "de" ? "de-DE" : "en-US");
  const pairs = rows[0]?.kind === "pair";
  const warnings = report.summary.warnings;
  return (
    <Modal
      className="import-summary-dialog"
      titleId="import-summary-title"
      onClose={onClose}
      title={lines.title}
      icon={<FileCheck2 size={16} aria-hidden />}
      closeLabel={t.close}
    >
      <div className="modal-body import-summary-body">
        <div className="import-summary-meta">
          <span data-part="meta">{lines.meta}</span>
          <span className="mono" data-part="total">
            {lines.total}
          </span>
        </div>
        <table className="import-summary-table">
          <thead>
            <tr>
              <th>{t.importSummaryColCategory}</th>
              {pairs ? (
                <>
                  <th className="num">{t.importSummaryColNew}</th>
                  <th className="num">{t.importSummaryColUpdated}</th>
                </>
              ) : (
                <th className="num">{t.importSummaryColCount}</th>
              )}
            </tr>
          </thead>
          <tbody>
            {rows.map((row, i) => (
              <tr key={row.label} className={i === 0 ? "first" : undefined}>
                <td>{row.label}</td>
                {row.kind === "pair" ? (
                  <>
                    <td className="num mono new">{row.added}</td>
                    <td className="num mono updated">{row.updated}</td>
                  </>
                ) : (
                  <td className="num mono">{row.value}</td>
                )}
              </tr>
            ))}
          </tbody>
        </table>
        {lines.missingCodes && (
          <p className="import-summary-missing mono" data-part="missing">
            {lines.missingCodes}
          </p>
        )}
        {lines.housekeeping.length > 0 && (
          <div className="import-summary-hk" data-part="housekeeping">
            <h3>{t.importSummaryHkHeading}</h3>
            {lines.housekeeping.map((line) => (
              <div key={line}>{line}</div>
            ))}
          </div>
        )}
        {lines.skipped && (
          <p className="import-summary-skipped muted" data-part="skipped">
            {lines.skipped}
          </p>
        )}
        {warnings.length > 0 && (
          <div className="import-summary-warnings" data-part="warnings">
            <div className="import-summary-warnings-head">
              <AlertTriangle size={14} aria-hidden /> {t.importSummaryWarnings(warnings.length)}
            </div>
            <ul>
              {warnings.map((w, i) => (
                <li key={i}>{w}</li>
              ))}
            </ul>
          </div>
        )}
      </div>
      <footer className="modal-footer">
        <button type="button" className="btn btn-primary" data-action="ok" onClick={onClose}>
          {t.ok}
        </button>
      </footer>
    </Modal>
  );
}
