// The filter dialog's standard tab: area and code banners, types, containers, status, ratings, distance,
// name, owner, region and dates, attributes and the further check boxes.
import type { ReactNode } from "react";
import { cacheTypeBadge } from "../../lib/cacheTypes";
import { DateInput } from "../../lib/DateInput";
import { formatCoordsDdm, formatDistance, parseCoordinates, type LatLon } from "../../lib/geo";
import type { Dictionary } from "../../lib/i18n";
import type { Language } from "../../lib/types";
import { distanceFilterActive, parseMonthDay, type CacheFilter, type NameRule } from "./model";
import {
  RADIUS_CHIPS,
  RATING_CHOICES,
  chipValue,
  distanceOrNull,
  fieldText,
  nameRuleModified,
  newNameRule,
  numberOrNull,
  toggleInList,
  type ListFacets,
  type Pill,
} from "./dialogModel";
import { RuleGroupsEditor } from "./RuleGroupsEditor";
import type { AttributePickerSlot, EditorProps } from "./FilterDialog";

export function Section({
  title,
  clear,
  children,
  name,
}: {
  title: string;
  name: string;
  clear?: { label: string; onClick: () => void } | null;
  children: ReactNode;
}) {
  return (
    <section className="filter-section" data-section={name}>
      <div className="filter-section-head">
        <h3>{title}</h3>
        {clear && (
          <button type="button" className="link-btn filter-clear" onClick={clear.onClick}>
            {clear.label}
          </button>
        )}
      </div>
      {children}
    </section>
  );
}

export function Choice<V extends string>({
  label,
  value,
  options,
  onChange,
  name,
}: {
  label: string;
  value: V;
  options: [V, string][];
  onChange: (v: V) => void;
  name: string;
}) {
  return (
    <label className="filter-field" data-field={name}>
      <span>{label}</span>
      <select value={value} onChange={(e) => onChange(e.target.value as V)}>
        {options.map(([v, text]) => (
          <option key={v} value={v}>
            {text}
          </option>
        ))}
      </select>
    </label>
  );
}

export function NumberField({
  label,
  value,
  onChange,
  name,
  placeholder,
  min,
  max,
  step = "any",
}: {
  label?: string;
  value: number | null;
  onChange: (text: string) => void;
  name: string;
  placeholder?: string;
  min?: number;
  max?: number;
  step?: number | "any";
}) {
  const input = (
    <input
      type="number"
      data-field={label ? undefined : name}
      value={fieldText(value)}
      placeholder={placeholder}
      min={min}
      max={max}
      step={step}
      onChange={(e) => onChange(e.target.value)}
    />
  );
  if (!label) return input;
  return (
    <label className="filter-field" data-field={name}>
      <span>{label}</span>
      {input}
    </label>
  );
}

export function TextField({
  label,
  value,
  onChange,
  name,
  placeholder,
  type = "text",
}: {
  label: string;
  value: string;
  onChange: (v: string) => void;
  name: string;
  placeholder?: string;
  type?: "text" | "date";
}) {
  return (
    <label className="filter-field" data-field={name}>
      <span>{label}</span>
      {type === "date" ? (
        <DateInput value={value} emptyText={placeholder ?? ""} onChange={(e) => onChange(e.target.value)} />
      ) : (
        <input type={type} value={value} placeholder={placeholder} onChange={(e) => onChange(e.target.value)} />
      )}
    </label>
  );
}

export function Check({
  label,
  checked,
  onChange,
  name,
}: {
  label: string;
  checked: boolean;
  onChange: (v: boolean) => void;
  name: string;
}) {
  return (
    <label className="filter-check" data-field={name}>
      <input type="checkbox" checked={checked} onChange={(e) => onChange(e.target.checked)} />
      <span>{label}</span>
    </label>
  );
}

export function Chips({
  values,
  current,
  label,
  onPick,
  name,
}: {
  values: readonly number[];
  current: number | null;
  label: (v: number) => string;
  onPick: (v: number | null) => void;
  name: string;
}) {
  return (
    <div className="filter-chips" data-chips={name}>
      {values.map((v) => (
        <button
          key={v}
          type="button"
          className={`filter-chip${current === v ? " active" : ""}`}
          aria-pressed={current === v}
          data-value={v}
          onClick={() => onPick(chipValue(current, v))}
        >
          {label(v)}
        </button>
      ))}
    </div>
  );
}

function Pills({
  pills,
  chosen,
  onToggle,
  dots,
  name,
}: {
  pills: Pill[];
  chosen: readonly string[];
  onToggle: (v: string) => void;
  dots: boolean;
  name: string;
}) {
  return (
    <div className="filter-pills" data-pills={name}>
      {pills.map((p) => {
        const on = chosen.includes(p.value);
        return (
          <button
            key={p.value}
            type="button"
            className={`filter-pill${on ? " active" : ""}`}
            aria-pressed={on}
            data-value={p.value}
            onClick={() => onToggle(p.value)}
          >
            {dots && <span className="filter-pill-dot" style={{ background: cacheTypeBadge(p.value).color }} />}
            <span className="filter-pill-text">{p.value}</span>
            <span className="filter-pill-count">{p.count}</span>
          </button>
        );
      })}
    </div>
  );
}

const ratingText = (v: number) => v.toFixed(1);

function RatingSelect({
  label,
  value,
  onChange,
  name,
}: {
  label: string;
  value: number | null;
  onChange: (v: number | null) => void;
  name: string;
}) {
  return (
    <label className="filter-field" data-field={name}>
      <span>{label}</span>
      <select value={value === null ? "" : String(value)} onChange={(e) => onChange(numberOrNull(e.target.value))}>
        <option value="">–</option>
        {RATING_CHOICES.map((v) => (
          <option key={v} value={String(v)}>
            {ratingText(v)}
          </option>
        ))}
      </select>
    </label>
  );
}

function areaBadge(f: CacheFilter, t: Dictionary, language: Language): string {
  const area = f.mapArea;
  if (!area) return "";
  if (area.kind === "rect") return t.mapAreaBadgeRect;
  if (area.kind === "circle") return t.mapAreaBadgeCircle(formatDistance(area.radiusKm, language));
  return t.mapAreaBadgePolygon(area.points.length);
}

export interface StandardTabProps extends EditorProps {
  facets: ListFacets;
  home: LatLon | null;
  language: Language;
  centreText: string;
  onCentreText: (text: string) => void;
  monthDayText: string;
  onMonthDayText: (text: string) => void;
  renderAttributePicker?: (slot: AttributePickerSlot) => ReactNode;
  onOpenSettings: () => void;
}

export function NameRuleInputs({
  rule,
  update,
  t,
  placeholder,
}: {
  rule: NameRule;
  update: (r: NameRule) => void;
  t: Dictionary;
  placeholder: string;
}) {
  return (
    <>
      <select
        className="rule-operator"
        value={rule.operator}
        onChange={(e) => update({ ...rule, operator: e.target.value === "notContains" ? "notContains" : "contains" })}
      >
        <option value="contains">{t.filterAdvOpContains}</option>
        <option value="notContains">{t.filterAdvOpNotContains}</option>
      </select>
      <input
        type="text"
        className="rule-term"
        placeholder={placeholder}
        value={rule.term}
        onChange={(e) => update({ ...rule, term: e.target.value })}
      />
    </>
  );
}

export function StandardTab(p: StandardTabProps) {
  const { filter: f, set, t, facets, language } = p;
  const centre = f.distanceCenterLat !== null && f.distanceCenterLon !== null;
  const custom = f.distanceCenterMode === "custom";
  const centreInvalid = custom && p.centreText.trim() !== "" && !centre;
  const monthDayInvalid = p.monthDayText.trim() !== "" && parseMonthDay(p.monthDayText) === null;
  const clearSelection = (patch: Partial<CacheFilter>) => ({ label: t.filterSelectClear, onClick: () => set(patch) });

  return (
    <div className="filter-standard">
      {f.mapArea && (
        <div className="filter-banner filter-banner-area">
          <span>
            {t.filterMapAreaActiveLabel}: {areaBadge(f, t, language)}
          </span>
          <button type="button" className="btn btn-sm filter-area-remove" onClick={() => set({ mapArea: null })}>
            {t.filterMapAreaRemoveBtn}
          </button>
        </div>
      )}
      {f.gcCodes.length > 0 && (
        <div className="filter-banner filter-banner-codes">
          <span>
            {t.filterGcCodesActiveLabel}: {t.filterGcCodesActiveCount(f.gcCodes.length)}
          </span>
          <button type="button" className="btn btn-sm filter-codes-remove" onClick={() => set({ gcCodes: [] })}>
            {t.filterGcCodesRemoveBtn}
          </button>
        </div>
      )}
      {facets.types.length > 0 && (
        <Section
          name="types"
          title={t.filterSectionTypes}
          clear={f.types.length > 0 ? clearSelection({ types: [] }) : null}
        >
          <Pills
            name="types"
            pills={facets.types}
            chosen={f.types}
            dots
            onToggle={(v) => set({ types: toggleInList(f.types, v) })}
          />
        </Section>
      )}
      {facets.containers.length > 0 && (
        <Section
          name="containers"
          title={t.filterSectionContainers}
          clear={f.containers.length > 0 ? clearSelection({ containers: [] }) : null}
        >
          <Pills
            name="containers"
            pills={facets.containers}
            chosen={f.containers}
            dots={false}
            onToggle={(v) => set({ containers: toggleInList(f.containers, v) })}
          />
        </Section>
      )}
      <Section name="status" title={t.filterSectionStatus}>
        <div className="filter-grid">
          <Choice
            name="availability"
            label={t.filterAvailabilityLabel}
            value={f.availability}
            onChange={(availability) => set({ availability })}
            options={[
              ["all", t.filterAvailAll],
              ["active", t.filterAvailActive],
              ["disabled", t.filterAvailDisabled],
              ["activeOrDisabled", t.filterAvailActiveOrDisabled],
              ["archived", t.filterAvailArchived],
              ["inactive", t.filterAvailInactive],
            ]}
          />
          <Choice
            name="foundStatus"
            label={t.filterFoundLabel}
            value={f.foundStatus}
            onChange={(foundStatus) => set({ foundStatus })}
            options={[
              ["all", t.filterFoundAll],
              ["found", t.filterFoundOnly],
              ["unfound", t.filterUnfoundOnly],
            ]}
          />
          <Choice
            name="userFlag"
            label={t.filterUserFlagLabel}
            value={f.userFlag}
            onChange={(userFlag) => set({ userFlag })}
            options={[
              ["all", t.filterUserFlagAll],
              ["flagged", t.filterUserFlagFlagged],
              ["unflagged", t.filterUserFlagUnflagged],
            ]}
          />
          <Choice
            name="personalNoteFilter"
            label={t.filterPersonalNoteLabel}
            value={f.personalNoteFilter}
            onChange={(personalNoteFilter) => set({ personalNoteFilter })}
            options={[
              ["all", t.filterPersonalNoteAll],
              ["withNote", t.filterPersonalNoteWith],
              ["withoutNote", t.filterPersonalNoteWithout],
            ]}
          />
          <TextField
            name="personalNoteQuery"
            label={t.filterPersonalNoteQueryLabel}
            placeholder={t.filterPersonalNoteQueryPlaceholder}
            value={f.personalNoteQuery}
            onChange={(personalNoteQuery) => set({ personalNoteQuery })}
          />
        </div>
      </Section>
      <Section name="ratings" title={t.filterSectionDTFav}>
        <div className="filter-grid">
          <RatingSelect
            name="minDifficulty"
            label={t.filterDiffMin}
            value={f.minDifficulty}
            onChange={(v) => set({ minDifficulty: v })}
          />
          <RatingSelect
            name="maxDifficulty"
            label={t.filterDiffMax}
            value={f.maxDifficulty}
            onChange={(v) => set({ maxDifficulty: v })}
          />
          <RatingSelect
            name="minTerrain"
            label={t.filterTerrMin}
            value={f.minTerrain}
            onChange={(v) => set({ minTerrain: v })}
          />
          <RatingSelect
            name="maxTerrain"
            label={t.filterTerrMax}
            value={f.maxTerrain}
            onChange={(v) => set({ maxTerrain: v })}
          />
          <NumberField
            name="minFavorites"
            label={t.filterFavMin}
            placeholder="0"
            min={0}
            step={1}
            value={f.minFavorites}
            onChange={(v) => set({ minFavorites: numberOrNull(v) })}
          />
          <NumberField
            name="maxFavorites"
            label={t.filterFavMax}
            placeholder="∞"
            min={0}
            step={1}
            value={f.maxFavorites}
            onChange={(v) => set({ maxFavorites: numberOrNull(v) })}
          />
          <NumberField
            name="minElevation"
            label={t.filterEleMin}
            placeholder="–"
            min={-500}
            max={9000}
            value={f.minElevation}
            onChange={(v) => set({ minElevation: numberOrNull(v) })}
          />
          <NumberField
            name="maxElevation"
            label={t.filterEleMax}
            placeholder="∞"
            min={-500}
            max={9000}
            value={f.maxElevation}
            onChange={(v) => set({ maxElevation: numberOrNull(v) })}
          />
        </div>
      </Section>
      <Section
        name="distance"
        title={t.filterSectionDistance}
        clear={
          distanceFilterActive(f) || custom
            ? {
                label: t.filterDistanceClear,
                onClick: () => {
                  p.onCentreText("");
                  set({
                    distanceCenterMode: "home",
                    distanceCenterLat: null,
                    distanceCenterLon: null,
                    distanceCenterLabel: "",
                    minDistanceKm: null,
                    maxDistanceKm: null,
                  });
                },
              }
            : null
        }
      >
        <div className="segmented filter-centre-mode">
          <button
            type="button"
            className={`segmented-btn${custom ? "" : " active"}`}
            data-mode="home"
            aria-pressed={!custom}
            onClick={() => set({ distanceCenterMode: "home" })}
          >
            {t.filterDistanceCenterHome}
          </button>
          <button
            type="button"
            className={`segmented-btn${custom ? " active" : ""}`}
            data-mode="custom"
            aria-pressed={custom}
            onClick={() => set({ distanceCenterMode: "custom" })}
          >
            {t.filterDistanceCenterCustom}
          </button>
        </div>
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
      <Section name="meta" title={t.filterSectionMeta}>
        <div className="filter-name-head">
          <span className="filter-label">{t.filterNameLabel}</span>
          {f.nameRuleGroups.length > 0 && (
            <button type="button" className="link-btn filter-clear" onClick={() => set({ nameRuleGroups: [] })}>
              {t.filterSelectClear}
            </button>
          )}
        </div>
        <div className="filter-name-rules">
          <RuleGroupsEditor
            groups={f.nameRuleGroups}
            onChange={(nameRuleGroups) => set({ nameRuleGroups })}
            createRule={newNameRule}
            isRuleModified={nameRuleModified}
            alwaysShowFirstRow
            t={t}
            renderRule={(rule, update) => (
              <NameRuleInputs rule={rule} update={update} t={t} placeholder={t.filterNamePlaceholder} />
            )}
          />
        </div>
        <div className="filter-grid">
          <TextField
            name="ownerQuery"
            label={t.colOwner}
            placeholder={t.filterOwnerPlaceholder}
            value={f.ownerQuery}
            onChange={(ownerQuery) => set({ ownerQuery })}
          />
          <TextField
            name="regionQuery"
            label={t.detailRegion}
            placeholder={t.filterRegionPlaceholder}
            value={f.regionQuery}
            onChange={(regionQuery) => set({ regionQuery })}
          />
          <TextField
            name="placedFrom"
            type="date"
            label={t.filterPlacedFrom}
            placeholder={t.dateFieldEmpty}
            value={f.placedFrom}
            onChange={(placedFrom) => set({ placedFrom })}
          />
          <TextField
            name="placedTo"
            type="date"
            label={t.filterPlacedTo}
            placeholder={t.dateFieldEmpty}
            value={f.placedTo}
            onChange={(placedTo) => set({ placedTo })}
          />
          <TextField
            name="foundFrom"
            type="date"
            label={t.filterFoundFrom}
            placeholder={t.dateFieldEmpty}
            value={f.foundFrom}
            onChange={(foundFrom) => set({ foundFrom })}
          />
          <TextField
            name="foundTo"
            type="date"
            label={t.filterFoundTo}
            placeholder={t.dateFieldEmpty}
            value={f.foundTo}
            onChange={(foundTo) => set({ foundTo })}
          />
          <div className="filter-month-day">
            <TextField
              name="foundMonthDay"
              label={t.filterFoundMonthDay}
              placeholder={t.filterFoundMonthDayPlaceholder}
              value={p.monthDayText}
              onChange={(text) => {
                p.onMonthDayText(text);
                set({ foundMonthDay: parseMonthDay(text) ?? "" });
              }}
            />
            {monthDayInvalid && (
              <div className="filter-error filter-month-day-error">{t.filterFoundMonthDayInvalid}</div>
            )}
          </div>
        </div>
      </Section>
      <Section
        name="attributes"
        title={t.filterSectionAttributes}
        clear={f.attributes.length > 0 ? clearSelection({ attributes: [] }) : null}
      >
        {p.renderAttributePicker?.({
          selected: f.attributes,
          onChange: (attributes) => set({ attributes }),
          countsById: facets.attributes,
          lang: language,
          t,
          maxListHeight: 220,
        })}
      </Section>
      <Section name="flags" title={t.filterSectionFlags}>
        <Check
          name="onlyWithWaypoints"
          label={t.filterOnlyWaypoints}
          checked={f.onlyWithWaypoints}
          onChange={(onlyWithWaypoints) => set({ onlyWithWaypoints })}
        />
        <Check
          name="onlyWithHint"
          label={t.filterOnlyHint}
          checked={f.onlyWithHint}
          onChange={(onlyWithHint) => set({ onlyWithHint })}
        />
        <Check
          name="onlyCorrectedCoords"
          label={t.filterOnlyCorrectedCoords}
          checked={f.onlyCorrectedCoords}
          onChange={(onlyCorrectedCoords) => set({ onlyCorrectedCoords })}
        />
      </Section>
    </div>
  );
}
