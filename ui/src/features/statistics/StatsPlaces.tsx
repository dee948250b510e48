// The finds by weekday, elevation, distance and direction from home, and the extreme points.
import { formatCoordDdm, formatDistance, formatElevation } from "../../lib/geo";
import type { StatsCache } from "./compute";
import { CompassRose } from "./CompassRose";
import { EN_DASH, formatPct } from "./format";
import { BarRow, Box, Card, CacheLink } from "./parts";
import { formatters, type BlockProps } from "./statsBlockKit";

export function StatsPlaces({ b }: { b: BlockProps }) {
  const { s, p, x, show } = b;
  const { t, lang } = p;
  const { n } = formatters(t, x, lang);

  return (
    <>
      <div className="stats-grid stats-two">
        {s.withDate > 0 && (
          <Card id="weekday" title={x.weekdayTitle} meta={n(s.withDate)}>
            <div className="stats-bars">
              {s.byWeekday.map((w) => (
                <BarRow
                  key={w.dayIndex}
                  label={x.weekdays[w.dayIndex]!}
                  count={w.count}
                  max={s.maxWeekdayCount}
                  floor={2}
                  color={w.dayIndex >= 5 ? "#10b981" : "#3b82f6"}
                  pct={w.pct}
                  lang={lang}
                />
              ))}
            </div>
          </Card>
        )}
        {s.elevationCount > 0 && s.highestCache && s.lowestCache && (
          <Card id="elevation" title={x.elevationTitle} meta={x.cachesMeta(s.elevationCount)}>
            <div className="stats-kv">
              <span className="k">{x.highestFind}</span>
              <span>
                {formatElevation(s.highestCache.elevation, lang)} · <CacheLink cache={s.highestCache} onShow={show} /> (
                {s.highestCache.name})
              </span>
              <span className="k">{x.lowestFind}</span>
              <span>
                {formatElevation(s.lowestCache.elevation, lang)} · <CacheLink cache={s.lowestCache} onShow={show} /> (
                {s.lowestCache.name})
              </span>
              <span className="k">{x.averageElevation}</span>
              <span>{formatElevation(s.elevationAvg, lang)}</span>
            </div>
            <div className="stats-bars" style={{ marginTop: 10 }}>
              {s.elevationBands.map((band) => (
                <BarRow
                  key={band.key}
                  label={lang === "en" ? band.labelEn : band.labelDe}
                  count={band.count}
                  max={s.maxElevationBandCount}
                  floor={2}
                  color={band.color}
                  pct={band.pct}
                  lang={lang}
                />
              ))}
            </div>
          </Card>
        )}
      </div>
      {s.distanceStats && (
        <Card id="distance" title={x.distanceTitle} meta={x.cachesMeta(s.distanceStats.count)}>
          <div className="stats-kv">
            <span className="k">{x.farthestFind}</span>
            <span>
              {formatDistance(s.distanceStats.farthest.km, lang)} ·{" "}
              <CacheLink cache={s.distanceStats.farthest.cache} onShow={show} /> ({s.distanceStats.farthest.cache.name})
            </span>
            <span className="k">{x.nearestFind}</span>
            <span>
              {s.distanceStats.nearest.km >= 1 && `${formatDistance(s.distanceStats.nearest.km, lang)} · `}
              <CacheLink cache={s.distanceStats.nearest.cache} onShow={show} /> ({s.distanceStats.nearest.cache.name})
            </span>
            <span className="k">{x.averageDistance}</span>
            <span>{formatDistance(s.distanceStats.avgKm, lang)}</span>
          </div>
          <div className="stats-bars" style={{ marginTop: 10 }}>
            {s.distanceStats.bands.map((band) => (
              <BarRow
                key={band.key}
                label={lang === "en" ? band.labelEn : band.labelDe}
                count={band.count}
                max={s.distanceStats!.maxBandCount}
                floor={2}
                color={band.color}
                pct={band.pct}
                lang={lang}
              />
            ))}
          </div>
        </Card>
      )}

      {(s.compassStats || s.geoExtremes) && (
        <Card
          id="compass"
          title={x.compassTitle}
          meta={s.compassStats ? x.cachesMeta(s.compassStats.count) : undefined}
        >
          {s.compassStats ? (
            <div className="stats-compass">
              <CompassRose compass={s.compassStats} lang={lang} />
              <div className="stats-bars">
                {s.compassStats.sectors.map((q) => (
                  <BarRow
                    key={q.key}
                    label={lang === "en" ? q.labelEn : q.labelDe}
                    count={q.count}
                    countText={`${n(q.count)} (${formatPct(q.pct, lang)})`}
                    max={s.compassStats!.maxSectorCount}
                    floor={3}
                    color="#10b981"
                    lang={lang}
                    wide
                    extra={`max ${q.count > 0 ? formatDistance(q.maxKm, lang) : EN_DASH}`}
                  />
                ))}
              </div>
            </div>
          ) : (
            <p className="muted">{x.compassNoHome}</p>
          )}
          {s.geoExtremes && (
            <div className="stats-extremes">
              {(
                [
                  [x.northernmost, s.geoExtremes.north, formatCoordDdm(s.geoExtremes.north.lat, "N", "S", 2)],
                  [x.southernmost, s.geoExtremes.south, formatCoordDdm(s.geoExtremes.south.lat, "N", "S", 2)],
                  [x.easternmost, s.geoExtremes.east, formatCoordDdm(s.geoExtremes.east.lon, "E", "W", 3)],
                  [x.westernmost, s.geoExtremes.west, formatCoordDdm(s.geoExtremes.west.lon, "E", "W", 3)],
                ] as [string, StatsCache, string][]
              ).map(([k, c, coord]) => (
                <Box key={k} k={k} v={c.name} s={`${c.gcCode} · ${coord}`} onClick={() => show(c.gcCode)} />
              ))}
            </div>
          )}
        </Card>
      )}
    </>
  );
}
