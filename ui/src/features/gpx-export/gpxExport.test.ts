import { describe, expect, it } from "vitest";
import { dictionaries } from "../../lib/i18n";
import { gpxExportPreview } from ".";

describe("GPX export preview and counts", () => {
  it.each([
    [gpxExportPreview("Harz_export", true, true), "Harz_export.zip  (Harz_export.gpx + Harz_export_wpts.gpx)"],
    [gpxExportPreview("Harz_export", true, false), "Harz_export.zip  (Harz_export.gpx)"],
    [gpxExportPreview("Harz_export", false, true), "Harz_export.gpx  +  Harz_export_wpts.gpx"],
    [gpxExportPreview("", false, false), "geocaches_export.gpx"],
    [dictionaries.de.gpxExportSummaryCounts(1, 1), "1 Cache · 1 Unterwegpunkt"],
    [dictionaries.en.gpxExportSummaryCounts(1200, 0), "1,200 caches · 0 child waypoints"],
  ])("%s", (text, expected) => {
    expect(text).toBe(expected);
  });
});
