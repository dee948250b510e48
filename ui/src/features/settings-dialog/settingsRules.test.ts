import { describe, expect, it } from "vitest";
import { DEFAULT_SETTINGS } from "../../lib/settings";
import {
  applyHomeText,
  errorLogLine,
  homeFieldText,
  homePreview,
  labFindsFromInput,
  withCacherName,
} from "./settingsRules";

const base = {
  ...DEFAULT_SETTINGS,
  cacherName: "Fox",
  gcProfileSyncDismissedName: true,
  homeLat: 1,
  homeLon: 2,
  gcProfileSyncDismissedHome: true,
};

describe("settings rules", () => {
  it.each([
    ["12a34", 1234],
    ["1234567", 999999],
    ["", 0],
    ["-5", 5],
    ["0042", 42],
    ["abc", 0],
  ])("Lab finds %j → %s", (text, n) => {
    expect(labFindsFromInput(text)).toBe(n);
  });

  it("stores a trimmed name; a blank one clears the name and its dismissal", () => {
    expect(withCacherName(base, "  GeoFox ")).toMatchObject({ cacherName: "GeoFox", gcProfileSyncDismissedName: true });
    expect(withCacherName(base, "  ")).toMatchObject({ cacherName: null, gcProfileSyncDismissedName: false });
  });

  it.each([
    ["n 50 06,654 e 8 40,926", "N 50° 06.654  E 008° 40.926"],
    ["N 50° 06.654 E 008° 40.926", "N 50° 06.654  E 008° 40.926"],
    ["50.1109, 8.6821", "N 50° 06.654  E 008° 40.926"],
    ["50.1109; 8.6821", "N 50° 06.654  E 008° 40.926"],
    ["-33.5 -70.25", "S 33° 30.000  W 070° 15.000"],
  ])("applies %j and rewrites it as %j", (text, field) => {
    const r = applyHomeText(base, text);
    expect(r.kind).toBe("set");
    if (r.kind !== "set") return;
    expect(r.fieldText).toBe(field);
    expect(r.settings.gcProfileSyncDismissedHome).toBe(true);
    expect(homeFieldText(r.settings)).toBe(field);
  });

  it.each(["N 50° 61.000 E 008° 40.926", "91, 8", "50.1, 181", "Frankfurt", "50.1109"])("refuses %j", (text) => {
    expect(applyHomeText(base, text)).toEqual({ kind: "invalid" });
  });

  it("clears home for an empty text", () => {
    const r = applyHomeText(base, "   ");
    expect(r).toMatchObject({
      kind: "cleared",
      settings: { homeLat: null, homeLon: null, gcProfileSyncDismissedHome: false },
    });
  });

  it("previews in DDM and five decimals", () => {
    expect(homePreview({ lat: 50.1109, lon: 8.6821 })).toBe("N 50° 06.654  E 008° 40.926 · 50.11090, 8.68210");
  });

  it.each([
    [2048, true, "/d/error.log (2.0 KB)"],
    [1023, true, "/d/error.log (1023 B)"],
    [1024, true, "/d/error.log (1.0 KB)"],
    [0, false, "Noch keine Fehler protokolliert · /d/error.log"],
  ])("error log of %s bytes (exists %s)", (size, exists, line) => {
    expect(errorLogLine({ path: "/d/error.log", exists, sizeBytes: size }, "Noch keine Fehler protokolliert")).toBe(
      line,
    );
  });
});
