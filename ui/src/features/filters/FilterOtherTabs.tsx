// The filter dialog's user-data, logs-and-health and description tabs.
import { Plus, X } from "lucide-react";
import {
  USER_DATA_FIELDS,
  USER_DATA_OPERATORS,
  effectiveLogGroups,
  userDataRuleNeedsTerm,
  type DescriptionRule,
  type LogRule,
  type RuleOperator,
  type UserDataField,
  type UserDataOperator,
} from "./model";
import {
  DNF_CHIPS,
  LAST_FOUND_CHIPS,
  LOG_TYPES,
  STALE_CHIPS,
  addDescriptionRule,
  countOrNull,
  logRuleModified,
  newDescriptionRule,
  newLogRule,
  newUserDataRule,
} from "./dialogModel";
import { RuleGroupsEditor } from "./RuleGroupsEditor";
import { Check, Chips, NumberField, Section } from "./filterFields";
import type { EditorProps } from "./editorProps";
import type { Dictionary } from "../../lib/i18n";

const operatorOf = (v: string): RuleOperator => (v === "notContains" ? "notContains" : "contains");

function OperatorSelect({
  value,
  onChange,
  t,
}: {
  value: RuleOperator;
  onChange: (v: RuleOperator) => void;
  t: Dictionary;
}) {
  return (
    <select className="rule-operator" value={value} onChange={(e) => onChange(operatorOf(e.target.value))}>
      <option value="contains">{t.filterAdvOpContains}</option>
      <option value="notContains">{t.filterAdvOpNotContains}</option>
    </select>
  );
}

function AddLabel({ t }: { t: Dictionary }) {
  return (
    <>
      <Plus size={13} aria-hidden /> {t.filterAdvAddRule}
    </>
  );
}

export function UserDataTab({ filter: f, set, t }: EditorProps) {
  const fieldLabel: Record<UserDataField, string> = {
    userData1: t.colUserData1,
    userData2: t.colUserData2,
    userData3: t.colUserData3,
    userData4: t.colUserData4,
    any: t.filterUserDataFieldAny,
  };
  const operatorLabel: Record<UserDataOperator, string> = {
    contains: t.filterAdvOpContains,
    notContains: t.filterAdvOpNotContains,
    equals: t.filterUserDataOpEquals,
    isEmpty: t.filterUserDataOpEmpty,
    isNotEmpty: t.filterUserDataOpNotEmpty,
  };
  const add = () => set({ userDataRules: [...f.userDataRules, newUserDataRule()] });
  const update = (index: number, patch: Partial<(typeof f.userDataRules)[number]>) =>
    set({ userDataRules: f.userDataRules.map((r, i) => (i === index ? { ...r, ...patch } : r)) });
  return (
    <div className="filter-user-data">
      <div className="filter-section-head">
        <h3>{t.filterUserDataSection}</h3>
        <button type="button" className="link-btn filter-ud-add" onClick={add}>
          <AddLabel t={t} />
        </button>
      </div>
      <p className="muted filter-hint">{t.filterUserDataHint}</p>
      {f.userDataRules.length === 0 ? (
        <div className="filter-ud-empty">
          <p className="muted">{t.filterUserDataEmpty}</p>
          <button type="button" className="btn btn-sm filter-ud-add-empty" onClick={add}>
            <AddLabel t={t} />
          </button>
        </div>
      ) : (
        f.userDataRules.map((r, i) => (
          <div className="rule-row filter-ud-rule" key={r.id} data-rule-index={i}>
            <select
              className="filter-ud-field"
              value={r.field}
              onChange={(e) => update(i, { field: e.target.value as UserDataField })}
            >
              {USER_DATA_FIELDS.map((field) => (
                <option key={field} value={field}>
                  {fieldLabel[field]}
                </option>
              ))}
            </select>
            <select
              className="filter-ud-operator"
              value={r.operator}
              onChange={(e) => update(i, { operator: e.target.value as UserDataOperator })}
            >
              {USER_DATA_OPERATORS.map((op) => (
                <option key={op} value={op}>
                  {operatorLabel[op]}
                </option>
              ))}
            </select>
            {userDataRuleNeedsTerm(r) && (
              <input
                type="text"
                className="rule-term"
                placeholder={t.filterAdvTermPlaceholder}
                value={r.term}
                onChange={(e) => update(i, { term: e.target.value })}
              />
            )}
            <button
              type="button"
              className="icon-btn rule-remove"
              title={t.filterAdvRemoveRule}
              aria-label={t.filterAdvRemoveRule}
              onClick={() => set({ userDataRules: f.userDataRules.filter((_, j) => j !== i) })}
            >
              <X size={14} aria-hidden />
            </button>
          </div>
        ))
      )}
    </div>
  );
}

function LogRuleInputs({ rule, update, t }: { rule: LogRule; update: (r: LogRule) => void; t: Dictionary }) {
  return (
    <>
      <select
        className="rule-log-type"
        value={rule.logType === "" ? "all" : rule.logType}
        onChange={(e) => update({ ...rule, logType: e.target.value })}
      >
        {LOG_TYPES.map((type) => (
          <option key={type} value={type}>
            {type === "all" ? t.filterLogTypeAll : type}
          </option>
        ))}
      </select>
      <OperatorSelect value={rule.operator} t={t} onChange={(operator) => update({ ...rule, operator })} />
      <input
        type="text"
        className="rule-term"
        placeholder={t.filterLogTextPlaceholder}
        value={rule.term}
        onChange={(e) => update({ ...rule, term: e.target.value })}
      />
    </>
  );
}

export function LogsTab({ filter: f, set, t }: EditorProps) {
  const days = (v: number) => `> ${v} ${t.filterDaysUnit}`;
  const clear = (onClick: () => void) => ({ label: t.filterSelectClear, onClick });
  return (
    <div className="filter-logs">
      <Section
        name="dnf"
        title={t.filterLogDnfHeading}
        clear={f.minConsecutiveDnfs !== null ? clear(() => set({ minConsecutiveDnfs: null })) : null}
      >
        <p className="muted filter-hint">{t.filterLogDnfHint}</p>
        <div className="filter-chip-row">
          <Chips
            name="dnf"
            values={DNF_CHIPS}
            current={f.minConsecutiveDnfs}
            label={(v) => `≥ ${v} DNF`}
            onPick={(v) => set({ minConsecutiveDnfs: v })}
          />
          <NumberField
            name="minConsecutiveDnfs"
            placeholder={t.filterLogCustomCountPlaceholder}
            min={1}
            max={50}
            step={1}
            value={f.minConsecutiveDnfs}
            onChange={(v) => set({ minConsecutiveDnfs: countOrNull(v) })}
          />
        </div>
      </Section>
      <Section
        name="lastFound"
        title={t.filterLogLastFoundHeading}
        clear={f.lastFoundOlderThanDays !== null ? clear(() => set({ lastFoundOlderThanDays: null })) : null}
      >
        <p className="muted filter-hint">{t.filterLogLastFoundHint}</p>
        <div className="filter-chip-row">
          <Chips
            name="lastFound"
            values={LAST_FOUND_CHIPS}
            current={f.lastFoundOlderThanDays}
            label={days}
            onPick={(v) => set({ lastFoundOlderThanDays: v })}
          />
          <NumberField
            name="lastFoundOlderThanDays"
            placeholder={t.filterDaysPlaceholder}
            min={1}
            max={10000}
            step={1}
            value={f.lastFoundOlderThanDays}
            onChange={(v) => set({ lastFoundOlderThanDays: countOrNull(v) })}
          />
        </div>
      </Section>
      <Section
        name="logText"
        title={t.filterLogTextHeading}
        clear={
          effectiveLogGroups(f).length > 0 || f.logRuleGroups.length > 0
            ? clear(() => set({ logRuleGroups: [] }))
            : null
        }
      >
        <p className="muted filter-hint">{t.filterLogTextHint}</p>
        <RuleGroupsEditor
          groups={f.logRuleGroups}
          onChange={(logRuleGroups) => set({ logRuleGroups })}
          createRule={newLogRule}
          isRuleModified={logRuleModified}
          alwaysShowFirstRow
          t={t}
          renderRule={(rule, update) => <LogRuleInputs rule={rule} update={update} t={t} />}
        />
      </Section>
      <Section
        name="hygiene"
        title={t.filterHygieneHeading}
        clear={f.staleDays !== null ? clear(() => set({ staleDays: null })) : null}
      >
        <div className="filter-chip-row">
          <span className="muted">{t.filterStaleLabel}:</span>
          <Chips
            name="stale"
            values={STALE_CHIPS}
            current={f.staleDays}
            label={days}
            onPick={(v) => set({ staleDays: v })}
          />
          <NumberField
            name="staleDays"
            placeholder={t.filterDaysPlaceholder}
            min={1}
            max={10000}
            step={1}
            value={f.staleDays}
            onChange={(v) => set({ staleDays: countOrNull(v) })}
          />
        </div>
        <Check
          name="onlyNeedsMaintenance"
          label={t.filterOnlyNeedsMaint}
          checked={f.onlyNeedsMaintenance}
          onChange={(onlyNeedsMaintenance) => set({ onlyNeedsMaintenance })}
        />
        <Check
          name="onlyMissingCoords"
          label={t.filterOnlyMissingCoords}
          checked={f.onlyMissingCoords}
          onChange={(onlyMissingCoords) => set({ onlyMissingCoords })}
        />
        <Check
          name="onlyNoLogs"
          label={t.filterOnlyNoLogs}
          checked={f.onlyNoLogs}
          onChange={(onlyNoLogs) => set({ onlyNoLogs })}
        />
      </Section>
    </div>
  );
}

function DescriptionRuleInputs({
  rule,
  update,
  t,
}: {
  rule: DescriptionRule;
  update: (r: DescriptionRule) => void;
  t: Dictionary;
}) {
  return (
    <>
      <select
        className="rule-field"
        value={rule.field}
        onChange={(e) => update({ ...rule, field: e.target.value as DescriptionRule["field"] })}
      >
        <option value="short">{t.filterAdvFieldShort}</option>
        <option value="long">{t.filterAdvFieldLong}</option>
        <option value="both">{t.filterAdvFieldBoth}</option>
      </select>
      <OperatorSelect value={rule.operator} t={t} onChange={(operator) => update({ ...rule, operator })} />
      <input
        type="text"
        className="rule-term"
        placeholder={t.filterAdvTermPlaceholder}
        value={rule.term}
        onChange={(e) => update({ ...rule, term: e.target.value })}
      />
    </>
  );
}

export function AdvancedTab({ filter: f, set, t }: EditorProps) {
  return (
    <div className="filter-advanced">
      <div className="filter-section-head">
        <h3>{t.filterAdvSectionDesc}</h3>
        <button
          type="button"
          className="link-btn filter-desc-add"
          onClick={() => set({ descriptionRuleGroups: addDescriptionRule(f.descriptionRuleGroups) })}
        >
          <AddLabel t={t} />
        </button>
      </div>
      <p className="muted filter-hint">{t.filterAdvHint}</p>
      <RuleGroupsEditor
        groups={f.descriptionRuleGroups}
        onChange={(descriptionRuleGroups) => set({ descriptionRuleGroups })}
        createRule={newDescriptionRule}
        emptyText={t.filterAdvEmpty}
        t={t}
        renderRule={(rule, update) => <DescriptionRuleInputs rule={rule} update={update} t={t} />}
      />
    </div>
  );
}
