// The drawer's key facts (ratings, size, owner, region, dates, distance) and coordinates.
import { Heart } from "lucide-react";
import {
  formatBearing,
  formatCoordsDdm,
  formatCoordsDecimal,
  formatDistance,
  formatElevation,
  formatRating,
  haversineKm,
  initialBearingDeg,
} from "../../lib/geo";
import { foundDateDisplay } from "./drawerFormat";
import { CopyChip, Row } from "./drawerParts";
import type { DetailDrawerProps } from "./drawerTypes";

type FactsProps = Pick<DetailDrawerProps, "cache" | "t" | "language" | "reference">;

export function KeyFacts({ cache, t, language, reference, valid }: FactsProps & { valid: boolean }) {
  const ref = reference.point;
  const region = [cache.state, cache.country].filter((v) => v && v.trim() !== "").join(", ");
  const distanceText =
    ref && valid
      ? `${formatDistance(haversineKm(ref.lat, ref.lon, cache.lat, cache.lon), language)} · ${formatBearing(initialBearingDeg(ref.lat, ref.lon, cache.lat, cache.lon), language)}`
      : null;
  return (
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
        <Row label={t.detailElevation}>{`${formatElevation(cache.elevation, language)} ${t.elevationUnitFull}`}</Row>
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
  );
}

export function CoordsSection({
  cache,
  t,
  copyKey,
  onCopy,
}: Pick<DetailDrawerProps, "cache" | "t" | "copyKey" | "onCopy">) {
  return (
    <section className="detail-section" data-section="coords">
      <div className="detail-section-head">
        <span>{t.detailCoords}</span>
        {cache.hasCorrectedCoords ? <span className="pill pill-corrected">{t.detailCorrectedBadge}</span> : null}
      </div>
      <CopyChip text={formatCoordsDdm(cache.lat, cache.lon)} copyKey="detail-ddm" current={copyKey} onCopy={onCopy} />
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
  );
}
