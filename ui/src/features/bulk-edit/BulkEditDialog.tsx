// Changes chosen fields of many caches at once: scope, eight field groups with toggles, one request.
import { useState, type ReactNode } from "react";
import { X } from "lucide-react";
import { DateInput } from "../../lib/DateInput";
import type { Dictionary } from "../../lib/i18n";
import type { Language } from "../../lib/types";
import { Modal } from "../../lib/Modal";
import { ScopeCard } from "../../lib/ScopeCard";
import type { BulkUpdateCachesRequest } from "../../lib/types";
import {
  bulkRequest,
  defaultScope,
  emptyBulkForm,
  enabledCount,
  type BulkForm,
  type BulkGroup,
  type BulkScope,
} from "./bulkModel";
import "./bulkEdit.css";

export interface BulkEditDialogProps {
  open: boolean;
  selectedGcCodes: readonly string[];
  filteredGcCodes: readonly string[];
  allGcCodes: readonly string[];
  isFiltered: boolean;
  t: Dictionary;
  language: Language;
  onApply: (request: BulkUpdateCachesRequest) => Promise<boolean>;
  onClose: () => void;
}

export function BulkEditDialog(p: BulkEditDialogProps) {
  if (!p.open) return null;
  return <BulkEditCard {...p} />;
}

function BulkEditCard({
  selectedGcCodes,
  filteredGcCodes,
  allGcCodes,
  isFiltered,
  t,
  language,
  onApply,
  onClose,
}: BulkEditDialogProps) {
  const lists: Record<BulkScope, readonly string[]> = {
    selected: selectedGcCodes,
    filtered: filteredGcCodes,
    all: allGcCodes,
  };
  const [scope, setScope] = useState<BulkScope>(() =>
    defaultScope({ selected: selectedGcCodes, filtered: filteredGcCodes, all: allGcCodes }, isFiltered),
  );
  const [form, setForm] = useState<BulkForm>(emptyBulkForm);
  const [applying, setApplying] = useState(false);

  const codes = lists[scope];
  const groups = enabledCount(form);
  const canApply = !applying && codes.length > 0 && groups > 0;
  const toggle = (g: BulkGroup) => (on: boolean) => setForm((f) => ({ ...f, enabled: { ...f.enabled, [g]: on } }));
  const close = () => {
    if (!applying) onClose();
  };
  const apply = async () => {
    if (!canApply) return;
    setApplying(true);
    let ok = false;
    try {
      ok = await onApply(bulkRequest(codes, form));
    } finally {
      setApplying(false);
    }
    if (ok) onClose();
  };

  const scopeCard = (s: BulkScope, label: string) => (
    <ScopeCard
      key={s}
      scope={s}
      active={scope === s}
      label={label}
      count={lists[s].length}
      language={language}
      onSelect={setScope}
    />
  );

  return (
    <Modal
      className="bulk-edit-dialog"
      titleId="bulk-edit-title"
      closable={!applying}
      onClose={close}
      title={t.bulkEditTitle}
      closeLabel={t.close}
    >
      <div className="modal-body bulk-edit-body">
        <section>
          <h3>{t.bulkEditScopeLabel}</h3>
          <div className="scope-cards">
            {scopeCard("selected", t.bulkEditScopeSelected)}
            {scopeCard("filtered", t.bulkEditScopeFiltered)}
            {scopeCard("all", t.bulkEditScopeAll)}
          </div>
        </section>
        <p className="muted bulk-edit-hint">{t.bulkEditFieldsHint}</p>
        <section>
          <h3>{t.bulkEditSectionUserData}</h3>
          {([0, 1, 2, 3] as const).map((i) => {
            const g = `userData${i + 1}` as BulkGroup;
            return (
              <Row
                key={g}
                group={g}
                label={t[`colUserData${i + 1}` as "colUserData1"]}
                on={form.enabled[g]}
                onToggle={toggle(g)}
              >
                <input
                  name={`bulk-${g}`}
                  value={form.userData[i]}
                  disabled={!form.enabled[g]}
                  placeholder={t.bulkEditUserDataPlaceholder(i + 1)}
                  onChange={(e) =>
                    setForm((f) => {
                      const userData = [...f.userData] as BulkForm["userData"];
                      userData[i] = e.target.value;
                      return { ...f, userData };
                    })
                  }
                />
              </Row>
            );
          })}
          <p className="muted bulk-edit-hint">{t.bulkEditUserDataHint}</p>
        </section>
        <section>
          <h3>{t.bulkEditSectionStatus}</h3>
          <Row group="found" label={t.bulkEditFoundStatusLabel} on={form.enabled.found} onToggle={toggle("found")}>
            <select
              name="bulk-found"
              disabled={!form.enabled.found}
              value={form.found ? "yes" : "no"}
              onChange={(e) => setForm((f) => ({ ...f, found: e.target.value === "yes" }))}
            >
              <option value="yes">{t.bulkEditFoundYes}</option>
              <option value="no">{t.bulkEditFoundNo}</option>
            </select>
          </Row>
          <Row
            group="foundDate"
            label={t.bulkEditFoundDateLabel}
            on={form.enabled.foundDate}
            onToggle={toggle("foundDate")}
          >
            <DateInput
              name="bulk-foundDate"
              emptyText={t.dateFieldEmpty}
              disabled={!form.enabled.foundDate}
              value={form.foundDate}
              onChange={(e) => setForm((f) => ({ ...f, foundDate: e.target.value }))}
            />
            {form.enabled.foundDate && form.foundDate.trim() === "" && (
              <span className="muted bulk-edit-clear-hint">{t.bulkEditFoundDateClearHint}</span>
            )}
            {form.foundDate.trim() !== "" && (
              <button
                type="button"
                className="icon-btn"
                data-action="clear-found-date"
                title={t.bulkEditFoundDateClearHint}
                aria-label={t.bulkEditFoundDateClearHint}
                disabled={!form.enabled.foundDate}
                onClick={() => setForm((f) => ({ ...f, foundDate: "" }))}
              >
                <X size={14} aria-hidden />
              </button>
            )}
          </Row>
          <Row group="status" label={t.bulkEditCacheStatusLabel} on={form.enabled.status} onToggle={toggle("status")}>
            <select
              name="bulk-status"
              disabled={!form.enabled.status}
              value={form.status}
              onChange={(e) => setForm((f) => ({ ...f, status: e.target.value as BulkForm["status"] }))}
            >
              <option value="active">{t.bulkEditStatusActive}</option>
              <option value="disabled">{t.bulkEditStatusDisabled}</option>
              <option value="archived">{t.bulkEditStatusArchived}</option>
            </select>
          </Row>
          <Row
            group="userFlag"
            label={t.bulkEditUserFlagLabel}
            on={form.enabled.userFlag}
            onToggle={toggle("userFlag")}
          >
            <select
              name="bulk-userFlag"
              disabled={!form.enabled.userFlag}
              value={form.userFlag ? "set" : "clear"}
              onChange={(e) => setForm((f) => ({ ...f, userFlag: e.target.value === "set" }))}
            >
              <option value="set">{t.bulkEditUserFlagSet}</option>
              <option value="clear">{t.bulkEditUserFlagClear}</option>
            </select>
          </Row>
        </section>
      </div>
      <footer className="modal-footer">
        <span className="bulk-edit-summary" data-testid="bulk-edit-summary">
          {t.bulkEditSummary(codes.length, groups)}
        </span>
        <button type="button" className="btn btn-secondary" onClick={close} disabled={applying}>
          {t.cancel}
        </button>
        <button
          type="button"
          className="btn btn-primary"
          data-action="bulk-apply"
          disabled={!canApply}
          onClick={() => void apply()}
        >
          {applying ? t.bulkEditApplying : t.bulkEditApply}
        </button>
      </footer>
    </Modal>
  );
}

function Row(p: {
  group: BulkGroup;
  label: string;
  on: boolean;
  onToggle: (on: boolean) => void;
  children: ReactNode;
}) {
  return (
    <div className={`bulk-edit-row${p.on ? " on" : ""}`} data-group={p.group}>
      <label className="bulk-edit-toggle">
        <input
          type="checkbox"
          name={`toggle-${p.group}`}
          checked={p.on}
          onChange={(e) => p.onToggle(e.target.checked)}
        />
        {p.label}
      </label>
      <div className="bulk-edit-value">{p.children}</div>
    </div>
  );
}
