// The panel beside the cache table that shows the selected cache in full and loads its descriptions,
// waypoints, attributes and logs.
import "./detailDrawer.css";
import { useEffect, useRef, useState } from "react";
import { Check, Copy, ExternalLink, Heart, Map as MapIcon, Pencil, Trash2, X } from "lucide-react";
import {
  decodeRot13Hint,
  formatBearing,
  formatCoordsDdm,
  formatCoordsDecimal,
  formatDistance,
  formatElevation,
  formatRating,
  hasValidCoords,
  haversineKm,
  htmlToDisplayText,
  initialBearingDeg,
  isWebUrl,
} from "../../lib/geo";
import type { CacheAttributeRecord, CacheLogRecord, CacheRecord, WaypointRecord } from "../../lib/types";
import type { ReferencePoint } from "../../lib/geo";

export type { CacheAttributeRecord, CacheLogRecord, WaypointRecord };
import { AttributeIconTile, attributeDisplayName } from "./attributes";
import type { DrawerTexts } from "./texts";

export type EditTab = "general" | "waypoints" | "userdata" | "attributes";

// The fields of a cache record the drawer shows.
export type DrawerCache = Pick<
  CacheRecord,
  | "gcCode"
  | "name"
  | "cacheType"
  | "container"
  | "difficulty"
  | "terrain"
  | "favoritePoints"
  | "elevation"
  | "lat"
  | "lon"
  | "origLat"
  | "origLon"
  | "hasCorrectedCoords"
  | "available"
  | "archived"
  | "found"
  | "foundDate"
  | "owner"
  | "placedBy"
  | "placedDate"
  | "country"
  | "state"
  | "url"
  | "encodedHints"
  | "personalNote"
  | "userData1"
  | "userData2"
  | "userData3"
  | "userData4"
  | "waypointCount"
  | "logCount"
  | "attributeCount"
  | "shortDescription"
  | "longDescription"
>;

export interface DrawerApi {
  getCacheDetail(gcCode: string): Promise<DrawerCache>;
  getWaypoints(parentGcCode: string): Promise<WaypointRecord[]>;
  getCacheAttributes(gcCode: string): Promise<CacheAttributeRecord[]>;
  getCacheLogs(gcCode: string): Promise<CacheLogRecord[]>;
}

export interface DetailDrawerProps {
  cache: DrawerCache;
  dbPath: string | null;
  reference: ReferencePoint;
  width: number;
  copyKey: string | null;
  language: string;
  t: DrawerTexts;
  api: DrawerApi;
  badgeClass: (type: string) => string;
  onStartResize: (e: React.MouseEvent) => void;
  onResetWidth: () => void;
  onCopy: (text: string, key: string) => void;
  onEdit: (tab: EditTab) => void;
  onClose: () => void;
  onShowOnMap: () => void;
  onOpenListing: (url: string) => void;
  onDelete: () => void;
  onSaveNote: (gcCode: string, note: string | null) => Promise<unknown>;
}

// "2024-05-04T14:03:00+02:00" → "2024-05-04 14:03:00".
export function foundDateDisplay(text: string): string {
  return text.replace("T", " ").replace(/(Z|[+-]\d{2}:?\d{2})$/, "");
}

export function logPillClass(logType: string): string {
  const t = logType.toLowerCase();
  if (t.includes("didn")) return "log-pill-dnf";
  if (t.includes("found")) return "log-pill-found";
  if (t.includes("maintenance") || t.includes("archive") || t.includes("disable")) return "log-pill-warning";
  return "log-pill-note";
}

function useDrawerLoads(cache: DrawerCache, dbPath: string | null, api: DrawerApi) {
  const [detail, setDetail] = useState<DrawerCache | null>(null);
  const [waypoints, setWaypoints] = useState<WaypointRecord[]>([]);
  const [attributes, setAttributes] = useState<CacheAttributeRecord[]>([]);
  const [logs, setLogs] = useState<CacheLogRecord[]>([]);
  const [loadingWaypoints, setLoadingWaypoints] = useState(true);
  const [loadingLogs, setLoadingLogs] = useState(true);
  const { gcCode, waypointCount, logCount, attributeCount } = cache;

  useEffect(() => {
    let current = true;
    setLoadingWaypoints(true);
    setLoadingLogs(true);
    const keep = <T,>(p: Promise<T>, ok: (v: T) => void, fallback: T, done?: () => void) =>
      p.then(
        (v) => current && (ok(v), done?.()),
        () => current && (ok(fallback), done?.()),
      );
    keep(api.getCacheDetail(gcCode), setDetail as (v: DrawerCache | null) => void, null);
    keep(
      api.getWaypoints(gcCode),
      (v) => setWaypoints(Array.isArray(v) ? v : []),
      [],
      () => setLoadingWaypoints(false),
    );
    keep(api.getCacheAttributes(gcCode), (v) => setAttributes(Array.isArray(v) ? v : []), []);
    keep(
      api.getCacheLogs(gcCode),
      (v) => setLogs(Array.isArray(v) ? v : []),
      [],
      () => setLoadingLogs(false),
    );
    return () => {
      current = false;
    };
  }, [api, gcCode, waypointCount, logCount, attributeCount, dbPath]);

  return { detail, waypoints, attributes, logs, loadingWaypoints, loadingLogs };
}

function CopyChip({
  text,
  copyKey,
  current,
  title,
  onCopy,
}: {
  text: string;
  copyKey: string;
  current: string | null;
  title?: string;
  onCopy: (t: string, k: string) => void;
}) {
  return (
    <button type="button" className="copy-chip" title={title} onClick={() => onCopy(text, copyKey)}>
      <span>{text}</span>
      {current === copyKey ? <Check size={13} aria-label="✓" /> : <Copy size={13} aria-hidden="true" />}
    </button>
  );
}

function Row({ label, children, title }: { label: string; children: React.ReactNode; title?: string }) {
  return (
    <div className="detail-row">
      <span className="detail-label">{label}</span>
      <span className="detail-value" title={title}>
        {children}
      </span>
    </div>
  );
}

function NoteEditor({
  cache,
  t,
  onCopy,
  copyKey,
  onSaveNote,
}: Pick<DetailDrawerProps, "cache" | "t" | "onCopy" | "copyKey" | "onSaveNote">) {
  const stored = cache.personalNote ?? "";
  const [editing, setEditing] = useState(false);
  const [saving, setSaving] = useState(false);
  const [text, setText] = useState(stored);
  const savingRef = useRef(false);

  useEffect(() => {
    setEditing(false);
    setText(cache.personalNote ?? "");
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the editor resets when another cache is shown, not when the note is saved
  }, [cache.gcCode]);

  const save = () => {
    if (savingRef.current) return;
    savingRef.current = true;
    setSaving(true);
    const trimmed = text.trim();
    void Promise.resolve(onSaveNote(cache.gcCode, trimmed === "" ? null : trimmed))
      .catch(() => undefined)
      .finally(() => {
        savingRef.current = false;
        setSaving(false);
        setEditing(false);
      });
  };
  const cancel = () => {
    setEditing(false);
    setText(stored);
  };
  const start = (initial: string) => {
    setText(initial);
    setEditing(true);
  };

  return (
    <section className="detail-section" data-section="note">
      <div className="detail-section-head">
        <span>{t.detailPersonalNote}</span>
        {!editing && stored.trim() !== "" ? (
          <button type="button" className="link" onClick={() => onCopy(stored, "detail-note")}>
            {copyKey === "detail-note" ? "✓" : t.copy}
          </button>
        ) : null}
        {!editing ? (
          <button type="button" className="link" onClick={() => start(stored)}>
            {t.edit}
          </button>
        ) : null}
      </div>
      {editing ? (
        <div className="note-editor">
          <textarea
            rows={4}
            autoFocus
            value={text}
            placeholder={t.detailPersonalNotePlaceholder}
            onChange={(e) => setText(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === "Enter" && (e.ctrlKey || e.metaKey)) {
                e.preventDefault();
                save();
              } else if (e.key === "Escape") {
                e.stopPropagation();
                cancel();
              }
            }}
          />
          <div className="note-actions">
            <span className="muted">{t.detailPersonalNoteShortcut}</span>
            <button type="button" disabled={saving} onClick={cancel}>
              {t.cancel}
            </button>
            <button type="button" className="primary" disabled={saving} onClick={save}>
              {saving ? t.saving : t.save}
            </button>
          </div>
        </div>
      ) : stored.trim() !== "" ? (
        <p className="note-text selectable">{stored}</p>
      ) : (
        <button type="button" className="ghost" onClick={() => start("")}>
          {t.detailPersonalNoteAddBtn}
        </button>
      )}
    </section>
  );
}

export function CacheDetailDrawer(props: DetailDrawerProps) {
  const { cache, t, language, reference, copyKey, onCopy, onEdit } = props;
  const { detail, waypoints, attributes, logs, loadingWaypoints, loadingLogs } = useDrawerLoads(
    cache,
    props.dbPath,
    props.api,
  );
  const [allLogs, setAllLogs] = useState(false);
  const [hintShown, setHintShown] = useState(false);
  const [rot13, setRot13] = useState(false);

  useEffect(() => {
    setHintShown(false);
    setRot13(false);
    setAllLogs(false);
  }, [cache.gcCode]);

  const valid = hasValidCoords(cache);
  const ref = reference.point;
  const descSource = detail && detail.gcCode === cache.gcCode ? detail : null;
  const shortDesc = descSource?.shortDescription ?? "";
  const longDesc = descSource?.longDescription ?? "";
  const region = [cache.state, cache.country].filter((v) => v && v.trim() !== "").join(", ");
  const userData = ([1, 2, 3, 4] as const).flatMap((n) => {
    const v = cache[`userData${n}`];
    return v && v.trim() !== "" ? [{ n, v }] : [];
  });
  const shownLogs = allLogs ? logs : logs.slice(0, 5);
  const distanceText =
    ref && valid
      ? `${formatDistance(haversineKm(ref.lat, ref.lon, cache.lat, cache.lon), language)} · ${formatBearing(initialBearingDeg(ref.lat, ref.lon, cache.lat, cache.lon), language)}`
      : null;

  return (
    <aside
      className="detail-drawer"
      style={{ width: props.width }}
      data-gc-code={cache.gcCode}
      aria-label={cache.gcCode}
    >
      <div
        className="detail-resize"
        title={t.detailResizeTooltip}
        onMouseDown={props.onStartResize}
        onDoubleClick={props.onResetWidth}
      />
      <header className="detail-header">
        <div className="detail-header-line">
          <span className="mono">{cache.gcCode}</span>
          <span className={`badge ${props.badgeClass(cache.cacheType)}`}>{cache.cacheType}</span>
          {cache.found ? <span className="pill pill-found">{t.statusFound}</span> : null}
          {cache.archived ? <span className="pill pill-archived">{t.statusArchived}</span> : null}
          {!cache.available && !cache.archived ? <span className="pill pill-disabled">{t.statusDisabled}</span> : null}
          <span className="spacer" />
          <button type="button" className="icon" title={t.edit} onClick={() => onEdit("general")}>
            <Pencil size={15} />
          </button>
          <button
            type="button"
            className="icon"
            title={t.closeDetails}
            aria-label={t.closeDetails}
            onClick={props.onClose}
          >
            <X size={15} />
          </button>
        </div>
        <h2 className="detail-title">{cache.name}</h2>
      </header>

      <div className="detail-body">
        <section className="detail-section detail-keys">
          <Row label={t.detailDT}>{`${formatRating(cache.difficulty)} / ${formatRating(cache.terrain)}`}</Row>
          <Row label={t.detailSize}>{cache.container}</Row>
          <Row label={t.detailOwner}>{cache.owner || "–"}</Row>
          {cache.placedBy && cache.placedBy !== cache.owner ? <Row label={t.colPlacedBy}>{cache.placedBy}</Row> : null}
          <Row label={t.detailRegion}>{region || "–"}</Row>
          <Row label={t.detailFavoritePoints}>
            {cache.favoritePoints === null ? (
              "–"
            ) : (
              <>
                <Heart size={12} aria-hidden="true" /> {cache.favoritePoints}
              </>
            )}
          </Row>
          <Row label={t.colPlaced}>{cache.placedDate || "–"}</Row>
          {typeof cache.elevation === "number" && Number.isFinite(cache.elevation) ? (
            <Row
              label={t.detailElevation}
            >{`${formatElevation(cache.elevation, language)} ${t.elevationUnitFull}`}</Row>
          ) : null}
          {cache.found || cache.foundDate ? (
            <Row label={t.detailFoundDate} title={cache.foundDate ?? undefined}>
              {cache.foundDate ? foundDateDisplay(cache.foundDate) : "–"}
            </Row>
          ) : null}
          {distanceText ? (
            <Row
              label={`${t.detailDistance} (${reference.custom ? t.detailDistanceFromCenter : t.detailDistanceFromHome})`}
            >
              {distanceText}
            </Row>
          ) : null}
        </section>

        {valid ? (
          <section className="detail-section" data-section="coords">
            <div className="detail-section-head">
              <span>{t.detailCoords}</span>
              {cache.hasCorrectedCoords ? <span className="pill pill-corrected">{t.detailCorrectedBadge}</span> : null}
            </div>
            <CopyChip
              text={formatCoordsDdm(cache.lat, cache.lon)}
              copyKey="detail-ddm"
              current={copyKey}
              onCopy={onCopy}
            />
            <CopyChip
              text={formatCoordsDecimal(cache.lat, cache.lon)}
              copyKey="detail-dd"
              current={copyKey}
              onCopy={onCopy}
            />
            {cache.hasCorrectedCoords && cache.origLat !== null && cache.origLon !== null ? (
              <div className="muted">{`${t.corrCoordsOrigLabel}: ${formatCoordsDdm(cache.origLat, cache.origLon)}`}</div>
            ) : null}
          </section>
        ) : null}

        <section className="detail-section" data-section="waypoints">
          <div className="detail-section-head">
            <span>{t.detailWaypoints(waypoints.length)}</span>
            <button type="button" className="link" onClick={() => onEdit("waypoints")}>
              {t.edit}
            </button>
          </div>
          {loadingWaypoints ? (
            <div className="muted">{t.loadingWaypoints}</div>
          ) : waypoints.length > 0 ? (
            waypoints.map((w) => (
              <div className="wp-card" key={w.code} data-wp-code={w.code}>
                <div className="wp-line">
                  <span className="mono">{w.code}</span>
                  <span className="badge badge-other">{w.waypointType}</span>
                  <span className="wp-name">{w.name}</span>
                </div>
                {Number.isFinite(w.lat) && Number.isFinite(w.lon) ? (
                  <CopyChip
                    text={formatCoordsDdm(w.lat, w.lon)}
                    copyKey={`wp-${w.code}`}
                    current={copyKey}
                    title={t.copyWpCoordsTooltip}
                    onCopy={onCopy}
                  />
                ) : null}
                {w.comment ? <div className="wp-comment">{w.comment}</div> : null}
              </div>
            ))
          ) : (
            <button type="button" className="ghost" onClick={() => onEdit("waypoints")}>
              {t.wpAddBtn}
            </button>
          )}
        </section>

        <NoteEditor cache={cache} t={t} onCopy={onCopy} copyKey={copyKey} onSaveNote={props.onSaveNote} />

        <section className="detail-section" data-section="userdata">
          <div className="detail-section-head">
            <span>{t.detailUserData}</span>
            <button type="button" className="link" onClick={() => onEdit("userdata")}>
              {t.edit}
            </button>
          </div>
          {userData.length > 0 ? (
            userData.map(({ n, v }) => (
              <Row key={n} label={t.userDataField(n)}>
                {v}
              </Row>
            ))
          ) : (
            <button type="button" className="ghost" onClick={() => onEdit("userdata")}>
              {t.addUserData}
            </button>
          )}
        </section>

        {cache.encodedHints ? (
          <section className="detail-section" data-section="hint">
            <div className="detail-section-head">
              <span>{t.detailHint}</span>
              <button type="button" className="link" onClick={() => setHintShown((v) => !v)}>
                {hintShown ? t.hintHide : t.hintShow}
              </button>
              {hintShown ? (
                <button
                  type="button"
                  className={`link ${rot13 ? "active" : ""}`}
                  title={t.hintRot13Title}
                  onClick={() => setRot13((v) => !v)}
                >
                  ROT13
                </button>
              ) : null}
            </div>
            <div className="hint-box">
              {hintShown ? (rot13 ? decodeRot13Hint(cache.encodedHints) : cache.encodedHints) : t.hintHiddenNotice}
            </div>
          </section>
        ) : null}

        <section className="detail-section" data-section="attributes">
          <div className="detail-section-head">
            <span>{t.detailAttributes(attributes.length)}</span>
            <button type="button" className="link" onClick={() => onEdit("attributes")}>
              {t.edit}
            </button>
          </div>
          {attributes.length > 0 ? (
            <div className="attr-tiles">
              {attributes.map((a, i) => (
                <AttributeIconTile
                  key={`${a.attributeId}-${i}`}
                  id={a.attributeId}
                  inc={a.inc}
                  size={32}
                  title={`${a.inc ? "✓" : "✕"} ${attributeDisplayName(a.attributeId, a.name, language)}`}
                />
              ))}
            </div>
          ) : (
            <button type="button" className="ghost" onClick={() => onEdit("attributes")}>
              {t.editTabAttributes}
            </button>
          )}
        </section>

        {shortDesc.trim() !== "" || longDesc.trim() !== "" ? (
          <section className="detail-section" data-section="description">
            <div className="detail-section-head">
              <span>{t.detailDescription}</span>
            </div>
            {shortDesc.trim() !== "" ? <p className="desc-text selectable">{htmlToDisplayText(shortDesc)}</p> : null}
            {longDesc.trim() !== "" ? <p className="desc-text selectable">{htmlToDisplayText(longDesc)}</p> : null}
          </section>
        ) : null}

        {loadingLogs || logs.length > 0 ? (
          <section className="detail-section" data-section="logs">
            <div className="detail-section-head">
              <span>{t.detailLogs(logs.length)}</span>
            </div>
            {loadingLogs ? (
              <div className="muted">{t.loadingLogs}</div>
            ) : (
              <>
                {shownLogs.map((l, i) => (
                  <div className="log-card" key={`${l.logId}-${i}`}>
                    <div className="log-line">
                      <span className={`log-pill ${logPillClass(l.logType)}`}>{l.logType}</span>
                      <span className="log-finder">{l.finder}</span>
                      <span className="muted">{(l.logDate ?? "").slice(0, 10)}</span>
                    </div>
                    <div className="log-text selectable">
                      {htmlToDisplayText(l.encoded ? decodeRot13Hint(l.text ?? "") : (l.text ?? ""))}
                    </div>
                    {typeof l.logLat === "number" && typeof l.logLon === "number" ? (
                      <div className="muted mono">{formatCoordsDdm(l.logLat, l.logLon)}</div>
                    ) : null}
                  </div>
                ))}
                {!allLogs && logs.length > 5 ? (
                  <button type="button" className="ghost" onClick={() => setAllLogs(true)}>
                    {t.showMoreLogs(logs.length)}
                  </button>
                ) : null}
              </>
            )}
          </section>
        ) : null}
      </div>

      <footer className="detail-footer">
        <button type="button" className="primary" onClick={() => onEdit("general")}>
          <Pencil size={14} /> {t.edit}
        </button>
        <button
          type="button"
          className="icon"
          title={t.ctxShowOnMap}
          aria-label={t.ctxShowOnMap}
          onClick={props.onShowOnMap}
        >
          <MapIcon size={15} />
        </button>
        {isWebUrl(cache.url) ? (
          <button
            type="button"
            className="icon"
            title={t.openListing}
            aria-label={t.openListing}
            onClick={() => props.onOpenListing(cache.url!.trim())}
          >
            <ExternalLink size={15} />
          </button>
        ) : null}
        <span className="spacer" />
        <button type="button" className="danger" onClick={props.onDelete}>
          <Trash2 size={14} /> {t.remove}
        </button>
      </footer>
    </aside>
  );
}
