// The country maps, the finds by country and state, and by container.
import { ChevronDown, ChevronRight } from "lucide-react";
import { useEffect, useState } from "react";
import { CountryMapCard } from "./CountryMap";
import { BarRow, Card } from "./parts";
import { formatters, type BlockProps } from "./statsBlockKit";

export function StatsCountries({ b }: { b: BlockProps }) {
  const { s, p, x } = b;
  const { t, lang } = p;
  const { n } = formatters(t, x, lang);
  const containerSum = s.byContainer.reduce((a, c) => a + c.count, 0);
  const [expanded, setExpanded] = useState<Set<string>>(() => {
    const first = s.byCountry[0];
    return new Set(first && first.states.length > 0 ? [first.country] : []);
  });
  useEffect(() => {
    if (b.selectedCountry) setExpanded((e) => (e.has(b.selectedCountry!) ? e : new Set([...e, b.selectedCountry!])));
  }, [b.selectedCountry]);
  const toggleCountry = (c: string) =>
    setExpanded((e) => {
      const next = new Set(e);
      if (next.has(c)) next.delete(c);
      else next.add(c);
      return next;
    });

  return (
    <>
      {s.byCountry.length > 0 && (
        <CountryMapCard
          byCountry={s.byCountry}
          lang={lang}
          t={t}
          selectedCountry={b.selectedCountry}
          onSelectCountry={b.setSelectedCountry}
        />
      )}
      <div className="stats-grid stats-two">
        <Card
          id="countries"
          title={t.statsSectionCountries}
          meta={t.statsCountriesMeta(s.distinctCountryCount, s.distinctStateCount)}
        >
          <div className="stats-bars">
            {s.byCountry.map((c) => {
              const open = expanded.has(c.country);
              const label =
                c.states.length > 0 ? (
                  <>
                    {open ? <ChevronDown size={12} aria-hidden /> : <ChevronRight size={12} aria-hidden />} {c.country}{" "}
                    ({c.states.length})
                  </>
                ) : (
                  c.country
                );
              const stateMax = Math.max(1, ...c.states.map((st) => st.count));
              return (
                <div
                  key={c.country}
                  data-country={c.country}
                  className={b.selectedCountry === c.country ? "is-selected" : undefined}
                >
                  <BarRow
                    label={label}
                    title={c.country}
                    count={c.count}
                    max={s.maxCountryCount}
                    floor={2}
                    keepFloor
                    color="#0ea5e9"
                    pct={c.pct}
                    lang={lang}
                    onClick={
                      c.states.length > 0
                        ? () => {
                            toggleCountry(c.country);
                            b.setSelectedCountry(open ? null : c.country);
                          }
                        : undefined
                    }
                  />
                  {open && c.states.length > 0 && (
                    <div className="stats-states">
                      {c.states.map((st) => (
                        <BarRow
                          key={st.state}
                          thin
                          label={st.state}
                          title={st.state}
                          count={st.count}
                          max={stateMax}
                          floor={2}
                          color="#6366f1"
                          pct={st.pct}
                          lang={lang}
                        />
                      ))}
                    </div>
                  )}
                </div>
              );
            })}
          </div>
          {s.distinctStateCount > 0 && <div className="stats-footnote">{t.statsCountriesClickHint}</div>}
        </Card>
        <Card id="containers" title={t.statsSectionContainers} meta={n(containerSum)}>
          <div className="stats-bars">
            {s.byContainer.map((c) => (
              <BarRow
                key={c.container}
                label={c.container}
                count={c.count}
                max={s.maxContainerCount}
                floor={2}
                color={c.color}
                pct={c.pct}
                lang={lang}
              />
            ))}
          </div>
        </Card>
      </div>
    </>
  );
}
