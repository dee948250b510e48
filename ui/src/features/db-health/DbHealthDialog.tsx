// The database health check: cards for DNF streaks, maintenance, long-unfound, stale, archived or disabled
// unfound caches, missing coordinates, caches without logs and caches at identical coordinates, each with
// its list and, for all but the last, a button that makes the condition the table's filter.
import { useMemo, useState, type ReactNode } from "react";
import { ChevronDown, ChevronRight, Filter, HeartPulse } from "lucide-react";
import { datePrefix, formatCoordsDdm } from "../../lib/geo";
import type { Dictionary } from "../../lib/i18n";
import { Modal } from "../../lib/Modal";
import {
  DEFAULT_THRESHOLDS,
  DNF_CHOICES,
  STALE_CHOICES,
  UNFOUND_CHOICES,
  analyzeDatabaseHealth,
  cleanPercent,
  type HealthCache,
  type HealthThresholds,
} from "./analyze";
import "./dbHealth.css";

export interface HealthDialogCache extends HealthCache {
  name: string;
  placedDate: string | null;
  lastLogDate: string | null;
}

// The filter fields a card's button sets on the default filter.
export interface HealthFilterFields {
  minConsecutiveDnfs?: number;
  onlyNeedsMaintenance?: boolean;
  availability?: string;
  lastFoundOlderThanDays?: number;
  staleDays?: number;
  foundStatus?: string;
  onlyMissingCoords?: boolean;
  onlyNoLogs?: boolean;
}

export interface DbHealthDialogProps<C extends HealthDialogCache, F extends object> {
  open: boolean;
  dbName: string | null;
  allCaches: readonly C[];
  filteredCaches: readonly C[];
  isFiltered: boolean;
  t: Dictionary;
  // The default filter that a card's fields are set on.
  baseFilter: () => F;
  renderLight: (cache: C) => ReactNode;
  onApplyFilter: (filter: F) => void;
  onShowInTable: (gcCode: string) => void;
  onClose: () => void;
}

// The thresholds stay as chosen while the page runs.
let keptThresholds: HealthThresholds = DEFAULT_THRESHOLDS;

export const LIST_LIMIT = 50;
export const GROUP_LIMIT = 30;

type Tone = "danger" | "warning" | "info" | "muted";

interface CardDef<C> {
  id: string;
  tone: Tone;
  title: string;
  desc: string;
  caches: C[];
  fields: HealthFilterFields;
  detail: (c: C) => string;
}

export function DbHealthDialog<C extends HealthDialogCache, F extends object>(p: DbHealthDialogProps<C, F>) {
  if (!p.open) return null;
  return <DbHealthBody {...p} />;
}

function DbHealthBody<C extends HealthDialogCache, F extends object>(p: DbHealthDialogProps<C, F>) {
  const { t } = p;
  const [scope, setScope] = useState<"all" | "filtered">(p.isFiltered ? "filtered" : "all");
  const [thresholds, setThresholdsState] = useState(keptThresholds);
  const [expanded, setExpanded] = useState<string | null>(null);
  const setThreshold = (patch: Partial<HealthThresholds>) => {
    keptThresholds = { ...thresholds, ...patch };
    setThresholdsState(keptThresholds);
  };
  const caches = scope === "filtered" && p.isFiltered ? p.filteredCaches : p.allCaches;
  const report = useMemo(() => analyzeDatabaseHealth(caches, thresholds, Date.now()), [caches, thresholds]);
  const dash = (v: string | null) => v || "–";

  const cards: CardDef<C>[] = [
    {
      id: "dnf",
      tone: "danger",
      title: t.healthCardDnfTitle(thresholds.dnfMinCount),
      desc: t.healthCardDnfDesc,
      caches: report.dnfWarning,
      fields: { minConsecutiveDnfs: thresholds.dnfMinCount },
      detail: (c) => `${c.consecutiveDnfCount}× DNF`,
    },
    {
      id: "maintenance",
      tone: "warning",
      title: t.healthCardMaintTitle,
      desc: t.healthCardMaintDesc,
      caches: report.needsMaintenance,
      fields: { onlyNeedsMaintenance: true },
      detail: (c) => dash(c.lastLogDate),
    },
    {
      id: "unfound",
      tone: "warning",
      title: t.healthCardUnfoundTitle(thresholds.unfoundDays),
      desc: t.healthCardUnfoundDesc,
      caches: report.longUnfound,
      fields: { availability: "active", lastFoundOlderThanDays: thresholds.unfoundDays },
      detail: (c) => c.lastFoundDate || t.healthNeverFoundInLogs,
    },
    {
      id: "stale",
      tone: "info",
      title: t.healthCardStaleTitle(thresholds.staleDays),
      desc: t.healthCardStaleDesc,
      caches: report.staleData,
      fields: { staleDays: thresholds.staleDays },
      detail: (c) => datePrefix(c.importedAt) ?? c.importedAt ?? "",
    },
    {
      id: "archived",
      tone: "danger",
      title: t.healthCardArchivedTitle,
      desc: t.healthCardArchivedDesc,
      caches: report.archivedUnfound,
      fields: { availability: "archived", foundStatus: "unfound" },
      detail: (c) => dash(c.placedDate),
    },
    {
      id: "disabled",
      tone: "warning",
      title: t.healthCardDisabledTitle,
      desc: t.healthCardDisabledDesc,
      caches: report.disabledUnfound,
      fields: { availability: "disabled", foundStatus: "unfound" },
      detail: (c) => dash(c.lastLogDate),
    },
    {
      id: "missingCoords",
      tone: "danger",
      title: t.healthCardMissingCoordsTitle,
      desc: t.healthCardMissingCoordsDesc,
      caches: report.missingCoords,
      fields: { onlyMissingCoords: true },
      detail: (c) => `${c.lat}, ${c.lon}`,
    },
    {
      id: "noLogs",
      tone: "muted",
      title: t.healthCardNoLogsTitle,
      desc: t.healthCardNoLogsDesc,
      caches: report.noLogs,
      fields: { onlyNoLogs: true },
      detail: (c) => dash(c.placedDate),
    },
  ];

  const applyFilter = (fields: HealthFilterFields) => {
    p.onApplyFilter({ ...p.baseFilter(), ...fields });
    p.onClose();
  };
  const jump = (code: string) => {
    p.onShowInTable(code);
    p.onClose();
  };
  const toggle = (id: string) => setExpanded((e) => (e === id ? null : id));

  const row = (c: C, detail: string | null) => (
    <li key={c.gcCode} className="health-row" data-gc-code={c.gcCode}>
      <span className="health-row-code">{c.gcCode}</span>
      <span className="health-row-name">{c.name}</span>
      <span className="health-row-light">{p.renderLight(c)}</span>
      {detail !== null && <span className="health-row-detail">{detail}</span>}
      <button type="button" className="btn btn-sm health-jump" onClick={() => jump(c.gcCode)}>
        {t.healthJumpToCache}
      </button>
    </li>
  );

  const duplicates = report.duplicateCoords;
  const flagged = report.totalIssueCaches;
  const title = p.dbName ? `${t.healthModalTitle} · ${p.dbName}` : t.healthModalTitle;

  return (
    <Modal
      className="health-dialog"
      titleId="health-dialog-title"
      onClose={p.onClose}
      title={
        <>
          <HeartPulse size={16} aria-hidden /> {title}
        </>
      }
      closeLabel={t.close}
    >
      <div className="modal-body health-body">
        <div className="health-controls">
          {p.isFiltered && (
            <div className="segmented health-scope">
              <button
                type="button"
                className={`segmented-btn${scope === "all" ? " active" : ""}`}
                data-scope="all"
                aria-pressed={scope === "all"}
                onClick={() => setScope("all")}
              >
                {t.healthScopeAll(p.allCaches.length)}
              </button>
              <button
                type="button"
                className={`segmented-btn${scope === "filtered" ? " active" : ""}`}
                data-scope="filtered"
                aria-pressed={scope === "filtered"}
                onClick={() => setScope("filtered")}
              >
                {t.healthScopeFiltered(p.filteredCaches.length)}
              </button>
            </div>
          )}
          <label className="health-threshold" data-threshold="dnfMinCount">
            <span>{t.healthThreshDnf}</span>
            <select
              value={thresholds.dnfMinCount}
              onChange={(e) => setThreshold({ dnfMinCount: Number(e.target.value) })}
            >
              {DNF_CHOICES.map((n) => (
                <option key={n} value={n}>{`≥ ${n}`}</option>
              ))}
            </select>
          </label>
          <label className="health-threshold" data-threshold="unfoundDays">
            <span>{t.healthThreshUnfound}</span>
            <select
              value={thresholds.unfoundDays}
              onChange={(e) => setThreshold({ unfoundDays: Number(e.target.value) })}
            >
              {UNFOUND_CHOICES.map((n) => (
                <option key={n} value={n}>{`> ${n} ${t.filterDaysUnit}`}</option>
              ))}
            </select>
          </label>
          <label className="health-threshold" data-threshold="staleDays">
            <span>{t.healthThreshStale}</span>
            <select value={thresholds.staleDays} onChange={(e) => setThreshold({ staleDays: Number(e.target.value) })}>
              {STALE_CHOICES.map((n) => (
                <option key={n} value={n}>{`> ${n} ${t.filterDaysUnit}`}</option>
              ))}
            </select>
          </label>
        </div>
        <div className={`health-summary${flagged === 0 ? " clean" : ""}`}>
          <div className="health-summary-title">
            {flagged === 0 ? t.healthAllGoodTitle : t.healthIssuesSummary(flagged, report.totalAnalyzed)}
          </div>
          <div className="health-clean-percent">{t.healthCleanPercent(cleanPercent(report))}</div>
        </div>
        <div className="health-cards">
          {cards.map((card) => {
            const count = card.caches.length;
            const open = expanded === card.id && count > 0;
            return (
              <section
                key={card.id}
                className={`health-card tone-${count > 0 ? card.tone : "clean"}${open ? " expanded" : ""}`}
                data-card={card.id}
                data-count={count}
              >
                <div className="health-card-head">
                  <button
                    type="button"
                    className="health-card-toggle"
                    disabled={count === 0}
                    aria-expanded={open}
                    onClick={() => toggle(card.id)}
                  >
                    {open ? <ChevronDown size={14} aria-hidden /> : <ChevronRight size={14} aria-hidden />}
                    <span className="health-card-title">{card.title}</span>
                    <span className="health-card-count">{count}</span>
                  </button>
                  {count > 0 && (
                    <button type="button" className="btn btn-sm health-filter" onClick={() => applyFilter(card.fields)}>
                      <Filter size={13} aria-hidden /> {t.healthApplyFilterBtn}
                    </button>
                  )}
                </div>
                <p className="health-card-desc muted">{card.desc}</p>
                {open && (
                  <>
                    <ul className="health-list">
                      {card.caches.slice(0, LIST_LIMIT).map((c) => row(c, card.detail(c)))}
                    </ul>
                    {count > LIST_LIMIT && <p className="health-more muted">{t.healthMoreNote(count - LIST_LIMIT)}</p>}
                  </>
                )}
              </section>
            );
          })}
          <section
            className={`health-card tone-${duplicates.length > 0 ? "info" : "clean"}${
              expanded === "duplicates" && duplicates.length > 0 ? " expanded" : ""
            }`}
            data-card="duplicates"
            data-count={duplicates.length}
          >
            <div className="health-card-head">
              <button
                type="button"
                className="health-card-toggle"
                disabled={duplicates.length === 0}
                aria-expanded={expanded === "duplicates" && duplicates.length > 0}
                onClick={() => toggle("duplicates")}
              >
                {expanded === "duplicates" && duplicates.length > 0 ? (
                  <ChevronDown size={14} aria-hidden />
                ) : (
                  <ChevronRight size={14} aria-hidden />
                )}
                <span className="health-card-title">{t.healthCardDuplicatesTitle}</span>
                <span className="health-card-count">{duplicates.length}</span>
              </button>
            </div>
            <p className="health-card-desc muted">{t.healthCardDuplicatesDesc}</p>
            {expanded === "duplicates" && duplicates.length > 0 && (
              <>
                {duplicates.slice(0, GROUP_LIMIT).map((g) => (
                  <div key={g.key} className="health-group" data-key={g.key}>
                    <div className="health-group-head">
                      {formatCoordsDdm(g.lat, g.lon)} ({g.caches.length})
                    </div>
                    <ul className="health-list">{g.caches.map((c) => row(c, null))}</ul>
                  </div>
                ))}
                {duplicates.length > GROUP_LIMIT && (
                  <p className="health-more muted">{t.healthMoreGroupsNote(duplicates.length - GROUP_LIMIT)}</p>
                )}
              </>
            )}
          </section>
        </div>
      </div>
      <footer className="modal-footer">
        <button type="button" className="btn btn-secondary health-close-footer" onClick={p.onClose}>
          {t.close}
        </button>
      </footer>
    </Modal>
  );
}
