// The elevation dialog: the scope's elevation statistics, the local tile cache with its regions, and the
// calculation of elevations from the tiles with progress and cancel.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { Loader2, Mountain, Trash2 } from "lucide-react";
import { askBox, errorText, invoke, listen } from "../../lib/bridge";
import type { Dictionary } from "../../lib/i18n";
import { Checkbox, RadioGroup } from "../../lib/ChoiceFields";
import { Modal } from "../../lib/Modal";
import type { DemStatus, ElevationFetchProgress, FetchElevationsResult } from "../../lib/types";
import {
  formatTileCacheSize,
  progressPercent,
  regionLabel,
  scopeCaches,
  scopeStats,
  type ElevationCache,
  type ElevationMode,
  type ElevationScope,
} from "./elevationModel";
import "./elevation.css";

export interface ElevationDialogProps {
  open: boolean;
  allCaches: readonly ElevationCache[];
  filteredCaches: readonly ElevationCache[];
  selectedGcCodes: readonly string[];
  t: Dictionary;
  onCompleted: (result: FetchElevationsResult) => void;
  onClose: () => void;
}

export function ElevationDialog(props: ElevationDialogProps) {
  if (!props.open) return null;
  return <ElevationDialogBody {...props} />;
}

function ElevationDialogBody({
  allCaches,
  filteredCaches,
  selectedGcCodes,
  t,
  onCompleted,
  onClose,
}: ElevationDialogProps) {
  const [scope, setScope] = useState<ElevationScope>(selectedGcCodes.length > 0 ? "selected" : "filtered");
  const [mode, setMode] = useState<ElevationMode>("missing");
  const [autoDownload, setAutoDownload] = useState(true);
  const [busy, setBusy] = useState(false);
  const [busyRegion, setBusyRegion] = useState<string | null>(null);
  const [cancelling, setCancelling] = useState(false);
  const [progress, setProgress] = useState<ElevationFetchProgress | null>(null);
  const [result, setResult] = useState<FetchElevationsResult | null>(null);
  const [notice, setNotice] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [status, setStatus] = useState<DemStatus | null>(null);
  const busyRef = useRef(false);
  busyRef.current = busy;

  const inScope = useMemo(
    () => scopeCaches(scope, allCaches, filteredCaches, selectedGcCodes),
    [scope, allCaches, filteredCaches, selectedGcCodes],
  );
  const selectedCount = useMemo(
    () => scopeCaches("selected", allCaches, filteredCaches, selectedGcCodes).length,
    [allCaches, filteredCaches, selectedGcCodes],
  );
  const stats = useMemo(() => scopeStats(inScope, mode), [inScope, mode]);
  const neededKey = stats.neededTiles.join(",");

  // Status answers can overtake each other; only the newest request's answer is kept.
  const statusRequest = useRef(0);
  const neededRef = useRef(stats.neededTiles);
  neededRef.current = stats.neededTiles;
  const refreshStatus = useCallback(async () => {
    const id = ++statusRequest.current;
    try {
      const answer = await invoke("get_dem_status", { neededTiles: neededRef.current });
      if (id === statusRequest.current) setStatus(answer);
    } catch {
      // the old status stays
    }
  }, []);

  // Asked again whenever the needed tiles are recomputed: another scope, mode or list of caches.
  useEffect(() => {
    void refreshStatus();
  }, [neededKey, scope, mode, inScope, refreshStatus]);

  useEffect(
    () => listen<ElevationFetchProgress>("elevation-fetch-progress", (payload) => payload && setProgress(payload)),
    [],
  );

  const chooseScope = (next: ElevationScope) => {
    setScope(next);
    setResult(null);
  };
  const chooseMode = (next: ElevationMode) => {
    setMode(next);
    setResult(null);
  };

  const downloadRegion = async (id: string) => {
    if (busyRef.current) return;
    busyRef.current = true;
    setError(null);
    setResult(null);
    setNotice(null);
    setCancelling(false);
    setBusy(true);
    setBusyRegion(id);
    setProgress({ stage: "downloading", tileName: null, processed: 0, total: 1, updated: 0, failed: 0 });
    try {
      const answer = await invoke("download_dem_region", { regionId: id });
      setNotice(
        t.demRegionDone(regionLabel(id, t), answer.downloaded, answer.alreadyCached, answer.failed, answer.cancelled),
      );
      await refreshStatus();
    } catch (err) {
      setError(errorText(err));
    } finally {
      setBusy(false);
      setBusyRegion(null);
      setCancelling(false);
      setProgress(null);
    }
  };

  const clearTiles = async () => {
    if (busyRef.current || !status || status.cachedTileCount <= 0) return;
    const yes = await askBox(t.demClearConfirm(status.cachedTileCount), {
      title: t.demClearBtn,
      kind: "warning",
      okLabel: t.remove,
      cancelLabel: t.cancel,
    });
    if (!yes) return;
    setError(null);
    setNotice(null);
    try {
      await invoke("clear_dem_tiles");
    } catch (err) {
      setError(errorText(err));
    }
    await refreshStatus();
  };

  const canStart = stats.toQuery > 0 && (autoDownload || (status?.neededTilesCached ?? 0) > 0);

  const start = async () => {
    if (busyRef.current || !canStart) return;
    busyRef.current = true;
    setError(null);
    setResult(null);
    setNotice(null);
    setCancelling(false);
    setBusy(true);
    setProgress({ stage: "calculating", tileName: null, processed: 0, total: stats.toQuery, updated: 0, failed: 0 });
    try {
      const answer = await invoke("fetch_elevations", {
        request: {
          gcCodes: inScope.map((c) => c.gcCode),
          overwrite: mode === "overwrite",
          autoDownloadTiles: autoDownload,
        },
      });
      setResult(answer);
      await refreshStatus();
      if (answer.updated > 0) onCompleted(answer);
    } catch (err) {
      setError(errorText(err));
    } finally {
      setBusy(false);
      setCancelling(false);
    }
  };

  const cancel = () => {
    if (cancelling) return;
    setCancelling(true);
    invoke("cancel_elevation_fetch").catch(() => {});
  };

  const close = () => {
    if (!busyRef.current) onClose();
  };

  const progressLabel = (): string => {
    if (cancelling) return t.elevationCancelling;
    if (!progress) return t.elevationRunning;
    if (progress.stage === "downloading")
      return progress.tileName ? t.demProgressDownloadingTile(progress.tileName) : t.demProgressDownloading;
    return t.demProgressCalculating;
  };
  const percent = progress ? progressPercent(progress) : 0;

  return (
    <Modal
      className="elevation-dialog"
      titleId="elevation-dialog-title"
      title={t.elevationModalTitle}
      icon={<Mountain size={18} aria-hidden />}
      closable={!busy}
      closeLabel={t.close}
      closeClassName="elevation-close"
      onClose={close}
    >
      <div className="modal-body">
        <p className="elevation-info muted">{t.elevationModalInfo}</p>

        <section className="elevation-tiles">
          <div className="elevation-tiles-head">
            <h3>{t.demSectionTitle}</h3>
            <span className="dem-cache-stats">
              {status ? t.demCacheStats(status.cachedTileCount, formatTileCacheSize(status.cachedSizeBytes)) : "–"}
            </span>
            {status && status.cachedTileCount > 0 && (
              <button
                type="button"
                className="icon-btn dem-clear"
                title={t.demClearBtn}
                aria-label={t.demClearBtn}
                disabled={busy}
                onClick={() => void clearTiles()}
              >
                <Trash2 size={15} aria-hidden />
              </button>
            )}
          </div>
          <div className="dem-regions">
            {(status?.regions ?? []).map((region) => (
              <div key={region.id} className="dem-region" data-region={region.id}>
                <div className="dem-region-text">
                  <span className="dem-region-name">{regionLabel(region.id, t)}</span>
                  <span className="dem-region-count muted">
                    {region.cachedCount}/{region.tileCount} · ~{region.estMb} MB
                  </span>
                </div>
                {region.cachedCount < region.tileCount ? (
                  <button
                    type="button"
                    className="btn dem-region-download"
                    disabled={busy}
                    onClick={() => void downloadRegion(region.id)}
                  >
                    {busyRegion === region.id && <Loader2 size={14} className="spin" aria-hidden />}
                    {t.demRegionDownloadBtn}
                  </button>
                ) : (
                  <span className="dem-region-ready">{t.demRegionReady}</span>
                )}
              </div>
            ))}
          </div>
        </section>

        <RadioGroup
          className="elevation-choice elevation-scope"
          name="elevation-scope"
          legend={t.elevationScopeLabel}
          disabled={busy}
          value={scope}
          onChange={chooseScope}
          options={[
            { value: "selected", label: t.elevationScopeSelected(selectedCount), hidden: selectedGcCodes.length === 0 },
            { value: "filtered", label: t.elevationScopeFiltered(filteredCaches.length) },
            { value: "all", label: t.elevationScopeAll(allCaches.length) },
          ]}
        />

        <RadioGroup
          className="elevation-choice elevation-mode"
          name="elevation-mode"
          legend={t.elevationModeLabel}
          disabled={busy}
          value={mode}
          onChange={chooseMode}
          options={[
            { value: "missing", label: t.elevationModeMissing(stats.missing) },
            { value: "overwrite", label: t.elevationModeOverwrite(stats.valid) },
          ]}
        >
          <Checkbox
            className="elevation-auto-download"
            label={t.demAutoDownloadLabel}
            checked={autoDownload}
            onCheckedChange={setAutoDownload}
          />
        </RadioGroup>

        <div className="elevation-stats">{t.elevationStatsLine(stats.existing, stats.missing, stats.invalid)}</div>
        {status && stats.toQuery > 0 && (
          <div className="elevation-needed muted">
            {status.neededTilesMissing === 0
              ? t.demNeededTilesAllOffline(status.neededTilesTotal)
              : t.demNeededTilesMixed(status.neededTilesTotal, status.neededTilesCached, status.neededTilesMissing)}
          </div>
        )}

        {busy && progress && (
          <div className="elevation-progress">
            <div className="elevation-progress-label">
              <Loader2 size={14} className="spin" aria-hidden />
              <span>{progressLabel()}</span>
              <span className="elevation-progress-count">
                {progress.processed} / {progress.total} ({percent}%)
              </span>
            </div>
            <div
              className="progress-bar"
              role="progressbar"
              aria-valuemin={0}
              aria-valuemax={100}
              aria-valuenow={percent}
            >
              <div className="progress-fill" style={{ width: `${percent}%` }} />
            </div>
          </div>
        )}
        {error !== null && <div className="modal-error elevation-error">{error}</div>}
        {notice !== null && <div className="elevation-notice">{notice}</div>}
        {result && (
          <div className="elevation-result">
            <strong>{result.cancelled ? t.elevationDoneCancelled : t.elevationDoneTitle}</strong>
            <span>
              {t.elevationSummaryText(
                result.updated,
                result.downloadedTiles,
                result.skippedExisting,
                result.missingTiles,
                result.failed,
              )}
            </span>
          </div>
        )}
      </div>
      <footer className="modal-footer">
        {busy ? (
          <button type="button" className="btn btn-secondary elevation-cancel" disabled={cancelling} onClick={cancel}>
            {cancelling ? t.elevationCancelling : t.cancel}
          </button>
        ) : (
          <>
            <button type="button" className="btn btn-secondary elevation-dismiss" onClick={close}>
              {result ? t.close : t.cancel}
            </button>
            <button
              type="button"
              className="btn btn-primary elevation-start"
              disabled={!canStart}
              onClick={() => void start()}
            >
              {t.elevationStartBtn(stats.toQuery)}
            </button>
          </>
        )}
      </footer>
    </Modal>
  );
}
