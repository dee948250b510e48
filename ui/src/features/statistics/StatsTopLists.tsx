// The top owners, attributes, favourite points and oldest caches.
import { formatDecimal } from "./format";
import { BarRow, Card, TypeBadge } from "./parts";
import { formatters, type BlockProps } from "./statsBlockKit";

export function StatsTopLists({ b }: { b: BlockProps }) {
  const { s, p, x, show } = b;
  const { t, lang } = p;
  const { d, n } = formatters(t, x, lang);
  const attrs = s.topAttributes
    .filter((a) => b.attrFilter === "all" || (b.attrFilter === "yes" ? a.inc : !a.inc))
    .slice(0, 15);
  const attrMax = Math.max(1, ...attrs.map((a) => a.count));
  const ownerMax = Math.max(1, ...s.topOwners.map((o) => o.count));

  return (
    <>
      {(s.topOwners.length > 0 || s.topAttributes.length > 0) && (
        <div className="stats-grid stats-two">
          <Card id="owners" title={x.topOwners} meta={`${n(s.distinctOwnerCount)} ${x.ownersUnit}`}>
            {s.topOwners.length === 0 ? (
              <p className="muted">{x.noOwners}</p>
            ) : (
              <div className="stats-bars">
                {s.topOwners.map((o, i) => (
                  <BarRow
                    key={o.owner}
                    label={`#${i + 1} ${o.owner}`}
                    title={o.owner}
                    count={o.count}
                    max={ownerMax}
                    floor={4}
                    color="#10b981"
                    pct={o.pct}
                    lang={lang}
                  />
                ))}
              </div>
            )}
          </Card>
          <Card
            id="attributes"
            title={x.topAttributes}
            meta={
              <span className="stats-tabs">
                {(["all", "yes", "no"] as const).map((f) => (
                  <button
                    key={f}
                    type="button"
                    className={b.attrFilter === f ? "active" : ""}
                    onClick={() => b.setAttrFilter(f)}
                  >
                    {f === "all" ? x.attrAll : f === "yes" ? x.attrYes : x.attrNo}
                  </button>
                ))}
              </span>
            }
          >
            {attrs.length === 0 ? (
              <p className="muted">{x.noAttributes}</p>
            ) : (
              <div className="stats-bars">
                {attrs.map((a) => {
                  const name = p.attributeName?.(a.attributeId, lang) ?? `#${a.attributeId}`;
                  const title = `${name} ${a.inc ? x.attrYesTag : x.attrNoTag}`;
                  return (
                    <BarRow
                      key={`${a.attributeId}-${a.inc}`}
                      label={
                        <>
                          {p.attributeIcon?.(a.attributeId, a.inc, 20, title)} {name}
                        </>
                      }
                      title={title}
                      count={a.count}
                      max={attrMax}
                      floor={4}
                      color={a.inc ? "#10b981" : "#ef4444"}
                      pct={a.pct}
                      lang={lang}
                    />
                  );
                })}
              </div>
            )}
          </Card>
        </div>
      )}

      {(s.favoriteStats || s.oldestCaches.length > 0) && (
        <div className="stats-grid stats-two">
          <Card
            id="favorites"
            title={x.favoritesTitle}
            meta={s.favoriteStats ? `${n(s.favoriteStats.total)} FP` : undefined}
          >
            {!s.favoriteStats ? (
              <p className="muted">{x.noFavorites}</p>
            ) : (
              <>
                <div className="stats-kv">
                  <span className="k">{x.favTotalAvg}</span>
                  <span>
                    {n(s.favoriteStats.total)} FP · Ø {formatDecimal(s.favoriteStats.avg, lang, 1)} FP
                  </span>
                  <span className="k">{x.favMedianWith}</span>
                  <span>
                    {formatDecimal(s.favoriteStats.median, lang, 1)} FP · {n(s.favoriteStats.withFavoritesCount)} /{" "}
                    {n(s.favoriteStats.count)}
                  </span>
                </div>
                {s.favoriteStats.topCaches.map((c, i) => (
                  <button key={c.id} type="button" className="stats-list-row" onClick={() => show(c.gcCode)}>
                    <span>#{i + 1}</span>
                    <span style={{ color: c.cacheType ? undefined : undefined }}>
                      <TypeBadge type={c.cacheType} />
                    </span>
                    <span className="label">{c.name}</span>
                    <code>{c.gcCode}</code>
                    <strong>{n(c.favoritePoints ?? 0)} FP</strong>
                  </button>
                ))}
              </>
            )}
          </Card>
          <Card
            id="oldest"
            title={x.oldestTitle}
            meta={
              s.avgCacheAgeDaysAtFind !== null
                ? x.ageMeta(formatDecimal(s.avgCacheAgeDaysAtFind / 365.25, lang, 1))
                : undefined
            }
          >
            {s.oldestCaches.length === 0 ? (
              <p className="muted">{x.noPlacedDates}</p>
            ) : (
              s.oldestCaches.map((o, i) => (
                <button key={o.cache.id} type="button" className="stats-list-row" onClick={() => show(o.cache.gcCode)}>
                  <span>#{i + 1}</span>
                  <TypeBadge type={o.cache.cacheType} />
                  <span className="label">{o.cache.name}</span>
                  <code>{o.cache.gcCode}</code>
                  <span>
                    {d(o.iso)}
                    {o.ageDaysAtFind !== null &&
                      ` · ${formatDecimal(o.ageDaysAtFind / 365.25, lang, 1)} ${x.yearsUnit}`}
                  </span>
                </button>
              ))
            )}
          </Card>
        </div>
      )}
    </>
  );
}
