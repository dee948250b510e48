// The offer to take the signed-in user's name and home coordinates from the geocaching site's profile.
import type { AppSettings, UserProfileEvent } from "../../lib/types";

export interface ProfileOffer {
  detectedUsername: string | null;
  offerName: boolean;
  existingName: string;
  detectedHomeLat: number | null;
  detectedHomeLon: number | null;
  offerHome: boolean;
  existingHomeLat: number | null;
  existingHomeLon: number | null;
  key: string;
}

const finite = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);

export function profileOffer(event: Partial<UserProfileEvent>, settings: AppSettings): ProfileOffer | null {
  const name = typeof event.username === "string" && event.username.trim() !== "" ? event.username.trim() : null;
  const lat = finite(event.homeLat) ? event.homeLat : null;
  const lon = finite(event.homeLon) ? event.homeLon : null;
  const homeValid =
    lat !== null &&
    lon !== null &&
    Math.abs(lat) <= 90 &&
    Math.abs(lon) <= 180 &&
    !(Math.abs(lat) < 0.000001 && Math.abs(lon) < 0.000001);
  const existingName = (settings.cacherName ?? "").trim();
  const offerName = name !== null && !settings.gcProfileSyncDismissedName && name !== existingName;
  const hasHome = settings.homeLat !== null && settings.homeLon !== null;
  const offerHome =
    homeValid &&
    !settings.gcProfileSyncDismissedHome &&
    (!hasHome ||
      Math.abs((settings.homeLat as number) - (lat as number)) > 0.0001 ||
      Math.abs((settings.homeLon as number) - (lon as number)) > 0.0001);
  if (!offerName && !offerHome) return null;
  const key = JSON.stringify([
    offerName ? name : null,
    offerHome ? (lat as number).toFixed(5) : null,
    offerHome ? (lon as number).toFixed(5) : null,
  ]);
  return {
    detectedUsername: name,
    offerName,
    existingName,
    detectedHomeLat: homeValid ? lat : null,
    detectedHomeLon: homeValid ? lon : null,
    offerHome,
    existingHomeLat: settings.homeLat,
    existingHomeLon: settings.homeLon,
    key,
  };
}

export function applyProfileOffer(
  settings: AppSettings,
  offer: ProfileOffer,
  choice: { applyName: boolean; applyHome: boolean; dontAskAgain: boolean },
): AppSettings {
  const next = { ...settings };
  if (offer.offerName) {
    if (choice.applyName && offer.detectedUsername) {
      next.cacherName = offer.detectedUsername;
      next.gcProfileSyncDismissedName = false;
    } else if (choice.dontAskAgain) {
      next.gcProfileSyncDismissedName = true;
    }
  }
  if (offer.offerHome) {
    if (choice.applyHome && offer.detectedHomeLat !== null && offer.detectedHomeLon !== null) {
      next.homeLat = offer.detectedHomeLat;
      next.homeLon = offer.detectedHomeLon;
      next.gcProfileSyncDismissedHome = false;
    } else if (choice.dontAskAgain) {
      next.gcProfileSyncDismissedHome = true;
    }
  }
  return next;
}
