// The options of a GPX export: plain GPX or ZIP, with or without child waypoints, inside the main file or
// in a separate one; shows the files that will result and the counts.
import { FileDown } from "lucide-react";
import { useState } from "react";
import { Modal } from "../../lib/Modal";
import type { Dictionary } from "../../lib/i18n";
import "./gpxExport.css";

export interface GpxExportChoice {
  includeWaypoints: boolean;
  separateWaypointsFile: boolean;
  asZip: boolean;
}

// Kept between openings while the page runs.
let lastChoice = { includeWaypoints: true, separate: false, asZip: false };

// The file names an export with these options writes.
export function gpxExportPreview(base: string, asZip: boolean, separate: boolean): string {
  const name = base === "" ? "geocaches_export" : base;
  if (asZip) return separate ? `${name}.zip  (${name}.gpx + ${name}_wpts.gpx)` : `${name}.zip  (${name}.gpx)`;
  return separate ? `${name}.gpx  +  ${name}_wpts.gpx` : `${name}.gpx`;
}

interface Props {
  open: boolean;
  cacheCount: number;
  waypointCount: number;
  defaultBaseName: string;
  language: "de" | "en";
  t: Dictionary;
  onConfirm: (choice: GpxExportChoice) => void;
  onClose: () => void;
}

export function GpxExportDialog(props: Props) {
  const [choice, setChoice] = useState(lastChoice);
  const update = (patch: Partial<typeof choice>) => {
    const next = { ...choice, ...patch };
    lastChoice = next;
    setChoice(next);
  };
  if (!props.open) return null;
  const { t } = props;
  const separateInEffect = choice.includeWaypoints && choice.separate && props.waypointCount > 0;
  const option = (name: string, checked: boolean, label: string, desc: string | null, onPick: () => void) => (
    <label className={`gpx-export-option${checked ? " selected" : ""}`}>
      <input type="radio" name={name} checked={checked} onChange={onPick} />
      <span>
        <strong>{label}</strong>
        {desc && <small className="muted">{desc}</small>}
      </span>
    </label>
  );
  return (
    <Modal
      className="gpx-export-dialog"
      titleId="gpx-export-title"
      onClose={props.onClose}
      title={t.gpxExportModalTitle}
      icon={<FileDown size={16} aria-hidden />}
      closeLabel={t.close}
    >
      <div className="modal-body gpx-export-body">
        <fieldset>
          <legend>{t.gpxExportFormatLabel}</legend>
          {option("gpx-format", !choice.asZip, t.gpxExportFormatGpx, t.gpxExportFormatGpxDesc, () =>
            update({ asZip: false }),
          )}
          {option("gpx-format", choice.asZip, t.gpxExportFormatZip, t.gpxExportFormatZipDesc, () =>
            update({ asZip: true }),
          )}
        </fieldset>
        <fieldset>
          <legend>{t.gpxExportWaypointsLabel}</legend>
          <label className="gpx-export-check">
            <input
              type="checkbox"
              data-field="include-waypoints"
              checked={choice.includeWaypoints}
              onChange={(e) => update({ includeWaypoints: e.target.checked })}
            />
            {t.gpxExportIncludeWaypoints} (
            {props.waypointCount.toLocaleString(props.language === "de" ? "de-DE" : "en-US")})
          </label>
          {choice.includeWaypoints && (
            <>
              {option("gpx-wpts", !choice.separate, t.gpxExportWaypointsInline, t.gpxExportWaypointsInlineDesc, () =>
                update({ separate: false }),
              )}
              {option("gpx-wpts", choice.separate, t.gpxExportWaypointsSeparate, t.gpxExportWaypointsSeparateDesc, () =>
                update({ separate: true }),
              )}
            </>
          )}
        </fieldset>
        <div className="gpx-export-preview">
          <span className="muted">{t.gpxExportPreviewLabel}</span>
          <code data-part="preview">{gpxExportPreview(props.defaultBaseName, choice.asZip, separateInEffect)}</code>
        </div>
      </div>
      <footer className="modal-footer">
        <span className="muted gpx-export-counts" data-part="counts">
          {t.gpxExportSummaryCounts(props.cacheCount, choice.includeWaypoints ? props.waypointCount : 0)}
        </span>
        <button type="button" className="btn btn-secondary" onClick={props.onClose}>
          {t.cancel}
        </button>
        <button
          type="button"
          className="btn btn-primary"
          data-action="confirm"
          onClick={() =>
            props.onConfirm({
              includeWaypoints: choice.includeWaypoints,
              separateWaypointsFile: choice.includeWaypoints && choice.separate,
              asZip: choice.asZip,
            })
          }
        >
          {t.gpxExportSubmitBtn}
        </button>
      </footer>
    </Modal>
  );
}
