// The editor's find and replace bar: search field, options, counter, steps and the replace row.
import type { Dispatch, RefObject, SetStateAction } from "react";
import { ArrowDown, ArrowUp, ChevronRight, Replace, X } from "lucide-react";
import type { Dictionary } from "../../lib/i18n";
import type { FindOptions } from "./find";
import type { FindState } from "./useMacroFind";

export interface MacroFindBarProps {
  t: Dictionary;
  find: FindState;
  setFind: Dispatch<SetStateAction<FindState>>;
  matchCount: number;
  counter: string;
  findError: { message: string; timedOut: boolean } | null;
  replaceDisabled: boolean;
  searchRef: RefObject<HTMLInputElement | null>;
  replaceRef: RefObject<HTMLInputElement | null>;
  step: (delta: number) => void;
  closeFind: () => void;
  replaceOne: () => void;
  replaceAll: () => void;
}

export function MacroFindBar(p: MacroFindBarProps) {
  const {
    t,
    find,
    setFind,
    findError,
    searchRef,
    replaceRef,
    step,
    closeFind,
    replaceOne,
    replaceAll,
    replaceDisabled,
  } = p;
  const setOption = (key: keyof FindOptions) =>
    setFind((f) => ({ ...f, options: { ...f.options, [key]: !f.options[key] } }));
  return (
    <div className="macro-find-bar" role="search">
      <button
        type="button"
        className={`macro-find-toggle${find.replaceShown ? " is-open" : ""}`}
        title={t.macroFindToggleReplace}
        aria-label={t.macroFindToggleReplace}
        onClick={() => setFind((f) => ({ ...f, replaceShown: !f.replaceShown }))}
      >
        <ChevronRight size={14} aria-hidden />
      </button>
      <div className="macro-find-rows">
        <div className="macro-find-row">
          <span className="macro-find-field">
            <input
              ref={searchRef}
              className="macro-find-input"
              placeholder={t.macroFindPlaceholder}
              value={find.query}
              spellCheck={false}
              onChange={(e) => setFind((f) => ({ ...f, query: e.target.value }))}
              onKeyDown={(e) => {
                if (e.key === "Enter") {
                  e.preventDefault();
                  step(e.shiftKey ? -1 : 1);
                }
              }}
            />
            {find.query !== "" && (
              <button
                type="button"
                className="macro-find-clear"
                title={t.clearSearch}
                aria-label={t.clearSearch}
                onClick={() => setFind((f) => ({ ...f, query: "" }))}
              >
                <X size={12} aria-hidden />
              </button>
            )}
          </span>
          {(
            [
              ["matchCase", "Aa", t.macroFindMatchCase],
              ["wholeWord", "ab", t.macroFindWholeWord],
              ["regex", ".*", t.macroFindRegex],
            ] as const
          ).map(([key, label, title]) => (
            <button
              key={key}
              type="button"
              className={`macro-find-option${find.options[key] ? " is-on" : ""}`}
              data-option={key}
              aria-pressed={find.options[key]}
              title={title}
              onClick={() => setOption(key)}
            >
              {label}
            </button>
          ))}
          <span
            className={`macro-find-counter${findError ? " is-error" : ""}`}
            title={findError ? findError.message : undefined}
          >
            {p.counter}
          </span>
          <button
            type="button"
            className="icon-btn macro-find-prev"
            title={t.macroFindPrevTitle}
            aria-label={t.macroFindPrevTitle}
            disabled={p.matchCount === 0}
            onClick={() => step(-1)}
          >
            <ArrowUp size={14} aria-hidden />
          </button>
          <button
            type="button"
            className="icon-btn macro-find-next"
            title={t.macroFindNextTitle}
            aria-label={t.macroFindNextTitle}
            disabled={p.matchCount === 0}
            onClick={() => step(1)}
          >
            <ArrowDown size={14} aria-hidden />
          </button>
          <button
            type="button"
            className="icon-btn macro-find-close"
            title={`${t.close} (Esc)`}
            aria-label={t.close}
            onClick={closeFind}
          >
            <X size={14} aria-hidden />
          </button>
        </div>
        {find.replaceShown && (
          <div className="macro-find-row">
            <input
              ref={replaceRef}
              className="macro-replace-input"
              placeholder={t.macroReplacePlaceholder}
              value={find.replacement}
              spellCheck={false}
              onChange={(e) => setFind((f) => ({ ...f, replacement: e.target.value }))}
              onKeyDown={(e) => {
                if (e.key !== "Enter") return;
                e.preventDefault();
                if ((e.ctrlKey || e.metaKey) && e.altKey) replaceAll();
                else replaceOne();
              }}
            />
            <button
              type="button"
              className="btn btn-sm macro-replace-one"
              title={t.macroReplaceBtnTitle}
              disabled={replaceDisabled}
              onClick={replaceOne}
            >
              <Replace size={13} aria-hidden /> {t.macroReplaceBtn}
            </button>
            <button
              type="button"
              className="btn btn-sm macro-replace-all"
              title={t.macroReplaceAllBtnTitle}
              disabled={replaceDisabled}
              onClick={replaceAll}
            >
              {t.macroReplaceAllBtn}
            </button>
          </div>
        )}
      </div>
    </div>
  );
}
