// The caches tab below the toolbar: the cache table with the detail drawer of the selected cache, and
// the empty states.
import { LoadingState } from "../../lib/LoadingState";
import type { ReactNode } from "react";
import {
  CacheDetailDrawer,
  type DrawerApi,
  type DrawerCache,
  type DrawerTexts,
  type EditTab,
} from "../../features/cache-detail";
import { CacheTable, type CacheTableProps, type TableCache, type TableTexts } from "../../features/cache-table";

export interface ListTexts {
  emptyNoDbTitle: string;
  emptyNoDbDesc: string;
  btnNewDb: string;
  btnOpenDb: string;
  emptyDbTitle: (name: string) => string;
  emptyDbDesc: string;
  btnImportGpxLong: string;
  importing: string;
  btnImportGsak: string;
}

export type ListCache = TableCache & DrawerCache;

export interface CacheListViewProps extends Omit<CacheTableProps, "drawer" | "rows" | "t" | "onRowContextMenu"> {
  allCaches: readonly ListCache[];
  filtered: readonly ListCache[];
  dbName: string | null;
  importing: boolean;
  texts: TableTexts & DrawerTexts & ListTexts;
  drawerApi: DrawerApi;
  toolbar?: ReactNode;
  onRowContextMenu?: (code: string, x: number, y: number) => void;
  onNewDb: () => void;
  onOpenDb: () => void;
  onImportGpx: () => void;
  onImportGsak: () => void;
  onEdit: (code: string, tab: EditTab) => void;
  onShowOnMap: (code: string) => void;
  onOpenListing: (code: string, url: string) => void;
  onDelete: (code: string) => void;
  onSaveNote: (code: string, note: string | null) => Promise<unknown>;
  // False until the first database status has arrived.
  statusKnown?: boolean;
  // While the list is on its way (and no filter is set): its first rows, shown until the whole list.
  firstRows?: readonly ListCache[] | null;
}

export function CacheListView(props: CacheListViewProps) {
  const { texts: t, dbPath, allCaches, filtered, selectedCode } = props;

  // Until the first status answer, neither the no-database card nor an empty table: they would flash.
  if (props.statusKnown === false) {
    return (
      <section className="card empty-state" data-loading="status" role="status">
        <LoadingState text={t.transferStageLoading} />
      </section>
    );
  }

  if (dbPath === null) {
    return (
      <section className="card empty-state" data-empty="no-db">
        <h2>{t.emptyNoDbTitle}</h2>
        <p>{t.emptyNoDbDesc}</p>
        <div className="empty-actions">
          <button type="button" className="btn btn-primary" onClick={props.onNewDb}>
            {t.btnNewDb}
          </button>
          <button type="button" className="btn btn-secondary" onClick={props.onOpenDb}>
            {t.btnOpenDb}
          </button>
        </div>
      </section>
    );
  }

  if (allCaches.length === 0 && !props.loading) {
    return (
      <div className="cache-list-view">
        {props.toolbar}
        <section className="card empty-state" data-empty="empty-db">
          <h2>{t.emptyDbTitle(props.dbName ?? "")}</h2>
          <p>{t.emptyDbDesc}</p>
          <div className="empty-actions">
            <button type="button" className="btn btn-primary" disabled={props.importing} onClick={props.onImportGpx}>
              {props.importing ? t.importing : t.btnImportGpxLong}
            </button>
            <button type="button" className="btn btn-secondary" onClick={props.onImportGsak}>
              {t.btnImportGsak}
            </button>
          </div>
        </section>
      </div>
    );
  }

  const selected = selectedCode ? (allCaches.find((c) => c.gcCode === selectedCode) ?? null) : null;
  const firstRows = allCaches.length === 0 && props.loading ? props.firstRows : null;

  return (
    <div className="cache-list-view">
      {props.toolbar}
      <CacheTable
        {...props}
        rows={firstRows?.length ? firstRows : filtered}
        partial={!!firstRows?.length}
        t={t}
        drawer={(slot) =>
          selected ? (
            <CacheDetailDrawer
              cache={selected}
              dbPath={dbPath}
              reference={props.reference}
              width={slot.width}
              copyKey={props.copyKey}
              language={props.language}
              t={t}
              api={props.drawerApi}
              badgeClass={(type) => props.badge(type).className}
              onStartResize={slot.startResize}
              onResetWidth={slot.resetWidth}
              onCopy={props.onCopy}
              onEdit={(tab) => props.onEdit(selected.gcCode, tab)}
              onClose={() => props.onSelect(null)}
              onShowOnMap={() => props.onShowOnMap(selected.gcCode)}
              onOpenListing={(url) => props.onOpenListing(selected.gcCode, url)}
              onDelete={() => props.onDelete(selected.gcCode)}
              onSaveNote={props.onSaveNote}
            />
          ) : null
        }
      />
    </div>
  );
}
