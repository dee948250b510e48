// The standard tab's name, owner, region and date section.
import type { Dictionary } from "../../lib/i18n";
import { parseMonthDay, type CacheFilter } from "./model";
import { nameRuleModified, newNameRule } from "./dialogModel";
import type { EditorProps } from "./editorProps";
import { NameRuleInputs, Section, TextField } from "./filterFields";
import { RuleGroupsEditor } from "./RuleGroupsEditor";

interface MetaSectionProps extends EditorProps {
  monthDayText: string;
  onMonthDayText: (text: string) => void;
}

type TextKey = "ownerQuery" | "regionQuery" | "placedFrom" | "placedTo" | "foundFrom" | "foundTo";

const TEXT_FIELDS: { key: TextKey; label: (t: Dictionary) => string; placeholder?: (t: Dictionary) => string }[] = [
  { key: "ownerQuery", label: (t) => t.colOwner, placeholder: (t) => t.filterOwnerPlaceholder },
  { key: "regionQuery", label: (t) => t.detailRegion, placeholder: (t) => t.filterRegionPlaceholder },
];

const DATE_FIELDS: { key: TextKey; label: (t: Dictionary) => string }[] = [
  { key: "placedFrom", label: (t) => t.filterPlacedFrom },
  { key: "placedTo", label: (t) => t.filterPlacedTo },
  { key: "foundFrom", label: (t) => t.filterFoundFrom },
  { key: "foundTo", label: (t) => t.filterFoundTo },
];

export function MetaSection(p: MetaSectionProps) {
  const { filter: f, set, t } = p;
  const monthDayInvalid = p.monthDayText.trim() !== "" && parseMonthDay(p.monthDayText) === null;
  const setText = (key: TextKey) => (value: string) => set({ [key]: value } as Partial<CacheFilter>);

  return (
    <Section name="meta" title={t.filterSectionMeta}>
      <div className="filter-name-head">
        <span className="filter-label">{t.filterNameLabel}</span>
        {f.nameRuleGroups.length > 0 && (
          <button type="button" className="link-btn filter-clear" onClick={() => set({ nameRuleGroups: [] })}>
            {t.filterSelectClear}
          </button>
        )}
      </div>
      <div className="filter-name-rules">
        <RuleGroupsEditor
          groups={f.nameRuleGroups}
          onChange={(nameRuleGroups) => set({ nameRuleGroups })}
          createRule={newNameRule}
          isRuleModified={nameRuleModified}
          alwaysShowFirstRow
          t={t}
          renderRule={(rule, update) => (
            <NameRuleInputs rule={rule} update={update} t={t} placeholder={t.filterNamePlaceholder} />
          )}
        />
      </div>
      <div className="filter-grid">
        {TEXT_FIELDS.map((field) => (
          <TextField
            key={field.key}
            name={field.key}
            label={field.label(t)}
            placeholder={field.placeholder?.(t)}
            value={f[field.key]}
            onChange={setText(field.key)}
          />
        ))}
        {DATE_FIELDS.map((field) => (
          <TextField
            key={field.key}
            name={field.key}
            type="date"
            label={field.label(t)}
            placeholder={t.dateFieldEmpty}
            value={f[field.key]}
            onChange={setText(field.key)}
          />
        ))}
        <div className="filter-month-day">
          <TextField
            name="foundMonthDay"
            label={t.filterFoundMonthDay}
            placeholder={t.filterFoundMonthDayPlaceholder}
            value={p.monthDayText}
            onChange={(text) => {
              p.onMonthDayText(text);
              set({ foundMonthDay: parseMonthDay(text) ?? "" });
            }}
          />
          {monthDayInvalid && <div className="filter-error filter-month-day-error">{t.filterFoundMonthDayInvalid}</div>}
        </div>
      </div>
    </Section>
  );
}
