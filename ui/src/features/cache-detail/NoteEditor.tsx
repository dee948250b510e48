// The drawer's personal-note section: shown, copied, edited in place (Ctrl+Enter saves, Escape cancels).
import { useEffect, useRef, useState } from "react";
import type { DetailDrawerProps } from "./drawerTypes";

export function NoteEditor({
  cache,
  t,
  onCopy,
  copyKey,
  onSaveNote,
}: Pick<DetailDrawerProps, "cache" | "t" | "onCopy" | "copyKey" | "onSaveNote">) {
  const stored = cache.personalNote ?? "";
  const [editing, setEditing] = useState(false);
  const [saving, setSaving] = useState(false);
  const [text, setText] = useState(stored);
  const savingRef = useRef(false);

  useEffect(() => {
    setEditing(false);
    setText(cache.personalNote ?? "");
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the editor resets when another cache is shown, not when the note is saved
  }, [cache.gcCode]);

  const save = () => {
    if (savingRef.current) return;
    savingRef.current = true;
    setSaving(true);
    const trimmed = text.trim();
    void Promise.resolve(onSaveNote(cache.gcCode, trimmed === "" ? null : trimmed))
      .catch(() => undefined)
      .finally(() => {
        savingRef.current = false;
        setSaving(false);
        setEditing(false);
      });
  };
  const cancel = () => {
    setEditing(false);
    setText(stored);
  };
  const start = (initial: string) => {
    setText(initial);
    setEditing(true);
  };

  return (
    <section className="detail-section" data-section="note">
      <div className="detail-section-head">
        <span>{t.detailPersonalNote}</span>
        {!editing && stored.trim() !== "" ? (
          <button type="button" className="link-btn" onClick={() => onCopy(stored, "detail-note")}>
            {copyKey === "detail-note" ? "✓" : t.copy}
          </button>
        ) : null}
        {!editing ? (
          <button type="button" className="link-btn" onClick={() => start(stored)}>
            {t.edit}
          </button>
        ) : null}
      </div>
      {editing ? (
        <div className="note-editor">
          <textarea
            rows={4}
            autoFocus
            value={text}
            placeholder={t.detailPersonalNotePlaceholder}
            onChange={(e) => setText(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === "Enter" && (e.ctrlKey || e.metaKey)) {
                e.preventDefault();
                save();
              } else if (e.key === "Escape") {
                e.stopPropagation();
                cancel();
              }
            }}
          />
          <div className="note-actions">
            <span className="muted">{t.detailPersonalNoteShortcut}</span>
            <button type="button" className="btn btn-secondary btn-sm" disabled={saving} onClick={cancel}>
              {t.cancel}
            </button>
            <button type="button" className="btn btn-primary btn-sm" disabled={saving} onClick={save}>
              {saving ? t.saving : t.save}
            </button>
          </div>
        </div>
      ) : stored.trim() !== "" ? (
        <p className="note-text selectable">{stored}</p>
      ) : (
        <button type="button" className="btn btn-secondary btn-sm" onClick={() => start("")}>
          {t.detailPersonalNoteAddBtn}
        </button>
      )}
    </section>
  );
}
