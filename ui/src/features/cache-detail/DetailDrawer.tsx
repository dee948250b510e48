// The panel beside the cache table that shows the selected cache in full and loads its descriptions,
// waypoints, attributes and logs.
import "./detailDrawer.css";
import { ExternalLink, Map as MapIcon, Pencil, Trash2, X } from "lucide-react";
import { hasValidCoords, isWebUrl } from "../../lib/geo";
import { CoordsSection, KeyFacts } from "./DrawerFacts";
import { AttributesSection, LogsSection, UserDataSection, WaypointsSection } from "./DrawerChildren";
import type { DetailDrawerProps } from "./drawerTypes";
import { DescriptionSection, HintSection } from "./HintAndDescription";
import { NoteEditor } from "./NoteEditor";
import { useDrawerLoads } from "./useDrawerLoads";

export * from "./drawerTypes";
export { foundDateDisplay, logPillClass } from "./drawerFormat";

function DrawerHeader({
  cache,
  t,
  badgeClass,
  onEdit,
  onClose,
}: Pick<DetailDrawerProps, "cache" | "t" | "badgeClass" | "onEdit" | "onClose">) {
  return (
    <header className="detail-header">
      <div className="detail-header-line">
        <span className="mono">{cache.gcCode}</span>
        <span className={`badge ${badgeClass(cache.cacheType)}`}>{cache.cacheType}</span>
        {cache.found ? <span className="pill pill-found">{t.statusFound}</span> : null}
        {cache.archived ? <span className="pill pill-archived">{t.statusArchived}</span> : null}
        {!cache.available && !cache.archived ? <span className="pill pill-disabled">{t.statusDisabled}</span> : null}
        <span className="spacer" />
        <button type="button" className="icon-btn" title={t.edit} onClick={() => onEdit("general")}>
          <Pencil size={15} />
        </button>
        <button type="button" className="icon-btn" title={t.closeDetails} aria-label={t.closeDetails} onClick={onClose}>
          <X size={15} />
        </button>
      </div>
      <h2 className="detail-title">{cache.name}</h2>
    </header>
  );
}

function DrawerFooter({
  cache,
  t,
  onEdit,
  onShowOnMap,
  onOpenListing,
  onDelete,
}: Pick<DetailDrawerProps, "cache" | "t" | "onEdit" | "onShowOnMap" | "onOpenListing" | "onDelete">) {
  return (
    <footer className="detail-footer">
      <button type="button" className="btn btn-primary btn-sm" onClick={() => onEdit("general")}>
        <Pencil size={14} /> {t.edit}
      </button>
      <button
        type="button"
        className="icon-btn"
        title={t.ctxShowOnMap}
        aria-label={t.ctxShowOnMap}
        onClick={onShowOnMap}
      >
        <MapIcon size={15} />
      </button>
      {isWebUrl(cache.url) ? (
        <button
          type="button"
          className="icon-btn"
          title={t.openListing}
          aria-label={t.openListing}
          onClick={() => onOpenListing(cache.url!.trim())}
        >
          <ExternalLink size={15} />
        </button>
      ) : null}
      <span className="spacer" />
      <button type="button" className="btn btn-danger btn-sm" onClick={onDelete}>
        <Trash2 size={14} /> {t.remove}
      </button>
    </footer>
  );
}

export function CacheDetailDrawer(props: DetailDrawerProps) {
  const { cache, t, language, copyKey, onCopy, onEdit } = props;
  const { detail, waypoints, attributes, logs, loadingWaypoints, loadingLogs } = useDrawerLoads(
    cache,
    props.dbPath,
    props.api,
  );
  const valid = hasValidCoords(cache);
  const descSource = detail && detail.gcCode === cache.gcCode ? detail : null;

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
      <DrawerHeader cache={cache} t={t} badgeClass={props.badgeClass} onEdit={onEdit} onClose={props.onClose} />
      <div className="detail-body">
        <KeyFacts cache={cache} t={t} language={language} reference={props.reference} valid={valid} />
        {valid ? <CoordsSection cache={cache} t={t} copyKey={copyKey} onCopy={onCopy} /> : null}
        <WaypointsSection
          t={t}
          onEdit={onEdit}
          waypoints={waypoints}
          loading={loadingWaypoints}
          copyKey={copyKey}
          onCopy={onCopy}
        />
        <NoteEditor cache={cache} t={t} onCopy={onCopy} copyKey={copyKey} onSaveNote={props.onSaveNote} />
        <UserDataSection t={t} onEdit={onEdit} cache={cache} />
        {cache.encodedHints ? <HintSection key={`hint:${cache.gcCode}`} hint={cache.encodedHints} t={t} /> : null}
        <AttributesSection t={t} onEdit={onEdit} attributes={attributes} language={language} />
        <DescriptionSection short={descSource?.shortDescription ?? ""} long={descSource?.longDescription ?? ""} t={t} />
        <LogsSection key={`logs:${cache.gcCode}`} t={t} logs={logs} loading={loadingLogs} />
      </div>
      <DrawerFooter
        cache={cache}
        t={t}
        onEdit={onEdit}
        onShowOnMap={props.onShowOnMap}
        onOpenListing={props.onOpenListing}
        onDelete={props.onDelete}
      />
    </aside>
  );
}
