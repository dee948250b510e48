// The table's per-database layout (columns, widths, sort order) and the view state the shell keeps for each
// database (scroll position, last anchor, the loaded layout), so a switch back restores both at once.
import { useCallback, useEffect, useRef, useState } from "react";
import { defaultColumnPrefs, parseColumnPrefs, serializeColumnPrefs, type TableColumnPrefs } from "./columns";

export interface TableApi {
  getTableColumns(): Promise<string | null>;
  saveTableColumns(configJson: string): Promise<unknown>;
}

export interface TableViewState {
  dbPath: string | null;
  scrollTop: number;
  scrollLeft: number;
  lastAnchorCode: string | null;
  columnPrefs: TableColumnPrefs;
  columnPrefsLoaded: boolean;
}

function usePrefs(dbPath: string | null, api: TableApi, viewState: TableViewState | null) {
  const fromView =
    viewState && viewState.dbPath === dbPath && viewState.columnPrefsLoaded ? viewState.columnPrefs : null;
  const [prefs, setPrefs] = useState<TableColumnPrefs>(fromView ?? defaultColumnPrefs());
  const [loaded, setLoaded] = useState(fromView !== null);

  useEffect(() => {
    if (dbPath === null) {
      setPrefs(defaultColumnPrefs());
      setLoaded(false);
      return;
    }
    if (fromView) {
      setPrefs(fromView);
      setLoaded(true);
      return;
    }
    let current = true;
    setLoaded(false);
    api.getTableColumns().then(
      (text) => current && (setPrefs(parseColumnPrefs(text)), setLoaded(true)),
      () => current && (setPrefs(defaultColumnPrefs()), setLoaded(true)),
    );
    return () => {
      current = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the view state is read only when the database changes
  }, [dbPath, api]);

  return { prefs, setPrefs, loaded };
}

export function useTableLayout(
  dbPath: string | null,
  api: TableApi,
  viewState: TableViewState | null,
  onViewStateChange: (state: TableViewState) => void,
) {
  const { prefs, setPrefs, loaded } = usePrefs(dbPath, api, viewState);
  const viewRef = useRef<TableViewState>({
    dbPath,
    scrollTop: 0,
    scrollLeft: 0,
    lastAnchorCode: null,
    columnPrefs: prefs,
    columnPrefsLoaded: loaded,
    ...(viewState && viewState.dbPath === dbPath ? viewState : {}),
  });

  const writeView = useCallback(
    (patch: Partial<TableViewState>) => {
      viewRef.current = { ...viewRef.current, dbPath, ...patch };
      onViewStateChange(viewRef.current);
    },
    [dbPath, onViewStateChange],
  );

  // Applies a layout change; a change that serialises the same is no change and is not saved.
  const update = useCallback(
    (fn: (p: TableColumnPrefs) => TableColumnPrefs) => {
      setPrefs((old) => {
        const next = fn(old);
        if (next === old) return old;
        const text = serializeColumnPrefs(next);
        if (text === serializeColumnPrefs(old)) return old;
        writeView({ columnPrefs: next, columnPrefsLoaded: true });
        if (dbPath !== null) api.saveTableColumns(text).catch(() => undefined);
        return next;
      });
    },
    [api, dbPath, setPrefs, writeView],
  );

  useEffect(() => {
    if (loaded) writeView({ columnPrefs: prefs, columnPrefsLoaded: true });
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the view state takes the layout once it has loaded; update() writes later changes
  }, [loaded]);

  return { prefs, loaded, viewRef, writeView, update };
}
