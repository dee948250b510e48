import { describe, expect, it } from "vitest";
import { classifyKey } from "./keyboard";
import { applyProfileOffer, profileOffer } from "../../features/pq-housekeeping";
import { backupFileName } from "./useDatabaseActions";
import { DEFAULT_SETTINGS } from "../../lib/settings";

const key = (
  k: string,
  mods: Partial<{ ctrlKey: boolean; metaKey: boolean; altKey: boolean; shiftKey: boolean }> = {},
) => ({
  key: k,
  ctrlKey: false,
  metaKey: false,
  altKey: false,
  shiftKey: false,
  ...mods,
});

describe("classifyKey", () => {
  it.each([
    [key("f", { ctrlKey: true }), "find"],
    [key("F", { metaKey: true }), "find"],
    [key("F5"), "suppress"],
    [key("F12"), "suppress"],
    [key("r", { ctrlKey: true }), "suppress"],
    [key("P", { ctrlKey: true }), "suppress"],
    [key("s", { metaKey: true }), "suppress"],
    [key("u", { ctrlKey: true }), "suppress"],
    [key("ArrowLeft", { altKey: true }), "suppress"],
    [key("ArrowRight", { altKey: true }), "suppress"],
    [key("I", { ctrlKey: true, shiftKey: true }), "suppress"],
    [key("j", { ctrlKey: true, shiftKey: true }), "suppress"],
    [key("c", { ctrlKey: true, shiftKey: true }), "suppress"],
    [key("c", { ctrlKey: true }), "none"],
    [key("f"), "none"],
    [key("ArrowLeft"), "none"],
  ])("%j → %s", (k, action) => {
    expect(classifyKey(k)).toBe(action);
  });
});

describe("backupFileName", () => {
  it("uses the UTC date", () => {
    expect(backupFileName("Home", new Date("2026-12-20T23:30:00Z"))).toBe("Home_backup_2026-12-20.db");
    expect(backupFileName("Home", new Date("2026-12-20T23:30:00-02:00"))).toBe("Home_backup_2026-12-21.db");
  });
});

describe("profileOffer", () => {
  const settings = { ...DEFAULT_SETTINGS, cacherName: "Old", homeLat: 50, homeLon: 8 };
  it("offers a new name and a distant home", () => {
    const offer = profileOffer({ username: " New ", homeLat: 51, homeLon: 9 }, settings)!;
    expect(offer).toMatchObject({ offerName: true, offerHome: true, detectedUsername: "New", existingName: "Old" });
    expect(offer.key).toBe(JSON.stringify(["New", "51.00000", "9.00000"]));
  });
  it.each([
    [{ username: "Old", homeLat: 50.00005, homeLon: 8 }],
    [{ username: "", homeLat: 0, homeLon: 0 }],
    [{ username: "  ", homeLat: 91, homeLon: 8 }],
    [{ homeLat: Number.NaN, homeLon: 8 }],
  ])("offers nothing for %j", (event) => {
    expect(profileOffer(event, settings)).toBeNull();
  });
  it("respects the dismissed flags", () => {
    expect(
      profileOffer(
        { username: "New", homeLat: 51, homeLon: 9 },
        { ...settings, gcProfileSyncDismissedName: true, gcProfileSyncDismissedHome: true },
      ),
    ).toBeNull();
  });
  it("applies or dismisses the offered parts", () => {
    const offer = profileOffer({ username: "New", homeLat: 51, homeLon: 9 }, settings)!;
    expect(applyProfileOffer(settings, offer, { applyName: true, applyHome: false, dontAskAgain: true })).toMatchObject(
      {
        cacherName: "New",
        gcProfileSyncDismissedName: false,
        homeLat: 50,
        gcProfileSyncDismissedHome: true,
      },
    );
  });
});
