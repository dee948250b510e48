// The modal dialog that edits one cache or creates a new one: five tabs, the checks on submit, and one
// complete record handed to `onSave`. The general tab is in GeneralTab.tsx.
import { useEffect, useRef, useState, type FormEvent } from "react";
import { AttributePicker } from "../../lib/attributes";
import { errorText } from "../../lib/bridge";
import { formatCoordsDdm, parseAnyCoordinates } from "../../lib/geo";
import type { Dictionary } from "../../lib/i18n";
import { Modal } from "../../lib/Modal";
import type { ToastKind } from "../../lib/toast";
import type { CacheRecord, Language, UpdateGeocache } from "../../lib/types";
import {
  EDIT_TABS,
  buildUpdateRecord,
  emptyForm,
  formCoords,
  formFromCache,
  submitError,
  userDataCount,
  type EditForm,
  type EditTab,
} from "./editModel";
import { WaypointEditor } from "./WaypointEditor";
import { Field, GeneralTab } from "./GeneralTab";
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
