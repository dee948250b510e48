// The filter dialog's standard tab: area and code banners, types, containers, status, ratings, distance,
// name, owner, region and dates, attributes and the further check boxes.
import { formatDistance, type LatLon } from "../../lib/geo";
import type { Dictionary } from "../../lib/i18n";
import type { Language } from "../../lib/types";
import type { CacheFilter } from "./model";
import { toggleInList, type ListFacets } from "./dialogModel";
import type { EditorProps, RenderAttributePicker } from "./editorProps";
import { Pills, Section } from "./filterFields";
import { FlagsSection, RatingsSection, StatusSection } from "./StandardChoiceSections";
import { DistanceSection } from "./DistanceSection";
import { MetaSection } from "./MetaSection";

export interface StandardTabProps extends EditorProps {
  facets: ListFacets;
  home: LatLon | null;
  language: Language;
  centreText: string;
  onCentreText: (text: string) => void;
  monthDayText: string;
  onMonthDayText: (text: string) => void;
  renderAttributePicker?: RenderAttributePicker;
  onOpenSettings: () => void;
}

function areaBadge(f: CacheFilter, t: Dictionary, language: Language): string {
  const area = f.mapArea;
  if (!area) return "";
  if (area.kind === "rect") return t.mapAreaBadgeRect;
  if (area.kind === "circle") return t.mapAreaBadgeCircle(formatDistance(area.radiusKm, language));
  return t.mapAreaBadgePolygon(area.points.length);
}

function Banner({
  kind,
  text,
  button,
  onRemove,
}: {
  kind: string;
  text: string;
  button: string;
  onRemove: () => void;
}) {
  return (
    <div className={`filter-banner filter-banner-${kind}`}>
      <span>{text}</span>
      <button type="button" className={`btn btn-sm filter-${kind}-remove`} onClick={onRemove}>
        {button}
      </button>
    </div>
  );
}

export function StandardTab(p: StandardTabProps) {
  const { filter: f, set, t, facets, language } = p;
  const clearSelection = (patch: Partial<CacheFilter>) => ({ label: t.filterSelectClear, onClick: () => set(patch) });
  const pillSections = [
    { name: "types", title: t.filterSectionTypes, pills: facets.types, chosen: f.types, dots: true },
    {
      name: "containers",
      title: t.filterSectionContainers,
      pills: facets.containers,
      chosen: f.containers,
      dots: false,
    },
  ] as const;

  return (
    <div className="filter-standard">
      {f.mapArea && (
        <Banner
          kind="area"
          text={`${t.filterMapAreaActiveLabel}: ${areaBadge(f, t, language)}`}
          button={t.filterMapAreaRemoveBtn}
          onRemove={() => set({ mapArea: null })}
        />
      )}
      {f.gcCodes.length > 0 && (
        <Banner
          kind="codes"
          text={`${t.filterGcCodesActiveLabel}: ${t.filterGcCodesActiveCount(f.gcCodes.length)}`}
          button={t.filterGcCodesRemoveBtn}
          onRemove={() => set({ gcCodes: [] })}
        />
      )}
      {pillSections.map(
        (s) =>
          s.pills.length > 0 && (
            <Section
              key={s.name}
              name={s.name}
              title={s.title}
              clear={s.chosen.length > 0 ? clearSelection({ [s.name]: [] }) : null}
            >
              <Pills
                name={s.name}
                pills={s.pills}
                chosen={s.chosen}
                dots={s.dots}
                onToggle={(v) => set({ [s.name]: toggleInList(s.chosen, v) })}
              />
            </Section>
          ),
      )}
      <StatusSection filter={f} set={set} t={t} />
      <RatingsSection filter={f} set={set} t={t} />
      <DistanceSection
        filter={f}
        set={set}
        t={t}
        home={p.home}
        centreText={p.centreText}
        onCentreText={p.onCentreText}
        onOpenSettings={p.onOpenSettings}
      />
      <MetaSection filter={f} set={set} t={t} monthDayText={p.monthDayText} onMonthDayText={p.onMonthDayText} />
      <Section
        name="attributes"
        title={t.filterSectionAttributes}
        clear={f.attributes.length > 0 ? clearSelection({ attributes: [] }) : null}
      >
        {p.renderAttributePicker?.({
          selected: f.attributes,
          onChange: (attributes) => set({ attributes }),
          countsById: facets.attributes,
          lang: language,
          t,
          maxListHeight: 220,
        })}
      </Section>
      <FlagsSection filter={f} set={set} t={t} />
    </div>
  );
}
