// The command reference beside the editor: the API's sections with a search and snippet buttons.
import { memo, useEffect, useMemo, useRef, useState } from "react";
import { BookOpen, Check, Plus, Search, X } from "lucide-react";
import type { Dictionary } from "../../lib/i18n";
import type { Language } from "../../lib/types";
import { filterReference, macroReference } from "./reference";

interface MacroReferencePanelProps {
  t: Dictionary;
  lang: Language;
  onInsert: (snippet: string) => void;
  onClose: () => void;
}

const INSERTED_MS = 1000;

export const MacroReferencePanel = memo(function MacroReferencePanel({
  t,
  lang,
  onInsert,
  onClose,
}: MacroReferencePanelProps) {
  const [query, setQuery] = useState("");
  const [inserted, setInserted] = useState<string | null>(null);
  const timer = useRef<number | null>(null);
  useEffect(() => () => void (timer.current !== null && window.clearTimeout(timer.current)), []);
  const sections = useMemo(() => filterReference(macroReference(lang), query), [lang, query]);

  const insert = (key: string, snippet: string) => {
    onInsert(snippet);
    setInserted(key);
    if (timer.current !== null) window.clearTimeout(timer.current);
    timer.current = window.setTimeout(() => setInserted(null), INSERTED_MS);
  };

  return (
    <aside className="macro-reference" aria-labelledby="macro-reference-title">
      <header className="macro-reference-head">
        <BookOpen size={15} aria-hidden />
        <h3 id="macro-reference-title">{t.macroHelpTitle}</h3>
        <button type="button" className="icon-btn" title={t.close} aria-label={t.close} onClick={onClose}>
          <X size={14} aria-hidden />
        </button>
      </header>
      <div className="macro-reference-search">
        <Search size={13} aria-hidden />
        <input
          className="macro-reference-input"
          placeholder={t.macroHelpSearchPlaceholder}
          value={query}
          spellCheck={false}
          onChange={(e) => setQuery(e.target.value)}
        />
        {query !== "" && (
          <button
            type="button"
            className="icon-btn"
            title={t.clearSearch}
            aria-label={t.clearSearch}
            onClick={() => setQuery("")}
          >
            <X size={12} aria-hidden />
          </button>
        )}
      </div>
      <div className="macro-reference-body">
        {sections.length === 0 && <p className="muted macro-reference-empty">{t.macroHelpNoResults}</p>}
        {sections.map((s) => (
          <section key={s.id} className="macro-reference-section" data-section={s.id}>
            <h4>{s.title}</h4>
            {s.intro && <p className="macro-reference-intro">{s.intro}</p>}
            {s.items.map((item) => {
              const key = `${s.id}:${item.signature}`;
              return (
                <div key={key} className="macro-reference-item">
                  <div className="macro-reference-item-head">
                    <code>{item.signature}</code>
                    {item.snippet !== undefined && (
                      <button
                        type="button"
                        className="btn btn-sm macro-snippet-insert"
                        title={t.macroInsertSnippetTitle}
                        onClick={() => insert(key, item.snippet!)}
                      >
                        {inserted === key ? <Check size={12} aria-hidden /> : <Plus size={12} aria-hidden />}{" "}
                        {inserted === key ? t.macroInsertedShort : t.macroInsertShort}
                      </button>
                    )}
                  </div>
                  <p>{item.description}</p>
                </div>
              );
            })}
          </section>
        ))}
      </div>
    </aside>
  );
});
