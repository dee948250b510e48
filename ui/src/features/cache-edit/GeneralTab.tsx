// The edit dialog's general tab (code, name, type, ratings, coordinates with the quick field, dates) and
// the labelled field every tab uses.
import { type KeyboardEvent, type ReactNode } from "react";
import { DateInput } from "../../lib/DateInput";
import type { Dictionary } from "../../lib/i18n";
import { CACHE_TYPES, CONTAINERS, RATINGS, optionsWith, withCacheType, type EditForm } from "./editModel";

export function Field({ label, children, required }: { label: string; children: ReactNode; required?: boolean }) {
  return (
    <label className="cache-edit-field">
      <span className="cache-edit-label">
        {label}
        {required ? <span className="required-mark"> *</span> : null}
      </span>
      {children}
    </label>
  );
}

interface GeneralTabProps {
  form: EditForm;
  createMode: boolean;
  existingGcCodes: readonly string[];
  coordsTitle: string;
  quick: string;
  quickError: boolean;
  codeInput: React.RefObject<HTMLInputElement | null>;
  t: Dictionary;
  patch: (p: Partial<EditForm>) => void;
  setForm: React.Dispatch<React.SetStateAction<EditForm>>;
  onQuickChange: (v: string) => void;
  onQuickApply: () => void;
}

export function GeneralTab(p: GeneralTabProps) {
  const { form, t, patch, createMode } = p;
  const select = (name: keyof EditForm, list: readonly string[], label: (v: string) => string = (v) => v) => (
    <select
      name={name}
      value={form[name] as string}
      onChange={(e) => patch({ [name]: e.target.value } as Partial<EditForm>)}
    >
      {optionsWith(list, form[name] as string).map((v) => (
        <option key={v} value={v}>
          {label(v)}
        </option>
      ))}
    </select>
  );
  const ratingLabel = (v: string) => (v === "" ? "–" : v);
  const coordEdit = (key: "lat" | "lon") => (e: React.ChangeEvent<HTMLInputElement>) =>
    patch(createMode ? { [key]: e.target.value } : { [key]: e.target.value, hasCorrectedCoords: true });
  const quickKey = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === "Enter") {
      e.preventDefault();
      if (p.quick.trim() !== "") p.onQuickApply();
    }
  };
  return (
    <div className="cache-edit-general">
      <div className="cache-edit-grid">
        {createMode && (
          <Field label={t.createCacheCodeLabel} required>
            <input
              ref={p.codeInput}
              name="gcCode"
              value={form.gcCode}
              placeholder={t.createCacheCodePlaceholder}
              autoComplete="off"
              spellCheck={false}
              onChange={(e) => patch({ gcCode: e.target.value.toUpperCase() })}
            />
          </Field>
        )}
        <Field label={t.editFieldName} required={createMode}>
          <input name="name" value={form.name} onChange={(e) => patch({ name: e.target.value })} />
        </Field>
        <Field label={t.editFieldType}>
          <select
            name="cacheType"
            value={form.cacheType}
            onChange={(e) => p.setForm((f) => withCacheType(f, e.target.value, createMode, p.existingGcCodes))}
          >
            {optionsWith(CACHE_TYPES, form.cacheType).map((v) => (
              <option key={v} value={v}>
                {v}
              </option>
            ))}
          </select>
        </Field>
        <Field label={t.editFieldContainer}>{select("container", CONTAINERS)}</Field>
        <Field label={t.editFieldDifficulty}>{select("difficulty", RATINGS, ratingLabel)}</Field>
        <Field label={t.editFieldTerrain}>{select("terrain", RATINGS, ratingLabel)}</Field>
        <Field label={t.editFieldOwner}>
          <input name="owner" value={form.owner} onChange={(e) => patch({ owner: e.target.value })} />
        </Field>
        <Field label={t.editFieldPlaced}>
          <DateInput
            name="placedDate"
            emptyText={t.dateFieldEmpty}
            value={form.placedDate}
            onChange={(e) => patch({ placedDate: e.target.value })}
          />
        </Field>
        <Field label={t.editFieldFoundDate}>
          <DateInput
            name="foundDate"
            emptyText={t.dateFieldEmpty}
            value={form.foundDate}
            onChange={(e) =>
              patch(e.target.value.trim() !== "" ? { foundDate: e.target.value, found: true } : { foundDate: "" })
            }
          />
        </Field>
        <Field label={t.editFieldFoundTime}>
          <DateInput
            name="foundTime"
            type="time"
            step={1}
            value={form.foundTime}
            onChange={(e) => patch({ foundTime: e.target.value })}
          />
        </Field>
        <Field label={t.editFieldFavoritePoints}>
          <input
            name="favoritePoints"
            type="number"
            min={0}
            step={1}
            value={form.favoritePoints}
            onChange={(e) => patch({ favoritePoints: e.target.value })}
          />
        </Field>
        <Field label={t.editFieldElevation}>
          <input
            name="elevation"
            inputMode="decimal"
            value={form.elevation}
            data-min={-500}
            data-max={9000}
            onChange={(e) => patch({ elevation: e.target.value, elevationEdited: true })}
          />
        </Field>
        <Field label={t.editFieldCountry}>
          <input name="country" value={form.country} onChange={(e) => patch({ country: e.target.value })} />
        </Field>
        <Field label={t.editFieldState}>
          <input name="state" value={form.state} onChange={(e) => patch({ state: e.target.value })} />
        </Field>
        <Field label={t.editFieldUrl}>
          <input name="url" value={form.url} onChange={(e) => patch({ url: e.target.value })} />
        </Field>
      </div>
      <fieldset className="cache-edit-coords">
        <legend>
          {t.detailCoords}
          {p.coordsTitle !== "" && <span className="cache-edit-coords-title"> {p.coordsTitle}</span>}
        </legend>
        <div className="cache-edit-grid">
          <Field label={t.editFieldLat}>
            <input name="lat" inputMode="decimal" value={form.lat} onChange={coordEdit("lat")} />
          </Field>
          <Field label={t.editFieldLon}>
            <input name="lon" inputMode="decimal" value={form.lon} onChange={coordEdit("lon")} />
          </Field>
        </div>
        <label className="cache-edit-check">
          <input
            type="checkbox"
            name="hasCorrectedCoords"
            checked={form.hasCorrectedCoords}
            onChange={(e) => patch({ hasCorrectedCoords: e.target.checked })}
          />
          {t.editHasCorrectedCoords}
        </label>
        <div className="cache-edit-quick">
          <label className="cache-edit-field">
            <span className="cache-edit-label">{t.editCoordsQuickLabel}</span>
            <input
              name="quickCoords"
              value={p.quick}
              placeholder={t.editCoordsQuickPlaceholder}
              spellCheck={false}
              onChange={(e) => p.onQuickChange(e.target.value)}
              onKeyDown={quickKey}
            />
          </label>
          <button
            type="button"
            className="btn btn-secondary btn-sm"
            data-action="apply-quick-coords"
            disabled={p.quick.trim() === ""}
            onClick={p.onQuickApply}
          >
            {t.editCoordsApply}
          </button>
        </div>
        {p.quickError && <div className="modal-error">{t.editCoordsInvalid}</div>}
      </fieldset>
      <fieldset className="cache-edit-status">
        <legend>{t.editFieldStatus}</legend>
        {(
          [
            ["available", t.editStatusAvailable],
            ["found", t.editStatusFound],
            ["archived", t.editStatusArchived],
            ["userFlag", t.editStatusUserFlag],
          ] as const
        ).map(([key, label]) => (
          <label key={key} className="cache-edit-check">
            <input
              type="checkbox"
              name={key}
              checked={form[key]}
              onChange={(e) => patch({ [key]: e.target.checked })}
            />
            {label}
          </label>
        ))}
      </fieldset>
      {/* Enter in a single-line field submits the form */}
      <button type="submit" hidden tabIndex={-1} aria-hidden />
    </div>
  );
}
