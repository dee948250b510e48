// The additional waypoints of one cache: list, add and edit form with projection, delete after asking.
// Every save and delete goes to the back end at once and is followed by a fresh list.
import { useEffect, useRef, useState, type FormEvent } from "react";
import { MapPin, Pencil, Plus, Trash2, X } from "lucide-react";
import { askBox, errorText, invoke } from "../../lib/bridge";
import { formatCoordsDdm, parseAnyCoordinates } from "../../lib/geo";
import type { Dictionary } from "../../lib/i18n";
import type { ToastKind } from "../../lib/toast";
import type { WaypointRecord } from "../../lib/types";
import { optionsWith } from "./editModel";
import {
  DEFAULT_PROJECTION,
  WAYPOINT_TYPES,
  codePlaceholder,
  editWaypointForm,
  newWaypointForm,
  projectedText,
  saveRequest,
  type ParentCache,
  type Projection,
  type WaypointForm,
} from "./waypointModel";

export interface WaypointEditorProps {
  cache: ParentCache;
  t: Dictionary;
  onWaypointsChanged: () => void;
  onToast: (kind: ToastKind, text: string) => void;
  // the number of listed waypoints, after each load
  onCount?: (n: number) => void;
}

export function WaypointEditor({ cache, t, onWaypointsChanged, onToast, onCount }: WaypointEditorProps) {
  const [list, setList] = useState<WaypointRecord[]>([]);
  const [loading, setLoading] = useState(true);
  const [form, setForm] = useState<WaypointForm | null>(null);
  const [error, setError] = useState("");
  const [saving, setSaving] = useState(false);
  const [projectionOpen, setProjectionOpen] = useState(false);
  const [projection, setProjection] = useState<Projection>(DEFAULT_PROJECTION);
  const code = cache.gcCode;
  // The code whose list is shown; answers for another cache (or after closing) are dropped.
  const shown = useRef<string | null>(code);
  const countTo = useRef(onCount);
  countTo.current = onCount;
  useEffect(() => {
    if (!loading) countTo.current?.(list.length);
  }, [list, loading]);

  useEffect(() => {
    shown.current = code;
    setLoading(true);
    setForm(null);
    invoke("get_waypoints", { parentGcCode: code })
      .then(
        (answer) => shown.current === code && setList(answer),
        () => shown.current === code && setList([]),
      )
      .finally(() => shown.current === code && setLoading(false));
    return () => {
      shown.current = null;
    };
  }, [code]);

  const reload = async () => {
    const answer = await invoke("get_waypoints", { parentGcCode: code });
    if (shown.current === code) setList(answer);
  };

  const openForm = (next: WaypointForm) => {
    setForm(next);
    setError("");
    setProjectionOpen(false);
    setProjection(DEFAULT_PROJECTION);
  };
  const patch = (p: Partial<WaypointForm>) => setForm((f) => (f ? { ...f, ...p } : f));
  const parsed = form ? parseAnyCoordinates(form.coords) : null;

  const save = async (e?: FormEvent) => {
    e?.preventDefault();
    if (!form || saving) return;
    const at = parseAnyCoordinates(form.coords);
    if (!at) {
      setError(t.wpErrCoords);
      return;
    }
    setSaving(true);
    setError("");
    try {
      const stored = await invoke("save_waypoint", { data: saveRequest(form, code, at) });
      try {
        await reload();
      } catch {
        // the list stays as it was; the waypoint is stored
      }
      setForm(null);
      onWaypointsChanged();
      onToast("success", t.toastWpSaved(stored.code));
    } catch (err) {
      setError(errorText(err));
    } finally {
      setSaving(false);
    }
  };

  const remove = async (w: WaypointRecord) => {
    const ok = await askBox(t.wpErrDeleteConfirm(w.code), {
      title: t.editTabWaypoints,
      kind: "warning",
      okLabel: t.confirmDeleteOk,
      cancelLabel: t.cancel,
    });
    if (!ok) return;
    try {
      await invoke("delete_waypoint", { code: w.code });
      await reload();
    } catch (err) {
      onToast("error", errorText(err));
      return;
    }
    setForm((f) => (f && f.originalCode === w.code ? null : f));
    onWaypointsChanged();
    onToast("success", t.toastWpDeleted(w.code));
  };

  const project = () => {
    const text = projectedText(projection, cache, list);
    if (text === null) return;
    patch({ coords: text });
    setProjectionOpen(false);
    setError("");
  };
  const startKnown = projection.start === "" || list.some((w) => w.code === projection.start);

  return (
    <div className="wpe-editor">
      <div className="wpe-editor-head">
        <h3>{t.detailWaypoints(list.length)}</h3>
        <button type="button" className="btn btn-sm btn-secondary" onClick={() => openForm(newWaypointForm(cache))}>
          <Plus size={14} aria-hidden /> {t.wpAddBtn}
        </button>
      </div>
      {form && (
        <form className="wpe-form" onSubmit={(e) => void save(e)} aria-label={form.originalCode ?? t.wpNewTitle}>
          <div className="wpe-form-head">
            <h4>{form.originalCode === null ? t.wpNewTitle : t.wpEditTitle(form.originalCode)}</h4>
            <button
              type="button"
              className="icon-btn"
              onClick={() => setForm(null)}
              title={t.close}
              aria-label={t.close}
            >
              <X size={14} aria-hidden />
            </button>
          </div>
          <div className="wpe-form-grid">
            <label>
              {t.wpFieldPrefix}
              <input
                name="wp-prefix"
                value={form.prefix}
                maxLength={4}
                placeholder="PK / S1 / FN"
                onChange={(e) => patch({ prefix: e.target.value.toUpperCase().slice(0, 4) })}
              />
            </label>
            <label>
              {t.wpFieldCode}
              <input
                name="wp-code"
                value={form.code}
                placeholder={codePlaceholder(form.prefix, code)}
                onChange={(e) => patch({ code: e.target.value.toUpperCase() })}
              />
            </label>
            <label>
              {t.wpFieldType}
              <select
                name="wp-type"
                value={form.waypointType}
                onChange={(e) => patch({ waypointType: e.target.value })}
              >
                {optionsWith(WAYPOINT_TYPES, form.waypointType).map((v) => (
                  <option key={v} value={v}>
                    {v}
                  </option>
                ))}
              </select>
            </label>
            <label>
              {t.wpFieldName}
              <input
                name="wp-name"
                value={form.name}
                placeholder="Stage 1 / Parkplatz / Final"
                onChange={(e) => patch({ name: e.target.value })}
              />
            </label>
          </div>
          <label className="wpe-coords">
            {t.wpFieldCoords}
            <input
              name="wpe-coords"
              value={form.coords}
              placeholder="N 50° 06.654 E 008° 40.926"
              spellCheck={false}
              onChange={(e) => {
                patch({ coords: e.target.value });
                setError("");
              }}
            />
          </label>
          {parsed && (
            <div className="wpe-coords-echo" data-testid="wpe-coords-echo">
              {formatCoordsDdm(parsed.lat, parsed.lon)}
            </div>
          )}
          <button type="button" className="link-btn" onClick={() => setProjectionOpen((o) => !o)}>
            {t.wpProjectToggle}
          </button>
          {projectionOpen && (
            <div className="wpe-projection">
              <label>
                {t.wpProjectStartLabel}
                <select
                  name="wp-project-start"
                  value={startKnown ? projection.start : ""}
                  onChange={(e) => setProjection((p) => ({ ...p, start: e.target.value }))}
                >
                  <option value="">{`${t.wpProjectStartCache} (${code})`}</option>
                  {list.map((w) => (
                    <option key={w.code} value={w.code}>
                      {`${w.code} – ${w.name}`}
                    </option>
                  ))}
                </select>
              </label>
              <label>
                {t.wpProjectDistLabel}
                <input
                  name="wp-project-distance"
                  inputMode="decimal"
                  value={projection.distance}
                  onChange={(e) => setProjection((p) => ({ ...p, distance: e.target.value }))}
                />
              </label>
              <select
                name="wp-project-unit"
                aria-label="m / km"
                value={projection.unit}
                onChange={(e) => setProjection((p) => ({ ...p, unit: e.target.value === "km" ? "km" : "m" }))}
              >
                <option value="m">m</option>
                <option value="km">km</option>
              </select>
              <label>
                {t.wpProjectBearingLabel}
                <input
                  name="wp-project-bearing"
                  inputMode="decimal"
                  value={projection.bearing}
                  onChange={(e) => setProjection((p) => ({ ...p, bearing: e.target.value }))}
                />
              </label>
              <button type="button" className="btn btn-sm btn-secondary" onClick={project}>
                {t.wpProjectApplyBtn}
              </button>
            </div>
          )}
          <label>
            {t.wpFieldComment}
            <textarea
              name="wp-comment"
              rows={2}
              value={form.comment}
              onChange={(e) => patch({ comment: e.target.value })}
            />
          </label>
          {error !== "" && (
            <div className="modal-error" role="alert">
              {error}
            </div>
          )}
          <div className="wpe-form-actions">
            <button type="button" className="btn btn-secondary" disabled={saving} onClick={() => setForm(null)}>
              {t.cancel}
            </button>
            <button type="submit" className="btn btn-primary" disabled={saving || parsed === null}>
              {t.wpSaveBtn}
            </button>
          </div>
        </form>
      )}
      {loading ? (
        <p className="muted">{t.loadingWaypoints}</p>
      ) : list.length === 0 ? (
        <p className="muted">{t.wpEmptyNotice}</p>
      ) : (
        <ul className="wpe-cards">
          {list.map((w) => (
            <li
              key={w.code}
              className={`wpe-card${form?.originalCode === w.code ? " is-editing" : ""}`}
              data-code={w.code}
            >
              <div className="wpe-card-main">
                <div className="wpe-card-title">
                  <MapPin size={14} aria-hidden />
                  <strong>{w.code}</strong>
                  <span className="badge badge-other">{w.waypointType}</span>
                  <span className="wpe-card-name">{w.name}</span>
                </div>
                <div className="wpe-card-coords">{formatCoordsDdm(w.lat, w.lon)}</div>
                {w.comment ? <div className="wpe-card-comment">{w.comment}</div> : null}
              </div>
              <button
                type="button"
                className="icon-btn"
                title={t.edit}
                aria-label={`${t.edit} ${w.code}`}
                onClick={() => openForm(editWaypointForm(w))}
              >
                <Pencil size={14} aria-hidden />
              </button>
              <button
                type="button"
                className="icon-btn"
                title={t.remove}
                aria-label={`${t.remove} ${w.code}`}
                onClick={() => void remove(w)}
              >
                <Trash2 size={14} aria-hidden />
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
