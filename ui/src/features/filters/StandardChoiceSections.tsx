// The standard tab's status, ratings and check-box sections, each a table of its fields.
import type { Dictionary } from "../../lib/i18n";
import type { CacheFilter } from "./model";
import { numberOrNull } from "./dialogModel";
import type { EditorProps } from "./editorProps";
import { Check, Choice, NumberField, RatingSelect, Section, TextField } from "./filterFields";

type Label = (t: Dictionary) => string;
type KeysOf<V> = { [K in keyof CacheFilter]: CacheFilter[K] extends V ? K : never }[keyof CacheFilter];

const CHOICES: { key: KeysOf<string>; label: Label; options: [string, Label][] }[] = [
  {
    key: "availability",
    label: (t) => t.filterAvailabilityLabel,
    options: [
      ["all", (t) => t.filterAvailAll],
      ["active", (t) => t.filterAvailActive],
      ["disabled", (t) => t.filterAvailDisabled],
      ["activeOrDisabled", (t) => t.filterAvailActiveOrDisabled],
      ["archived", (t) => t.filterAvailArchived],
      ["inactive", (t) => t.filterAvailInactive],
    ],
  },
  {
    key: "foundStatus",
    label: (t) => t.filterFoundLabel,
    options: [
      ["all", (t) => t.filterFoundAll],
      ["found", (t) => t.filterFoundOnly],
      ["unfound", (t) => t.filterUnfoundOnly],
    ],
  },
  {
    key: "userFlag",
    label: (t) => t.filterUserFlagLabel,
    options: [
      ["all", (t) => t.filterUserFlagAll],
      ["flagged", (t) => t.filterUserFlagFlagged],
      ["unflagged", (t) => t.filterUserFlagUnflagged],
    ],
  },
  {
    key: "personalNoteFilter",
    label: (t) => t.filterPersonalNoteLabel,
    options: [
      ["all", (t) => t.filterPersonalNoteAll],
      ["withNote", (t) => t.filterPersonalNoteWith],
      ["withoutNote", (t) => t.filterPersonalNoteWithout],
    ],
  },
];

export function StatusSection({ filter: f, set, t }: EditorProps) {
  return (
    <Section name="status" title={t.filterSectionStatus}>
      <div className="filter-grid">
        {CHOICES.map((c) => (
          <Choice
            key={c.key}
            name={c.key}
            label={c.label(t)}
            value={f[c.key]}
            onChange={(v) => set({ [c.key]: v })}
            options={c.options.map(([v, text]) => [v, text(t)])}
          />
        ))}
        <TextField
          name="personalNoteQuery"
          label={t.filterPersonalNoteQueryLabel}
          placeholder={t.filterPersonalNoteQueryPlaceholder}
          value={f.personalNoteQuery}
          onChange={(personalNoteQuery) => set({ personalNoteQuery })}
        />
      </div>
    </Section>
  );
}

type NumberKey = KeysOf<number | null>;

const RATINGS: [NumberKey, Label][] = [
  ["minDifficulty", (t) => t.filterDiffMin],
  ["maxDifficulty", (t) => t.filterDiffMax],
  ["minTerrain", (t) => t.filterTerrMin],
  ["maxTerrain", (t) => t.filterTerrMax],
];

const NUMBERS: { key: NumberKey; label: Label; placeholder: string; min: number; max?: number; step?: number }[] = [
  { key: "minFavorites", label: (t) => t.filterFavMin, placeholder: "0", min: 0, step: 1 },
  { key: "maxFavorites", label: (t) => t.filterFavMax, placeholder: "∞", min: 0, step: 1 },
  { key: "minElevation", label: (t) => t.filterEleMin, placeholder: "–", min: -500, max: 9000 },
  { key: "maxElevation", label: (t) => t.filterEleMax, placeholder: "∞", min: -500, max: 9000 },
];

export function RatingsSection({ filter: f, set, t }: EditorProps) {
  return (
    <Section name="ratings" title={t.filterSectionDTFav}>
      <div className="filter-grid">
        {RATINGS.map(([key, label]) => (
          <RatingSelect key={key} name={key} label={label(t)} value={f[key]} onChange={(v) => set({ [key]: v })} />
        ))}
        {NUMBERS.map((n) => (
          <NumberField
            key={n.key}
            name={n.key}
            label={n.label(t)}
            placeholder={n.placeholder}
            min={n.min}
            max={n.max}
            step={n.step}
            value={f[n.key]}
            onChange={(v) => set({ [n.key]: numberOrNull(v) })}
          />
        ))}
      </div>
    </Section>
  );
}

const FLAGS: [KeysOf<boolean>, Label][] = [
  ["onlyWithWaypoints", (t) => t.filterOnlyWaypoints],
  ["onlyWithHint", (t) => t.filterOnlyHint],
  ["onlyCorrectedCoords", (t) => t.filterOnlyCorrectedCoords],
];

export function FlagsSection({ filter: f, set, t }: EditorProps) {
  return (
    <Section name="flags" title={t.filterSectionFlags}>
      {FLAGS.map(([key, label]) => (
        <Check key={key} name={key} label={label(t)} checked={f[key]} onChange={(v) => set({ [key]: v })} />
      ))}
    </Section>
  );
}
