// The drawer's sections of the cache's children: waypoints, user data, attributes and logs.
import { useState } from "react";
import { decodeRot13Hint, formatCoordsDdm, htmlToDisplayText } from "../../lib/geo";
import { AttributeIconTile, attributeDisplayName } from "./attributes";
import { logPillClass } from "./drawerFormat";
import { CopyChip, EditableHead, Row } from "./drawerParts";
import type { CacheAttributeRecord, CacheLogRecord, DetailDrawerProps, WaypointRecord } from "./drawerTypes";

type SectionProps = Pick<DetailDrawerProps, "t" | "onEdit">;

export function WaypointsSection({
  t,
  onEdit,
  waypoints,
  loading,
  copyKey,
  onCopy,
}: SectionProps & Pick<DetailDrawerProps, "copyKey" | "onCopy"> & { waypoints: WaypointRecord[]; loading: boolean }) {
  return (
    <section className="detail-section" data-section="waypoints">
      <EditableHead title={t.detailWaypoints(waypoints.length)} editText={t.edit} onEdit={() => onEdit("waypoints")} />
      {loading ? (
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
        <button type="button" className="btn btn-secondary btn-sm" onClick={() => onEdit("waypoints")}>
          {t.wpAddBtn}
        </button>
      )}
    </section>
  );
}

export function UserDataSection({ t, onEdit, cache }: SectionProps & Pick<DetailDrawerProps, "cache">) {
  const userData = ([1, 2, 3, 4] as const).flatMap((n) => {
    const v = cache[`userData${n}`];
    return v && v.trim() !== "" ? [{ n, v }] : [];
  });
  return (
    <section className="detail-section" data-section="userdata">
      <EditableHead title={t.detailUserData} editText={t.edit} onEdit={() => onEdit("userdata")} />
      {userData.length > 0 ? (
        userData.map(({ n, v }) => (
          <Row key={n} label={t.userDataField(n)}>
            {v}
          </Row>
        ))
      ) : (
        <button type="button" className="btn btn-secondary btn-sm" onClick={() => onEdit("userdata")}>
          {t.addUserData}
        </button>
      )}
    </section>
  );
}

export function AttributesSection({
  t,
  onEdit,
  attributes,
  language,
}: SectionProps & Pick<DetailDrawerProps, "language"> & { attributes: CacheAttributeRecord[] }) {
  return (
    <section className="detail-section" data-section="attributes">
      <EditableHead
        title={t.detailAttributes(attributes.length)}
        editText={t.edit}
        onEdit={() => onEdit("attributes")}
      />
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
        <button type="button" className="btn btn-secondary btn-sm" onClick={() => onEdit("attributes")}>
          {t.editTabAttributes}
        </button>
      )}
    </section>
  );
}

// The first five logs, all of them after "show more"; the choice resets with the shown cache (the caller keys it).
export function LogsSection({
  t,
  logs,
  loading,
}: Pick<DetailDrawerProps, "t"> & { logs: CacheLogRecord[]; loading: boolean }) {
  const [allLogs, setAllLogs] = useState(false);
  if (!loading && logs.length === 0) return null;
  const shownLogs = allLogs ? logs : logs.slice(0, 5);
  return (
    <section className="detail-section" data-section="logs">
      <div className="detail-section-head">
        <span>{t.detailLogs(logs.length)}</span>
      </div>
      {loading ? (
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
            <button type="button" className="btn btn-secondary btn-sm" onClick={() => setAllLogs(true)}>
              {t.showMoreLogs(logs.length)}
            </button>
          ) : null}
        </>
      )}
    </section>
  );
}
