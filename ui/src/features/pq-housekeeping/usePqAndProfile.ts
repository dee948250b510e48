// The pocket-query dialog's hand-over to the job and the profile-sync offer of the geocaching site's
// signed-in user: when to offer, and what the answer changes in the settings.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import { errorText, invoke, listen } from "../../lib/bridge";
import type { Dictionary } from "../../lib/i18n";
import type { ShowToast } from "../../lib/toast";
import type { AppSettings, DbStatus, UserProfileEvent } from "../../lib/types";
import type { PqHousekeepingSettings } from "./pqModel";
import type { ProfileSyncChoice } from "./ProfileSyncDialog";
import { applyProfileOffer, profileOffer, type ProfileOffer } from "./profileOffer";

export interface PqAndProfileDeps {
  status: DbStatus;
  settings: AppSettings;
  t: Dictionary;
  showToast: ShowToast;
  onSettingsChange: (settings: AppSettings) => void;
  // the browser controller's start of the pocket-query job, when the browser brings one
  startPqImport?: (settings: Record<string, unknown>) => void;
}

export function usePqAndProfile(d: PqAndProfileDeps) {
  const deps = useRef(d);
  useLayoutEffect(() => {
    deps.current = d;
  });
  const [pqOpen, setPqOpen] = useState(false);
  const [offer, setOffer] = useState<ProfileOffer | null>(null);
  const lastKey = useRef<string | null>(null);

  const openPqImport = useCallback(() => {
    const { status, t, showToast } = deps.current;
    if (!status.activePath) {
      showToast("error", t.errNoActiveDb);
      return;
    }
    setPqOpen(true);
  }, []);
  const closePqImport = useCallback(() => setPqOpen(false), []);
  const onStartPq = useCallback((settings: PqHousekeepingSettings) => {
    setPqOpen(false);
    const { startPqImport, showToast } = deps.current;
    const record = { ...settings } as Record<string, unknown>;
    if (startPqImport) startPqImport(record);
    else
      invoke("gc_browser_start_pq_import", { settings: record }).catch((err: unknown) =>
        showToast("error", errorText(err)),
      );
  }, []);

  // A change of the name, the home or a dismissed flag lets the same profile be offered again.
  const { cacherName, homeLat, homeLon, gcProfileSyncDismissedName, gcProfileSyncDismissedHome } = d.settings;
  useEffect(() => {
    lastKey.current = null;
  }, [cacherName, homeLat, homeLon, gcProfileSyncDismissedName, gcProfileSyncDismissedHome]);

  useEffect(
    () =>
      listen<Partial<UserProfileEvent>>("gc-browser-user-profile", (event) => {
        const next = profileOffer(event ?? {}, deps.current.settings);
        if (!next || next.key === lastKey.current) return;
        lastKey.current = next.key;
        setOffer(next);
      }),
    [],
  );

  const onApplyProfile = useCallback(
    (choice: ProfileSyncChoice) => {
      const { settings, onSettingsChange, showToast, t } = deps.current;
      if (!offer) return;
      onSettingsChange(applyProfileOffer(settings, offer, choice));
      showToast("success", t.toastGcProfileApplied);
      setOffer(null);
    },
    [offer],
  );
  const onDeclineProfile = useCallback(
    (dontAskAgain: boolean) => {
      const { settings, onSettingsChange } = deps.current;
      if (offer && dontAskAgain)
        onSettingsChange(applyProfileOffer(settings, offer, { applyName: false, applyHome: false, dontAskAgain }));
      setOffer(null);
    },
    [offer],
  );

  return { pqOpen, openPqImport, closePqImport, onStartPq, offer, onApplyProfile, onDeclineProfile };
}
