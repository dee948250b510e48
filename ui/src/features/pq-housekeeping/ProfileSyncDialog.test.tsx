import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { formatCoordsDdm } from "../../lib/geo/coords";
import { de } from "../../lib/i18n/de";
import { ProfileSyncDialog, type ProfileSyncOffer } from "./ProfileSyncDialog";

afterEach(cleanup);

const nameOnly: ProfileSyncOffer = {
  detectedUsername: "GeoFox",
  offerName: true,
  existingName: null,
  detectedHomeLat: null,
  detectedHomeLon: null,
  offerHome: false,
  existingHomeLat: null,
  existingHomeLon: null,
};

describe("ProfileSyncDialog", () => {
  it("shows only the name row and disables apply when the name is unticked", () => {
    const onApply = vi.fn();
    const onDecline = vi.fn();
    render(<ProfileSyncDialog offer={nameOnly} t={de} onApply={onApply} onDecline={onDecline} />);
    expect(screen.getByText(de.gcProfileSyncSetName)).toBeTruthy();
    expect(document.querySelector('[data-row="home"]')).toBeNull();
    const apply = document.querySelector('button[name="profile-sync-apply"]') as HTMLButtonElement;
    expect(apply.disabled).toBe(false);
    fireEvent.click(document.querySelector('input[name="profile-sync-name"]')!);
    expect(apply.disabled).toBe(true);
    fireEvent.click(document.querySelector('input[name="profile-sync-dont-ask"]')!);
    fireEvent.click(screen.getByText(de.gcProfileSyncDeclineBtn));
    expect(onDecline).toHaveBeenCalledWith(true);
    expect(onApply).not.toHaveBeenCalled();
  });

  it("shows what changes and applies the choices; Escape declines without the flag", () => {
    const onApply = vi.fn();
    const onDecline = vi.fn();
    const offer: ProfileSyncOffer = {
      ...nameOnly,
      existingName: "OldFox",
      detectedHomeLat: 48.1,
      detectedHomeLon: 11.5,
      offerHome: true,
      existingHomeLat: 47,
      existingHomeLon: 8,
    };
    render(<ProfileSyncDialog offer={offer} t={de} onApply={onApply} onDecline={onDecline} />);
    expect(screen.getByText(de.gcProfileSyncUpdateName)).toBeTruthy();
    expect(screen.getByText("OldFox").tagName).toBe("S");
    expect(screen.getByText(de.gcProfileSyncUpdateHome)).toBeTruthy();
    const home = document.querySelector('[data-row="home"]')!;
    expect(home.querySelector("s")!.textContent).toBe(formatCoordsDdm(47, 8));
    expect(home.textContent).toContain(`→ ${formatCoordsDdm(48.1, 11.5)}`);
    fireEvent.click(document.querySelector('input[name="profile-sync-home"]')!);
    fireEvent.click(screen.getByText(de.gcProfileSyncApplyBtn));
    expect(onApply).toHaveBeenCalledWith({ applyName: true, applyHome: false, dontAskAgain: false });
    fireEvent.keyDown(window, { key: "Escape" });
    expect(onDecline).toHaveBeenCalledWith(false);
  });
});
