// The standard tab's distance section: the centre (home or typed coordinates), the range and its chips.
import { formatCoordsDdm, parseCoordinates, type LatLon } from "../../lib/geo";
import { distanceFilterActive } from "./model";
import { RADIUS_CHIPS, distanceOrNull } from "./dialogModel";
import type { EditorProps } from "./editorProps";
import { Chips, NumberField, Section } from "./filterFields";

interface DistanceSectionProps extends EditorProps {
  home: LatLon | null;
  centreText: string;
  onCentreText: (text: string) => void;
  onOpenSettings: () => void;
}

function CentreMode({
  custom,
  onPick,
  t,
}: { custom: boolean; onPick: (custom: boolean) => void } & Pick<EditorProps, "t">) {
  const modes = [
    { mode: "home", on: !custom, text: t.filterDistanceCenterHome },
    { mode: "custom", on: custom, text: t.filterDistanceCenterCustom },
  ];
  return (
    <div className="segmented filter-centre-mode">
      {modes.map((m) => (
        <button
          key={m.mode}
          type="button"
          className={`segmented-btn${m.on ? " active" : ""}`}
          data-mode={m.mode}
          aria-pressed={m.on}
          onClick={() => onPick(m.mode === "custom")}
        >
          {m.text}
        </button>
      ))}
    </div>
  );
}

export function DistanceSection(p: DistanceSectionProps) {
  const { filter: f, set, t } = p;
  const centre = f.distanceCenterLat !== null && f.distanceCenterLon !== null;
  const custom = f.distanceCenterMode === "custom";
  const centreInvalid = custom && p.centreText.trim() !== "" && !centre;
  const clear = () => {
    p.onCentreText("");
    set({
      distanceCenterMode: "home",
      distanceCenterLat: null,
      distanceCenterLon: null,
      distanceCenterLabel: "",
      minDistanceKm: null,
      maxDistanceKm: null,
    });
  };

  return (
    <Section
      name="distance"
      title={t.filterSectionDistance}
      clear={distanceFilterActive(f) || custom ? { label: t.filterDistanceClear, onClick: clear } : null}
    >
      <CentreMode custom={custom} onPick={(c) => set({ distanceCenterMode: c ? "custom" : "home" })} t={t} />
      {custom ? (
        <div className="filter-centre-custom">
          <input
            type="text"
            className="filter-centre-input"
            placeholder={t.filterDistanceCustomPlaceholder}
            value={p.centreText}
            onChange={(e) => {
              const text = e.target.value;
              const point = parseCoordinates(text);
              p.onCentreText(text);
              set({
                distanceCenterMode: "custom",
                distanceCenterLat: point ? point.lat : null,
                distanceCenterLon: point ? point.lon : null,
                distanceCenterLabel: "",
              });
            }}
          />
          {f.distanceCenterLabel !== "" && centre && (
            <div className="filter-centre-label">
              {f.distanceCenterLabel} ({formatCoordsDdm(f.distanceCenterLat!, f.distanceCenterLon!)})
            </div>
          )}
          {centreInvalid && <div className="filter-error filter-centre-error">{t.filterDistanceCustomInvalid}</div>}
        </div>
      ) : p.home ? (
        <div className="filter-centre-home">{formatCoordsDdm(p.home.lat, p.home.lon)}</div>
      ) : (
        <div className="filter-centre-home missing">
          <span className="muted">{t.filterDistanceHomeMissing}</span>
          <button type="button" className="link-btn filter-open-settings" onClick={p.onOpenSettings}>
            {t.filterDistanceOpenSettings}
          </button>
        </div>
      )}
      <div className="filter-grid">
        <NumberField
          name="minDistanceKm"
          label={t.filterDistanceMin}
          placeholder="0"
          min={0}
          value={f.minDistanceKm}
          onChange={(v) => set({ minDistanceKm: distanceOrNull(v) })}
        />
        <NumberField
          name="maxDistanceKm"
          label={t.filterDistanceMax}
          placeholder="∞"
          min={0}
          value={f.maxDistanceKm}
          onChange={(v) => set({ maxDistanceKm: distanceOrNull(v) })}
        />
      </div>
      <div className="filter-chip-row">
        <span className="muted">{t.filterDistancePresets}</span>
        <Chips
          name="radius"
          values={RADIUS_CHIPS}
          current={f.maxDistanceKm}
          label={(v) => `${v} km`}
          onPick={(v) => set({ maxDistanceKm: v })}
        />
      </div>
    </Section>
  );
}
