// The pocket-query dialog that prepares the job, and the offer to take profile data into the settings.
export { PqHousekeepingDialog, type PqHousekeepingDialogProps } from "./PqHousekeepingDialog";
export { ProfileSyncDialog, type ProfileSyncChoice, type ProfileSyncOffer } from "./ProfileSyncDialog";
export type { PqHousekeepingSettings } from "./pqModel";
export { usePqAndProfile, type PqAndProfileDeps } from "./usePqAndProfile";
export { applyProfileOffer, profileOffer, type ProfileOffer } from "./profileOffer";
