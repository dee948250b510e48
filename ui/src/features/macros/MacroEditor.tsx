// The macro code editor: a text area over the syntax and find layers, a line gutter, its own undo history,
// find and replace, and the per-macro caret and scroll memory.
import {
  useCallback,
  useEffect,
  useImperativeHandle,
  useLayoutEffect,
  useMemo,
  useRef,
  type KeyboardEvent as ReactKeyboardEvent,
  type Ref,
} from "react";
import type { Dictionary } from "../../lib/i18n";
import { isModalOpen } from "../../lib/Modal";
import type { ShowToast } from "../../lib/toast";
import { renderFindRange } from "./find";
import { MacroFindBar } from "./MacroFindBar";
import { readEditorState, scrollIntoView, writeEditorState, type ViewMargins } from "./positions";
import type { EditorSnapshot, UndoHistory } from "./undo";
import { useLineLayers } from "./useLineLayers";
import { useMacroFind } from "./useMacroFind";

export interface MacroEditorHandle {
  undo(): void;
  redo(): void;
  insertSnippet(snippet: string): void;
  toggleFind(): void;
  // stores under `name`, else under the current macro's name
  storePosition(name?: string): void;
  focus(): void;
}

export interface RestoreRequest {
  name: string;
  code: string;
  token: number;
}

interface MacroEditorProps {
  ref?: Ref<MacroEditorHandle>;
  t: Dictionary;
  code: string;
  onCodeChange: (code: string) => void;
  history: UndoHistory;
  onHistoryChange: () => void;
  // the position store's key: the current macro's name
  macroName: string;
  errorLine: number | null;
  isActive: boolean;
  restore: RestoreRequest | null;
  onSave: () => void;
  onRun: () => void;
  onToast: ShowToast;
}

const POSITION_SAVE_MS = 100;

export function MacroEditor(props: MacroEditorProps) {
  const { ref, t, code, history, errorLine, isActive, restore } = props;
  const latest = useRef(props);
  latest.current = props;
  const areaRef = useRef<HTMLTextAreaElement>(null);
  const selection = useRef({ start: 0, end: 0 });
  const saveTimer = useRef<number | null>(null);
  const pendingCaret = useRef<{ start: number; end: number; code: string } | null>(null);
  const restoredToken = useRef<number | null>(null);

  const layers = useLineLayers(code, errorLine, areaRef);
  const { alignLayers } = layers;

  // The text area is not controlled by React: a controlled one also rewrites its default text, which makes the
  // browser lay out the whole text again on every keystroke. Its value follows `code` here.
  useLayoutEffect(() => {
    const area = areaRef.current;
    if (area && area.value !== code) area.value = code;
  }, [code]);

  const storePosition = useCallback((name?: string) => {
    if (saveTimer.current !== null) {
      window.clearTimeout(saveTimer.current);
      saveTimer.current = null;
    }
    const area = areaRef.current;
    if (!area) return;
    writeEditorState(name ?? latest.current.macroName, {
      selectionStart: area.selectionStart,
      selectionEnd: area.selectionEnd,
      scrollTop: area.scrollTop,
      scrollLeft: area.scrollLeft,
    });
  }, []);

  const schedulePositionSave = useCallback(() => {
    if (saveTimer.current !== null) window.clearTimeout(saveTimer.current);
    saveTimer.current = window.setTimeout(() => storePosition(), POSITION_SAVE_MS);
  }, [storePosition]);
  useEffect(() => () => storePosition(), [storePosition]);

  const bringIntoView = useCallback((offset: number, margins?: ViewMargins) => {
    const area = areaRef.current;
    if (!area) return;
    const box = {
      scrollTop: area.scrollTop,
      scrollLeft: area.scrollLeft,
      height: area.clientHeight,
      width: area.clientWidth,
    };
    const next = scrollIntoView(area.value, offset, box, margins);
    area.scrollTop = next.scrollTop;
    area.scrollLeft = next.scrollLeft;
  }, []);

  const snapshot = useCallback((): EditorSnapshot => {
    const area = areaRef.current;
    return {
      code: latest.current.code,
      selectionStart: area ? area.selectionStart : selection.current.start,
      selectionEnd: area ? area.selectionEnd : selection.current.end,
    };
  }, []);

  // Shows `next` and puts the selection there once it is shown.
  const showText = useCallback((next: string, start: number, end: number) => {
    pendingCaret.current = { start, end, code: next };
    latest.current.onCodeChange(next);
    latest.current.onHistoryChange();
  }, []);

  // A change the editor makes itself: one undo step.
  const applyEdit = useCallback(
    (next: string, caret: number) => {
      history.edited(snapshot());
      showText(next, caret, caret);
    },
    [history, showText, snapshot],
  );

  useLayoutEffect(() => {
    const pending = pendingCaret.current;
    const area = areaRef.current;
    if (!pending || !area || pending.code !== code) return;
    pendingCaret.current = null;
    const len = code.length;
    area.focus({ preventScroll: true });
    area.setSelectionRange(Math.min(pending.start, len), Math.min(pending.end, len));
    selection.current = { start: area.selectionStart, end: area.selectionEnd };
    bringIntoView(area.selectionEnd);
    alignLayers();
    schedulePositionSave();
  }, [code, alignLayers, bringIntoView, schedulePositionSave]);

  // The stored position of a macro that has just become current, once its text is shown.
  useEffect(() => {
    if (!restore || restoredToken.current === restore.token || restore.code !== code) return;
    restoredToken.current = restore.token;
    const frame = window.requestAnimationFrame(() => {
      const area = areaRef.current;
      if (!area) return;
      const entry = readEditorState(restore.name);
      const len = area.value.length;
      if (entry) area.setSelectionRange(Math.min(entry.selectionStart, len), Math.min(entry.selectionEnd, len));
      else area.setSelectionRange(0, 0);
      selection.current = { start: area.selectionStart, end: area.selectionEnd };
      if (!isModalOpen() && latest.current.isActive) area.focus({ preventScroll: true });
      if (entry) {
        area.scrollTop = entry.scrollTop;
        area.scrollLeft = entry.scrollLeft;
        bringIntoView(area.selectionEnd);
      } else {
        area.scrollTop = 0;
        area.scrollLeft = 0;
      }
      alignLayers();
    });
    return () => window.cancelAnimationFrame(frame);
  }, [restore, code, alignLayers, bringIntoView]);

  const undo = useCallback(() => {
    const entry = history.undo(snapshot());
    if (entry) showText(entry.code, entry.selectionStart, entry.selectionEnd);
  }, [history, showText, snapshot]);
  const redo = useCallback(() => {
    const entry = history.redo(snapshot());
    if (entry) showText(entry.code, entry.selectionStart, entry.selectionEnd);
  }, [history, showText, snapshot]);

  const insertSnippet = useCallback(
    (snippet: string) => {
      const area = areaRef.current;
      const text = latest.current.code;
      if (!area) {
        const sep = text === "" || text.endsWith("\n") ? "" : "\n";
        applyEdit(text + sep + snippet, text.length + sep.length + snippet.length);
        return;
      }
      const { selectionStart: s, selectionEnd: e } = area;
      applyEdit(text.slice(0, s) + snippet + text.slice(e), s + snippet.length);
    },
    [applyEdit],
  );

  const f = useMacroFind({ areaRef, latest, code, history, isActive, snapshot, bringIntoView, alignLayers });
  const { find, matches, current } = f;
  const { fromOffset, toOffset } = layers;
  const findLayer = useMemo(
    () => (matches.length > 0 ? renderFindRange(code, matches, current, fromOffset, toOffset) : ""),
    [code, matches, current, fromOffset, toOffset],
  );
  useLayoutEffect(() => alignLayers(), [layers.highlighted, findLayer, alignLayers]);

  useImperativeHandle(
    ref,
    () => ({
      undo,
      redo,
      insertSnippet,
      toggleFind: () => (find.open ? f.closeFind() : f.openFind(false)),
      storePosition,
      focus: () => areaRef.current?.focus(),
    }),
    [undo, redo, insertSnippet, find.open, f, storePosition],
  );

  const onKeyDown = (e: ReactKeyboardEvent<HTMLTextAreaElement>) => {
    const ctrl = e.ctrlKey || e.metaKey;
    const key = e.key.toLowerCase();
    if (ctrl && key === "s") {
      e.preventDefault();
      latest.current.onSave();
    } else if (ctrl && e.key === "Enter") {
      e.preventDefault();
      latest.current.onRun();
    } else if (ctrl && !e.shiftKey && key === "z") {
      e.preventDefault();
      undo();
    } else if (ctrl && (key === "y" || (e.shiftKey && key === "z"))) {
      e.preventDefault();
      redo();
    } else if (e.key === "Tab" && !ctrl && !e.altKey && !e.shiftKey) {
      e.preventDefault();
      const area = e.currentTarget;
      const { selectionStart: s, selectionEnd: end } = area;
      applyEdit(code.slice(0, s) + "  " + code.slice(end), s + 2);
    }
  };

  const trackSelection = () => {
    const area = areaRef.current;
    if (!area) return;
    selection.current = { start: area.selectionStart, end: area.selectionEnd };
    schedulePositionSave();
  };

  return (
    <div className="macro-editor">
      {find.open && (
        <MacroFindBar
          t={t}
          find={find}
          setFind={f.setFind}
          matchCount={matches.length}
          counter={f.counter}
          findError={f.findError}
          replaceDisabled={f.replaceDisabled}
          searchRef={f.searchRef}
          replaceRef={f.replaceRef}
          step={f.step}
          closeFind={f.closeFind}
          replaceOne={f.replaceOne}
          replaceAll={f.replaceAll}
        />
      )}
      <div className="macro-editor-body">
        <div className="macro-gutter" aria-hidden>
          <pre
            ref={layers.gutterRef}
            className="macro-gutter-lines"
            dangerouslySetInnerHTML={{ __html: layers.gutter }}
          />
        </div>
        <div className="macro-stage">
          {matches.length > 0 && (
            <div className="macro-layer macro-find-layer" aria-hidden>
              <pre
                ref={layers.findLayerRef}
                className="macro-layer-content"
                dangerouslySetInnerHTML={{ __html: findLayer }}
              />
            </div>
          )}
          <div className="macro-layer macro-syntax-layer" aria-hidden>
            <pre
              ref={layers.syntaxRef}
              className="macro-layer-content"
              dangerouslySetInnerHTML={{ __html: layers.highlighted }}
            />
          </div>
          <textarea
            ref={areaRef}
            className="macro-textarea"
            aria-label={t.macroEditorLabel}
            wrap="off"
            spellCheck={false}
            autoCapitalize="off"
            autoComplete="off"
            autoCorrect="off"
            onChange={(e) => {
              const area = e.currentTarget;
              const before: EditorSnapshot = {
                code,
                selectionStart: selection.current.start,
                selectionEnd: selection.current.end,
              };
              history.typed(before, area.value, area.selectionStart, Date.now());
              selection.current = { start: area.selectionStart, end: area.selectionEnd };
              latest.current.onCodeChange(area.value);
              latest.current.onHistoryChange();
              schedulePositionSave();
            }}
            onKeyDown={onKeyDown}
            onKeyUp={trackSelection}
            onClick={trackSelection}
            onSelect={trackSelection}
            onScroll={() => {
              alignLayers();
              schedulePositionSave();
            }}
          />
        </div>
      </div>
    </div>
  );
}
