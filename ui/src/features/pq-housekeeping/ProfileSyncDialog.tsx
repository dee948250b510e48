// Offers to take the user name and home coordinates read from the geocaching site's profile into the
// settings; the shell decides when to offer and applies the choice.
import { useEffect, useState } from "react";
import { formatCoordsDdm } from "../../lib/geo/coords";
import type { Dictionary } from "../../lib/i18n";
import { Modal } from "../../lib/Modal";
import "./pq.css";

export interface ProfileSyncOffer {
  detectedUsername: string | null;
  offerName: boolean;
  existingName: string | null;
  detectedHomeLat: number | null;
  detectedHomeLon: number | null;
  offerHome: boolean;
  existingHomeLat: number | null;
  existingHomeLon: number | null;
}

export interface ProfileSyncChoice {
  applyName: boolean;
  applyHome: boolean;
  dontAskAgain: boolean;
}

export interface ProfileSyncDialogProps {
  offer: ProfileSyncOffer | null;
  t: Dictionary;
  onApply: (choice: ProfileSyncChoice) => void;
  onDecline: (dontAskAgain: boolean) => void;
}

export function ProfileSyncDialog({ offer, t, onApply, onDecline }: ProfileSyncDialogProps) {
  if (!offer) return null;
  return <ProfileSyncCard offer={offer} t={t} onApply={onApply} onDecline={onDecline} />;
}

function ProfileSyncCard({ offer, t, onApply, onDecline }: ProfileSyncDialogProps & { offer: ProfileSyncOffer }) {
  const [applyName, setApplyName] = useState(offer.offerName);
  const [applyHome, setApplyHome] = useState(offer.offerHome);
  const [dontAsk, setDontAsk] = useState(false);
  useEffect(() => {
    setApplyName(offer.offerName);
    setApplyHome(offer.offerHome);
    setDontAsk(false);
  }, [offer]);

  const nameRow = offer.offerName && offer.detectedUsername !== null;
  const homeRow = offer.offerHome && offer.detectedHomeLat !== null && offer.detectedHomeLon !== null;
  const existingName = (offer.existingName ?? "").trim();
  const hasHome = offer.existingHomeLat !== null && offer.existingHomeLon !== null;
  const canApply = (nameRow && applyName) || (homeRow && applyHome);
  const decline = () => onDecline(false);

  return (
    <Modal
      className="profile-sync-dialog"
      titleId="profile-sync-title"
      onClose={decline}
      title={t.gcProfileSyncTitle}
      closeLabel={t.close}
    >
      <div className="modal-body profile-sync-body">
        <p>{t.gcProfileSyncIntro}</p>
        {nameRow && (
          <label className="pq-check profile-sync-row" data-row="name">
            <input
              type="checkbox"
              name="profile-sync-name"
              checked={applyName}
              onChange={(e) => setApplyName(e.target.checked)}
            />
            <span>
              <strong>{existingName !== "" ? t.gcProfileSyncUpdateName : t.gcProfileSyncSetName}</strong>
              <span className="profile-sync-values">
                {existingName !== "" && (
                  <>
                    <s>{existingName}</s> {"→ "}
                  </>
                )}
                {offer.detectedUsername}
              </span>
            </span>
          </label>
        )}
        {homeRow && (
          <label className="pq-check profile-sync-row" data-row="home">
            <input
              type="checkbox"
              name="profile-sync-home"
              checked={applyHome}
              onChange={(e) => setApplyHome(e.target.checked)}
            />
            <span>
              <strong>{hasHome ? t.gcProfileSyncUpdateHome : t.gcProfileSyncSetHome}</strong>
              <span className="profile-sync-values">
                {hasHome && (
                  <>
                    <s>{formatCoordsDdm(offer.existingHomeLat as number, offer.existingHomeLon as number)}</s> {"→ "}
                  </>
                )}
                {formatCoordsDdm(offer.detectedHomeLat as number, offer.detectedHomeLon as number)}
              </span>
            </span>
          </label>
        )}
        <label className="pq-check">
          <input
            type="checkbox"
            name="profile-sync-dont-ask"
            checked={dontAsk}
            onChange={(e) => setDontAsk(e.target.checked)}
          />
          <span>{t.gcProfileSyncDontAskAgain}</span>
        </label>
        <p className="muted pq-hint">{t.gcProfileSyncDontAskHint}</p>
      </div>
      <footer className="modal-footer">
        <button type="button" className="btn" name="profile-sync-decline" onClick={() => onDecline(dontAsk)}>
          {t.gcProfileSyncDeclineBtn}
        </button>
        <button
          type="button"
          className="btn primary"
          name="profile-sync-apply"
          disabled={!canApply}
          onClick={() =>
            onApply({ applyName: nameRow && applyName, applyHome: homeRow && applyHome, dontAskAgain: dontAsk })
          }
        >
          {t.gcProfileSyncApplyBtn}
        </button>
      </footer>
    </Modal>
  );
}
