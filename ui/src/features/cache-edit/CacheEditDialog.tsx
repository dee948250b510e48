// The modal dialog that edits one cache or creates a new one: five tabs, the checks on submit, and one
// complete record handed to `onSave`.
import { useEffect, useRef, useState, type FormEvent, type KeyboardEvent, type ReactNode } from "react";
import { AttributePicker } from "../../lib/attributes";
import { errorText } from "../../lib/bridge";
import { formatCoordsDdm, parseAnyCoordinates } from "../../lib/geo";
import { DateInput } from "../../lib/DateInput";
import type { Dictionary } from "../../lib/i18n";
import { Modal } from "../../lib/Modal";
import type { ToastKind } from "../../lib/toast";
import type { CacheRecord, Language, UpdateGeocache } from "../../lib/types";
import {
  CACHE_TYPES,
  CONTAINERS,
  EDIT_TABS,
  RATINGS,
  buildUpdateRecord,
  emptyForm,
  formCoords,
  formFromCache,
  optionsWith,
  submitError,
  userDataCount,
  withCacheType,
  type EditForm,
  type EditTab,
} from "./editModel";
import { WaypointEditor } from "./WaypointEditor";
import "./cacheEdit.css";

export interface CacheEditDialogProps {
  cache: CacheRecord | null;
  createMode?: boolean;
  existingGcCodes?: readonly string[];
  initialTab?: EditTab;
  lang: Language;
  t: Dictionary;
  onSave: (record: UpdateGeocache) => Promise<void>;
  onWaypointsChanged: () => void;
  onToast: (kind: ToastKind, text: string) => void;
  onClose: () => void;
}

const NO_CODES: readonly string[] = [];
const FORM_ID = "cache-edit-form";

export function CacheEditDialog(props: CacheEditDialogProps) {
  const { cache, createMode = false } = props;
  if (!createMode && !cache) return null;
  return <CacheEditCard {...props} createMode={createMode} />;
}

function CacheEditCard({
  cache,
  createMode = false,
  existingGcCodes = NO_CODES,
  initialTab = "general",
  lang,
  t,
  onSave,
  onWaypointsChanged,
  onToast,
  onClose,
}: CacheEditDialogProps) {
  const [tab, setTab] = useState<EditTab>(createMode ? "general" : initialTab);
  const [form, setForm] = useState<EditForm>(() => (createMode || !cache ? emptyForm() : formFromCache(cache)));
  const [error, setError] = useState("");
  const [quick, setQuick] = useState("");
  const [quickError, setQuickError] = useState(false);
  const [saving, setSaving] = useState(false);
  const [waypointCount, setWaypointCount] = useState(cache?.waypointCount ?? 0);
  const codeInput = useRef<HTMLInputElement>(null);

  // Loading: whenever the cache, the mode or the initial tab change.
  useEffect(() => {
    setTab(createMode ? "general" : initialTab);
    setError("");
    setQuick("");
    setQuickError(false);
    setForm(createMode || !cache ? emptyForm() : formFromCache(cache));
    setWaypointCount(cache?.waypointCount ?? 0);
  }, [cache, createMode, initialTab]);

  const patch = (p: Partial<EditForm>) => setForm((f) => ({ ...f, ...p }));
  const set =
    <K extends keyof EditForm>(key: K) =>
    (value: EditForm[K]) =>
      patch({ [key]: value } as Partial<EditForm>);

  const coords = formCoords(form.lat, form.lon);
  const close = () => {
    if (!saving) onClose();
  };

  const applyQuick = () => {
    const p = parseAnyCoordinates(quick);
    if (!p) {
      setQuickError(true);
      return;
    }
    patch({
      lat: p.lat.toFixed(6),
      lon: p.lon.toFixed(6),
      ...(createMode ? {} : { hasCorrectedCoords: true }),
    });
    setQuick("");
    setQuickError(false);
  };

  const submit = async (e?: FormEvent) => {
    e?.preventDefault();
    if (saving) return;
    const failure = submitError(form, createMode, existingGcCodes, t);
    if (failure) {
      setTab("general");
      setError(failure);
      return;
    }
    const record = buildUpdateRecord(form, createMode, cache);
    setError("");
    setSaving(true);
    try {
      await onSave(record);
      onClose();
    } catch (err) {
      setError(errorText(err));
    } finally {
      setSaving(false);
    }
  };

  const tabLabel: Record<EditTab, string> = {
    general: t.editTabGeneral,
    waypoints: t.editTabWaypoints,
    attributes: t.editTabAttributes,
    userdata: t.editTabUserData,
    text: t.editTabText,
  };
  const badge: Record<EditTab, number> = {
    general: 0,
    waypoints: waypointCount,
    attributes: form.attributes.length,
    userdata: userDataCount(form),
    text: 0,
  };
  const tabs = EDIT_TABS.filter((x) => x !== "waypoints" || !createMode);
  const title = createMode ? t.createCacheModalTitle : t.editModalTitle(cache?.gcCode ?? "");

  return (
    <Modal
      className="cache-edit-dialog"
      titleId="cache-edit-title"
      initialFocus={createMode ? codeInput : undefined}
      closable={!saving}
      onClose={close}
      title={title}
      closeLabel={t.close}
    >
      <div className="tab-strip cache-edit-tabs" role="tablist">
        {tabs.map((x) => (
          <button
            key={x}
            type="button"
            role="tab"
            aria-selected={tab === x}
            data-tab={x}
            className={`tab-btn${tab === x ? " active" : ""}`}
            onClick={() => setTab(x)}
          >
            {tabLabel[x]}
            {badge[x] > 0 && <span className="tab-count">{badge[x]}</span>}
          </button>
        ))}
      </div>
      <div className="modal-body cache-edit-body">
        {tab === "waypoints" && cache && !createMode ? (
          <WaypointEditor
            cache={cache}
            t={t}
            onWaypointsChanged={onWaypointsChanged}
            onToast={onToast}
            onCount={setWaypointCount}
          />
        ) : (
          <form id={FORM_ID} onSubmit={(e) => void submit(e)} noValidate>
            {tab === "general" && (
              <GeneralTab
                form={form}
                createMode={createMode}
                existingGcCodes={existingGcCodes}
                coordsTitle={coords ? formatCoordsDdm(coords.lat, coords.lon) : ""}
                quick={quick}
                quickError={quickError}
                codeInput={codeInput}
                t={t}
                patch={patch}
                setForm={setForm}
                onQuickChange={(v) => {
                  setQuick(v);
                  setQuickError(false);
                }}
                onQuickApply={applyQuick}
              />
            )}
            {tab === "attributes" && (
              <>
                <p className="muted cache-edit-hint">{t.editAttributesHint}</p>
                <AttributePicker
                  selected={form.attributes}
                  onChange={set("attributes")}
                  lang={lang}
                  t={t}
                  maxListHeight={360}
                />
              </>
            )}
            {tab === "userdata" && (
              <div className="cache-edit-fields">
                <p className="muted cache-edit-hint">{t.editUserDataHint}</p>
                <Field label={t.editFieldPersonalNote}>
                  <textarea
                    name="personalNote"
                    rows={3}
                    value={form.personalNote}
                    placeholder={t.editFieldPersonalNotePlaceholder}
                    onChange={(e) => set("personalNote")(e.target.value)}
                  />
                </Field>
                {([1, 2, 3, 4] as const).map((n) => (
                  <Field key={n} label={t[`colUserData${n}`]}>
                    <textarea
                      name={`userData${n}`}
                      rows={2}
                      value={form[`userData${n}`]}
                      placeholder={t.editUserDataPlaceholder(n)}
                      onChange={(e) => set(`userData${n}`)(e.target.value)}
                    />
                  </Field>
                ))}
              </div>
            )}
            {tab === "text" && (
              <div className="cache-edit-fields">
                <Field label={t.editFieldHint}>
                  <textarea
                    name="encodedHints"
                    rows={2}
                    value={form.encodedHints}
                    onChange={(e) => set("encodedHints")(e.target.value)}
                  />
                </Field>
                <Field label={t.editFieldShortDesc}>
                  <textarea
                    name="shortDescription"
                    rows={3}
                    value={form.shortDescription}
                    onChange={(e) => set("shortDescription")(e.target.value)}
                  />
                </Field>
                <Field label={t.editFieldLongDesc}>
                  <textarea
                    name="longDescription"
                    rows={7}
                    value={form.longDescription}
                    onChange={(e) => set("longDescription")(e.target.value)}
                  />
                </Field>
              </div>
            )}
          </form>
        )}
        {error !== "" && (
          <div className="modal-error" role="alert" data-testid="cache-edit-error">
            {error}
          </div>
        )}
      </div>
      <footer className="modal-footer">
        <button type="button" className="btn btn-secondary" onClick={close} disabled={saving}>
          {t.cancel}
        </button>
        <button
          type="button"
          className="btn btn-primary"
          data-action="save-cache"
          disabled={saving}
          onClick={() => void submit()}
        >
          {saving ? t.saving : createMode ? t.createCacheSubmitBtn : t.save}
        </button>
      </footer>
    </Modal>
  );
}

function Field({ label, children, required }: { label: string; children: ReactNode; required?: boolean }) {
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

function GeneralTab(p: GeneralTabProps) {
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
