import { formatCount } from "./format";
import type { Language } from "./types";
// One pressable card of a scope choice (selected, filtered, all …) with its cache count.
import "./scopeCard.css";

export function ScopeCard<S extends string>(props: {
  scope: S;
  active: boolean;
  label: string;
  count: number;
  language: Language;
  onSelect: (scope: S) => void;
}) {
  const { scope, active, label, count, language, onSelect } = props;
  return (
    <button
      type="button"
      className={`scope-card${active ? " active" : ""}`}
      data-scope={scope}
      aria-pressed={active}
      disabled={count === 0}
      onClick={() => onSelect(scope)}
    >
      <span className="scope-card-label">{label}</span>
      <span className="scope-card-count">{formatCount(count, language)}</span>
    </button>
  );
}
