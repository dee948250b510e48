// The editor of a list of rule groups with and/or connectors; the caller draws each rule's inputs. It keeps
// no state of its own: every change goes to onChange as a new list.
import { Fragment, useRef, type ReactNode } from "react";
import { Plus, Trash2, X } from "lucide-react";
import type { Dictionary } from "../../lib/i18n";
import type { Combinator, RuleGroup } from "./model";
import {
  addGroup,
  addRule,
  changeRule,
  newGroup,
  removeGroup,
  removeRule,
  setGroupCombinator,
  setRuleCombinator,
  showsRemove,
  type RuleFactory,
} from "./ruleGroups";

export interface RulePosition {
  groupIndex: number;
  ruleIndex: number;
  isFirst: boolean;
}

export interface RuleGroupsEditorProps<R extends { id: string; combinator: Combinator }> {
  groups: readonly RuleGroup<R>[];
  onChange: (groups: RuleGroup<R>[]) => void;
  createRule: RuleFactory<R>;
  renderRule: (rule: R, update: (rule: R) => void, position: RulePosition) => ReactNode;
  isRuleModified?: (rule: R) => boolean;
  alwaysShowFirstRow?: boolean;
  emptyText?: string;
  t: Dictionary;
}

function CombinatorSelect({
  value,
  onChange,
  t,
  className,
}: {
  value: Combinator;
  onChange: (c: Combinator) => void;
  t: Dictionary;
  className: string;
}) {
  return (
    <select
      className={`rule-comb ${className}`}
      aria-label={t.filterCombLabel}
      title={t.filterCombLabel}
      value={value}
      onChange={(e) => onChange(e.target.value === "or" ? "or" : "and")}
    >
      <option value="and">{t.filterCombAnd}</option>
      <option value="or">{t.filterCombOr}</option>
    </select>
  );
}

export function RuleGroupsEditor<R extends { id: string; combinator: Combinator }>(props: RuleGroupsEditorProps<R>) {
  const { groups, onChange, createRule, renderRule, isRuleModified, alwaysShowFirstRow = false, emptyText, t } = props;
  const placeholder = groups.length === 0 && alwaysShowFirstRow;
  // The placeholder row keeps one rule (and so one id) while it is shown, so that its inputs keep focus
  // when the first change turns it into a real group.
  const placeholderGroup = useRef<RuleGroup<R> | null>(null);
  if (!placeholder) placeholderGroup.current = null;
  else placeholderGroup.current ??= newGroup("and", [createRule("and")]);
  const shown: readonly RuleGroup<R>[] = placeholder ? [placeholderGroup.current!] : groups;
  const cards = shown.length > 1;

  const addRuleButton = (groupIndex: number, className: string) => (
    <button
      type="button"
      className={`link-btn rule-add ${className}`}
      data-action="add-rule"
      onClick={() => onChange(addRule(groups, groupIndex, createRule, placeholder))}
    >
      <Plus size={13} aria-hidden /> {t.filterAdvAddRule}
    </button>
  );

  return (
    <div className="rule-groups" data-placeholder={placeholder ? "true" : undefined}>
      {shown.length === 0 ? (
        <div className="rule-groups-empty">
          {emptyText && <p className="muted rule-groups-empty-text">{emptyText}</p>}
          {addRuleButton(0, "rule-add-first")}
        </div>
      ) : (
        shown.map((g, gi) => (
          <Fragment key={g.id}>
            {gi > 0 && (
              <div className="rule-group-connector">
                <CombinatorSelect
                  className="rule-group-comb"
                  value={g.combinator}
                  t={t}
                  onChange={(c) => onChange(setGroupCombinator(groups, gi, c))}
                />
              </div>
            )}
            <div className={cards ? "rule-group rule-group-card" : "rule-group"} data-group-index={gi}>
              {cards && (
                <div className="rule-group-head">
                  <span className="rule-group-label">({t.filterGroupLabel(gi + 1)})</span>
                  <span className="rule-group-actions">
                    {addRuleButton(gi, "rule-add-in-group")}
                    <button
                      type="button"
                      className="link-btn rule-group-remove"
                      data-action="remove-group"
                      onClick={() => onChange(removeGroup(groups, gi))}
                    >
                      <Trash2 size={13} aria-hidden /> {t.filterRemoveGroup}
                    </button>
                  </span>
                </div>
              )}
              {g.rules.map((r, ri) => (
                <div className="rule-row" key={r.id} data-rule-index={ri}>
                  {g.rules.length > 1 &&
                    (ri === 0 ? (
                      <span className="rule-comb-spacer" />
                    ) : (
                      <CombinatorSelect
                        className="rule-rule-comb"
                        value={r.combinator}
                        t={t}
                        onChange={(c) => onChange(setRuleCombinator(groups, gi, ri, c, placeholderGroup.current))}
                      />
                    ))}
                  <div className="rule-inputs">
                    {renderRule(r, (next) => onChange(changeRule(groups, gi, ri, next, placeholderGroup.current)), {
                      groupIndex: gi,
                      ruleIndex: ri,
                      isFirst: gi === 0 && ri === 0,
                    })}
                  </div>
                  {showsRemove(shown, gi, r, placeholder, isRuleModified) && (
                    <button
                      type="button"
                      className="icon-btn rule-remove"
                      title={t.filterAdvRemoveRule}
                      aria-label={t.filterAdvRemoveRule}
                      onClick={() => onChange(removeRule(groups, gi, ri))}
                    >
                      <X size={14} aria-hidden />
                    </button>
                  )}
                </div>
              ))}
              {!cards && addRuleButton(gi, "rule-add-below")}
            </div>
          </Fragment>
        ))
      )}
      <button
        type="button"
        className="link-btn rule-group-add"
        data-action="add-group"
        onClick={() => onChange(addGroup(groups, createRule, placeholder))}
      >
        <Plus size={13} aria-hidden /> {t.filterAddGroup}
      </button>
    </div>
  );
}
