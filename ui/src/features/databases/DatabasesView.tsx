import { useMemo } from "react";
import { AlertTriangle, Archive, Check, Database, FolderOpen, Pencil, Plus, Trash2, X } from "lucide-react";
import type { Dictionary } from "../../lib/i18n";
import type { CacheRecord, DbStatus, Language } from "../../lib/types";
import { EN_DASH, formatCount, formatSize } from "../../lib/format";
import { cacheTypeBadge } from "../../lib/cacheTypes";
import { dbFigures, shownPath } from "./dbView";

export interface DatabasesViewProps {
  t: Dictionary;
  language: Language;
  status: DbStatus;
  caches: CacheRecord[];
  importing: boolean;
  onCreateDb: () => void;
  onOpenDb: () => void;
  onSwitchDb: (path: string) => void;
  onRenameDb: (path: string, name: string) => void;
  onBackupDb: (path: string, name: string) => void;
  onDeleteDb: (path: string, name: string) => void;
  onRemoveRecent: (path: string) => void;
  onImportGpx: () => void;
  onImportFieldNotes: () => void;
  onImportGsak: () => void;
}

export function DatabasesView(p: DatabasesViewProps) {
  const { t, status, language } = p;
  const active = status.activePath !== null;
  const figures = useMemo(() => dbFigures(p.caches, status.cacheCount), [p.caches, status.cacheCount]);
  const activeLower = status.activePath?.toLowerCase() ?? null;
  const entries = status.recentDatabases;

  return (
    <div className="databases-view">
      <section className={`card db-active-card${active ? " has-active" : ""}`}>
        <div className="db-active-label">
          {active && <span className="live-dot" aria-hidden />}
          {t.dbActiveLabel}
        </div>
        {active ? (
          <div className="db-active-info">
            <div className="db-active-name">{status.activeName}</div>
            <div className="db-active-path mono" title={status.activePath ?? ""}>
              {status.activePath}
            </div>
          </div>
        ) : (
          <div className="db-active-none">{t.dbNoneOpen}</div>
        )}
        <div className="db-active-buttons">
          <button type="button" className="btn btn-primary" onClick={p.onCreateDb}>
            <Plus size={16} aria-hidden /> {t.btnNewDbShort}
          </button>
          <button type="button" className="btn btn-secondary" onClick={p.onOpenDb}>
            <FolderOpen size={16} aria-hidden /> {t.btnOpenExternalDb}
          </button>
        </div>
        {active && (
          <div className="db-active-toolbar">
            <button type="button" className="btn btn-secondary btn-sm" disabled={p.importing} onClick={p.onImportGpx}>
              {p.importing ? t.importing : t.btnImportGpx}
            </button>
            <button
              type="button"
              className="btn btn-secondary btn-sm"
              disabled={p.importing}
              onClick={p.onImportFieldNotes}
            >
              {t.btnImportFieldNotes}
            </button>
            <button type="button" className="btn btn-secondary btn-sm" disabled={p.importing} onClick={p.onImportGsak}>
              {t.btnImportGsak}
            </button>
            <button
              type="button"
              className="btn btn-secondary btn-sm"
              title={t.btnBackupDbTitle}
              onClick={() => p.onBackupDb(status.activePath as string, status.activeName ?? "geocaches")}
            >
              <Archive size={14} aria-hidden /> {t.btnBackup}
            </button>
          </div>
        )}
      </section>

      {active && (
        <section className="card db-stats-card">
          <div className="stat-tiles">
            {(
              [
                ["caches", t.statCaches, status.cacheCount],
                ["waypoints", t.statWaypoints, status.waypointCount],
                ["logs", t.statLogs, status.logCount],
                ["found", t.statFound, figures.found],
                ["open", t.statOpen, figures.open],
              ] as const
            ).map(([id, label, value]) => (
              <div key={id} className={`stat-tile${id === "found" ? " highlight" : ""}`} data-stat={id}>
                <div className="stat-value">{formatCount(value ?? 0, language)}</div>
                <div className="stat-label">{label}</div>
              </div>
            ))}
          </div>
          <div className="type-badges">
            {figures.types.length === 0 ? (
              <span className="muted">{t.noCachesImportedYet}</span>
            ) : (
              figures.types.map(({ type, count }) => {
                const badge = cacheTypeBadge(type);
                return (
                  <span key={type} className={`badge ${badge.className}`} title={type}>
                    {badge.label}: {formatCount(count, language)}
                  </span>
                );
              })
            )}
          </div>
        </section>
      )}

      <section className="card db-list-card">
        <header className="db-list-header">
          <h2>{t.dbListHeading}</h2>
          {status.databasesDir !== "" && (
            <span className="db-dir-hint">
              {t.dbDirHintPrefix}{" "}
              <span className="mono" title={status.databasesDir}>
                {status.databasesDir}
              </span>
            </span>
          )}
          <span className="pill count-pill">{t.entriesCount(entries.length)}</span>
        </header>
        {entries.length === 0 ? (
          <p className="db-empty-list">
            {t.dbEmptyListBefore}
            <strong>{t.btnNewDbShort}</strong>
            {t.dbEmptyListAfter}
          </p>
        ) : (
          <div className="db-table-wrap">
            <table className="db-table">
              <thead>
                <tr>
                  <th>{t.dbColName}</th>
                  <th>{t.dbColPath}</th>
                  <th className="num">{t.dbColSize}</th>
                  <th>{t.dbColStatus}</th>
                  <th className="num">{t.dbColActions}</th>
                </tr>
              </thead>
              <tbody>
                {entries.map((db) => {
                  const isActive = db.path.toLowerCase() === activeLower;
                  return (
                    <tr key={db.path} className={isActive ? "row-active-db" : undefined} data-path={db.path}>
                      <td className="db-name-cell">
                        <span className="db-name-wrap">
                          <Database size={16} className={isActive ? "accent" : "muted"} aria-hidden />
                          <span className="db-name" title={db.name}>
                            {db.name}
                          </span>
                          <span className={`pill origin-pill${db.isManaged ? " managed" : " external"}`}>
                            {db.isManaged ? t.originManaged : t.originExternal}
                          </span>
                        </span>
                      </td>
                      <td className="mono db-path-cell" title={db.path}>
                        {shownPath(db.path, status.databasesDir, db.isManaged)}
                      </td>
                      <td className="num db-size-cell">{db.exists ? formatSize(db.sizeBytes) : EN_DASH}</td>
                      <td className="db-status-cell">
                        {isActive ? (
                          <span className="status-active">
                            <Check size={14} aria-hidden /> {t.dbStatusActive}
                          </span>
                        ) : db.exists ? (
                          <span className="status-ready">{t.dbStatusReady}</span>
                        ) : (
                          <span className="status-missing">
                            <AlertTriangle size={14} aria-hidden /> {t.dbStatusMissing}
                          </span>
                        )}
                      </td>
                      <td className="num db-actions-cell">
                        {db.exists ? (
                          <>
                            {!isActive && (
                              <button
                                type="button"
                                className="btn btn-primary btn-sm"
                                onClick={() => p.onSwitchDb(db.path)}
                              >
                                {t.btnSwitch}
                              </button>
                            )}
                            <button
                              type="button"
                              className="btn btn-secondary btn-sm"
                              title={t.btnRenameDbTitle}
                              onClick={() => p.onRenameDb(db.path, db.name)}
                            >
                              <Pencil size={14} aria-hidden /> {t.btnRename}
                            </button>
                            <button
                              type="button"
                              className="btn btn-secondary btn-sm"
                              title={t.btnBackupDbTitle}
                              onClick={() => p.onBackupDb(db.path, db.name)}
                            >
                              <Archive size={14} aria-hidden /> {t.btnBackup}
                            </button>
                            <button
                              type="button"
                              className="btn btn-danger btn-sm"
                              title={t.btnDeleteDbTitle}
                              onClick={() => p.onDeleteDb(db.path, db.name)}
                            >
                              <Trash2 size={14} aria-hidden /> {t.btnDelete}
                            </button>
                          </>
                        ) : (
                          <button
                            type="button"
                            className="icon-btn"
                            title={t.btnRemoveMissingTitle}
                            aria-label={t.btnRemoveMissingTitle}
                            onClick={() => p.onRemoveRecent(db.path)}
                          >
                            <X size={14} aria-hidden />
                          </button>
                        )}
                      </td>
                    </tr>
                  );
                })}
              </tbody>
            </table>
          </div>
        )}
      </section>
    </div>
  );
}
