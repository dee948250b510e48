// The confirmation before a run of a macro that drives or reads the in-app browser.
import { AlertTriangle, ShieldAlert } from "lucide-react";
import { Modal } from "../../lib/Modal";
import type { Dictionary } from "../../lib/i18n";

interface MacroRiskCardProps {
  t: Dictionary;
  dryRun: boolean;
  calls: string[];
  active: boolean;
  onConfirm: () => void;
  onCancel: () => void;
}

export function MacroRiskCard({ t, dryRun, calls, active, onConfirm, onCancel }: MacroRiskCardProps) {
  return (
    <Modal
      className="macro-risk-card"
      titleId="macro-risk-title"
      title={
        <>
          <AlertTriangle size={18} aria-hidden /> {t.macroBrowserRiskTitle}
        </>
      }
      closeLabel={t.close}
      onClose={onCancel}
      active={active}
    >
      <div className="modal-body">
        <p className="macro-risk-lead">{t.macroBrowserRiskLead}</p>
        <div className="macro-risk-calls">
          <span className="macro-risk-calls-label">{t.macroBrowserRiskCallsLabel}</span>
          <div className="macro-risk-pills">
            {calls.map((c) => (
              <span key={c} className="macro-risk-pill">{`${c}()`}</span>
            ))}
          </div>
        </div>
        <ul className="macro-risk-points">
          <li>
            <AlertTriangle size={15} aria-hidden />
            <div>
              <strong>{t.macroBrowserRiskSecurityTitle}</strong>
              <p>{t.macroBrowserRiskSecurityDesc}</p>
            </div>
          </li>
          <li>
            <AlertTriangle size={15} aria-hidden />
            <div>
              <strong>{t.macroBrowserRiskTosTitle}</strong>
              <p>{t.macroBrowserRiskTosDesc}</p>
            </div>
          </li>
        </ul>
        {dryRun && <p className="macro-risk-dry-note">{t.macroBrowserRiskDryNote}</p>}
      </div>
      <footer className="modal-footer">
        <button type="button" className="btn" onClick={onCancel}>
          {t.cancel}
        </button>
        <button
          type="button"
          className="btn btn-danger macro-risk-confirm"
          title={dryRun ? t.macroBrowserRiskDryNote : undefined}
          onClick={onConfirm}
        >
          <ShieldAlert size={15} aria-hidden />{" "}
          {dryRun ? t.macroBrowserRiskConfirmDryBtn : t.macroBrowserRiskConfirmBtn}
        </button>
      </footer>
    </Modal>
  );
}
