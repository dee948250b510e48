// The macro code editor: a text area over the syntax and find layers, a line gutter, its own undo history,
// find and replace, and the per-macro caret and scroll memory.
import {
  useCallback,
  useEffect,
  useImperativeHandle,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type KeyboardEvent as ReactKeyboardEvent,
  type Ref,
} from "react";
import { ArrowDown, ArrowUp, ChevronRight, Replace, X } from "lucide-react";
import type { Dictionary } from "../../lib/i18n";
import type { ShowToast } from "../../lib/toast";
import { highlightRange, lineStarts, retokenizeLua, tokenizeLua, type LuaToken } from "./luaHighlight";
import {
  matchIndexFrom,
  renderFindRange,
  replaceAllMatches,
  replacementForMatch,
  type FindMatch,
  type FindOptions,
} from "./find";
import { FindRunner } from "./findRunner";
import {
  LINE_HEIGHT,
  MATCH_MARGINS,
  TOP_MARGIN,
  readEditorState,
  scrollIntoView,
  writeEditorState,
  type ViewMargins,
} from "./positions";
import type { EditorSnapshot, UndoHistory } from "./undo";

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

export function modalOpen(): boolean {
  return document.querySelector(".modal-backdrop") !== null;
}

function gutterHtml(from: number, to: number, errorLine: number | null): string {
  let html = "";
  for (let n = from + 1; n <= to; n++) {
    html += n === errorLine ? `<span class="macro-gutter-error">${n}</span>\n` : `${n}\n`;
  }
  return html;
}

// The layers hold only a window of lines around the visible ones; it moves when the view leaves it.
const WINDOW_BUFFER_LINES = 120;

interface LineWindow {
  from: number;
  to: number;
}

function visibleLines(area: HTMLTextAreaElement): LineWindow {
  const first = Math.max(0, Math.floor((area.scrollTop - TOP_MARGIN) / LINE_HEIGHT));
  const last = Math.ceil((area.scrollTop + area.clientHeight) / LINE_HEIGHT) + 1;
  return { from: first, to: last };
}

interface FindState {
  open: boolean;
  replaceShown: boolean;
  query: string;
  replacement: string;
  options: FindOptions;
}

export function MacroEditor(props: MacroEditorProps) {
  const { ref, t, code, history, errorLine, isActive, restore } = props;
  const latest = useRef(props);
  latest.current = props;
  const areaRef = useRef<HTMLTextAreaElement>(null);
  const syntaxRef = useRef<HTMLPreElement>(null);
  const findLayerRef = useRef<HTMLPreElement>(null);
  const gutterRef = useRef<HTMLPreElement>(null);
  const searchRef = useRef<HTMLInputElement>(null);
  const replaceRef = useRef<HTMLInputElement>(null);
  const selection = useRef({ start: 0, end: 0 });
  const saveTimer = useRef<number | null>(null);
  const pendingCaret = useRef<{ start: number; end: number; code: string } | null>(null);
  const restoredToken = useRef<number | null>(null);

  const [find, setFind] = useState<FindState>({
    open: false,
    replaceShown: false,
    query: "",
    replacement: "",
    options: { matchCase: false, wholeWord: false, regex: false },
  });
  const [matches, setMatches] = useState<FindMatch[]>([]);
  const [findError, setFindError] = useState<{ message: string; timedOut: boolean } | null>(null);
  const [current, setCurrent] = useState(-1);
  // where the current match is taken from when the next matches arrive
  const wantCurrent = useRef<{ from: number; scroll: boolean } | null>(null);
  const runner = useMemo(() => new FindRunner(), []);
  useEffect(() => () => runner.dispose(), [runner]);

  const [lineWindow, setLineWindow] = useState<LineWindow>({ from: 0, to: 2 * WINDOW_BUFFER_LINES });
  // Tokens are scanned again only around an edit.
  const lastTokens = useRef<{ code: string; tokens: LuaToken[] } | null>(null);
  const tokens = useMemo(() => {
    const prev = lastTokens.current;
    const next = prev ? retokenizeLua(prev.code, prev.tokens, code) : tokenizeLua(code);
    lastTokens.current = { code, tokens: next };
    return next;
  }, [code]);
  const starts = useMemo(() => lineStarts(code), [code]);
  const lineCount = starts.length;
  const shownFrom = Math.min(lineWindow.from, lineCount - 1);
  const shownTo = Math.min(lineWindow.to, lineCount);
  const fromOffset = starts[shownFrom] ?? 0;
  const toOffset = shownTo < lineCount ? starts[shownTo]! : code.length;
  const highlighted = useMemo(() => highlightRange(tokens, fromOffset, toOffset), [tokens, fromOffset, toOffset]);
  const gutter = useMemo(() => gutterHtml(shownFrom, shownTo, errorLine), [shownFrom, shownTo, errorLine]);
  const findLayer = useMemo(
    () => (matches.length > 0 ? renderFindRange(code, matches, current, fromOffset, toOffset) : ""),
    [code, matches, current, fromOffset, toOffset],
  );
  const shownFromRef = useRef(shownFrom);
  shownFromRef.current = shownFrom;
  const windowRef = useRef(lineWindow);
  windowRef.current = lineWindow;

  // Moves the layers' content with the text area's scroll offsets and moves the line window when needed.
  // The text area is not controlled by React: a controlled one also rewrites its default text, which makes the
  // browser lay out the whole text again on every keystroke. Its value follows `code` here.
  useLayoutEffect(() => {
    const area = areaRef.current;
    if (area && area.value !== code) area.value = code;
  }, [code]);

  const alignLayers = useCallback(() => {
    const area = areaRef.current;
    if (!area) return;
    const top = shownFromRef.current * LINE_HEIGHT - area.scrollTop;
    for (const layer of [syntaxRef.current, findLayerRef.current]) {
      if (layer) layer.style.transform = `translate(${-area.scrollLeft}px, ${top}px)`;
    }
    if (gutterRef.current) gutterRef.current.style.transform = `translateY(${top}px)`;
    const visible = visibleLines(area);
    const shown = windowRef.current;
    if (visible.from < shown.from || visible.to > shown.to) {
      setLineWindow({
        from: Math.max(0, visible.from - WINDOW_BUFFER_LINES),
        to: visible.to + WINDOW_BUFFER_LINES,
      });
    }
  }, []);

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
      if (!modalOpen() && latest.current.isActive) area.focus({ preventScroll: true });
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

  useLayoutEffect(() => alignLayers(), [highlighted, findLayer, alignLayers]);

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

  // ---- find and replace ----
  const runFind = useCallback(
    (text: string, state: FindState) => {
      if (!state.open || state.query === "") {
        setMatches((m) => (m.length === 0 ? m : []));
        setFindError(null);
        setCurrent(-1);
        return;
      }
      void runner.run(text, state.query, state.options).then((answer) => {
        if (!answer) return;
        setMatches(answer.matches);
        setFindError(
          answer.timedOut
            ? { message: latest.current.t.macroFindTimeout, timedOut: true }
            : answer.error !== null
              ? { message: answer.error, timedOut: false }
              : null,
        );
        const want = wantCurrent.current;
        wantCurrent.current = null;
        if (want) {
          const index = matchIndexFrom(answer.matches, want.from);
          setCurrent(index);
          if (index >= 0 && want.scroll) scrollToMatch(answer.matches[index]!);
        } else {
          setCurrent((c) => (answer.matches.length === 0 ? -1 : Math.min(Math.max(c, 0), answer.matches.length - 1)));
        }
      });
    },
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [runner],
  );

  const scrollToMatch = (m: FindMatch) => {
    bringIntoView(m.start, MATCH_MARGINS);
    alignLayers();
  };

  // The search runs again when the text, the search text or an option changes.
  const findKey = `${find.open}\u0000${find.query}\u0000${find.options.matchCase}${find.options.wholeWord}${find.options.regex}`;
  const lastFindKey = useRef("");
  useEffect(() => {
    if (lastFindKey.current !== findKey) {
      lastFindKey.current = findKey;
      wantCurrent.current ??= { from: areaRef.current?.selectionStart ?? 0, scroll: true };
    }
    runFind(code, find);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [code, findKey, runFind]);

  const openFind = useCallback((withReplace: boolean) => {
    const area = areaRef.current;
    let taken: string | null = null;
    if (area && document.activeElement === area && area.selectionEnd > area.selectionStart) {
      const sel = area.value.slice(area.selectionStart, area.selectionEnd);
      if (!sel.includes("\n") && sel.length <= 120) taken = sel;
    }
    setFind((f) => {
      const hadQuery = f.query !== "";
      const next = {
        ...f,
        open: true,
        replaceShown: withReplace ? true : f.replaceShown,
        query: taken ?? f.query,
      };
      window.setTimeout(() => {
        if (withReplace && hadQuery && taken === null) replaceRef.current?.focus();
        else {
          searchRef.current?.focus();
          searchRef.current?.select();
        }
      }, 0);
      return next;
    });
    wantCurrent.current = { from: area?.selectionStart ?? 0, scroll: true };
  }, []);

  const closeFind = useCallback(() => {
    const m = current >= 0 ? matches[current] : undefined;
    setFind((f) => ({ ...f, open: false }));
    const area = areaRef.current;
    if (area) {
      area.focus({ preventScroll: true });
      if (m) area.setSelectionRange(m.start, m.end);
    }
  }, [current, matches]);

  const step = useCallback(
    (delta: number) => {
      if (matches.length === 0) return;
      const next = (Math.max(current, 0) + delta + matches.length) % matches.length;
      setCurrent(next);
      scrollToMatch(matches[next]!);
    },
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [current, matches],
  );

  const replaceDisabled = matches.length === 0 || findError !== null;
  const replaceOne = useCallback(() => {
    if (replaceDisabled || current < 0) return;
    const m = matches[current]!;
    const text = latest.current.code;
    const insert = replacementForMatch(text.slice(m.start, m.end), find.query, find.replacement, find.options);
    const next = text.slice(0, m.start) + insert + text.slice(m.end);
    wantCurrent.current = { from: m.start + insert.length, scroll: true };
    history.edited(snapshot());
    latest.current.onCodeChange(next);
    latest.current.onHistoryChange();
  }, [replaceDisabled, current, matches, find, history, snapshot]);

  const replaceAll = useCallback(() => {
    if (replaceDisabled) return;
    const text = latest.current.code;
    const next = replaceAllMatches(text, matches, find.query, find.replacement, find.options);
    wantCurrent.current = { from: 0, scroll: false };
    history.edited(snapshot());
    latest.current.onCodeChange(next);
    latest.current.onHistoryChange();
    setCurrent(0);
    latest.current.onToast("success", latest.current.t.macroReplacedAllToast(matches.length));
  }, [replaceDisabled, matches, find, history, snapshot]);

  // Ctrl+F, Ctrl+H, F3 and Escape on the macros tab, ahead of every other handler of the page.
  const keyState = useRef({ find, openFind, closeFind, step });
  keyState.current = { find, openFind, closeFind, step };
  useEffect(() => {
    if (!isActive) return;
    const onKey = (e: KeyboardEvent) => {
      if (modalOpen()) return;
      const { find: f, openFind: open, closeFind: close, step: go } = keyState.current;
      const ctrl = e.ctrlKey || e.metaKey;
      const key = e.key.toLowerCase();
      let handled = true;
      if (ctrl && !e.altKey && !e.shiftKey && key === "f") open(false);
      else if (ctrl && !e.altKey && !e.shiftKey && key === "h") open(true);
      else if (e.key === "F3") {
        if (f.open) go(e.shiftKey ? -1 : 1);
        else if (f.query !== "") open(false);
        else handled = false;
      } else if (e.key === "Escape" && f.open) close();
      else handled = false;
      if (handled) {
        e.preventDefault();
        e.stopImmediatePropagation();
      }
    };
    window.addEventListener("keydown", onKey, { capture: true });
    return () => window.removeEventListener("keydown", onKey, { capture: true });
  }, [isActive]);

  useImperativeHandle(
    ref,
    () => ({
      undo,
      redo,
      insertSnippet,
      toggleFind: () => (find.open ? closeFind() : openFind(false)),
      storePosition,
      focus: () => areaRef.current?.focus(),
    }),
    [undo, redo, insertSnippet, find.open, closeFind, openFind, storePosition],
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

  const counter =
    find.query === ""
      ? ""
      : findError
        ? t.macroFindInvalidRegex
        : matches.length === 0
          ? t.macroFindNoResults
          : `${current + 1} / ${matches.length}`;

  const setOption = (key: keyof FindOptions) =>
    setFind((f) => ({ ...f, options: { ...f.options, [key]: !f.options[key] } }));

  return (
    <div className="macro-editor">
      {find.open && (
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
                {counter}
              </span>
              <button
                type="button"
                className="icon-btn macro-find-prev"
                title={t.macroFindPrevTitle}
                aria-label={t.macroFindPrevTitle}
                disabled={matches.length === 0}
                onClick={() => step(-1)}
              >
                <ArrowUp size={14} aria-hidden />
              </button>
              <button
                type="button"
                className="icon-btn macro-find-next"
                title={t.macroFindNextTitle}
                aria-label={t.macroFindNextTitle}
                disabled={matches.length === 0}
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
      )}
      <div className="macro-editor-body">
        <div className="macro-gutter" aria-hidden>
          <pre ref={gutterRef} className="macro-gutter-lines" dangerouslySetInnerHTML={{ __html: gutter }} />
        </div>
        <div className="macro-stage">
          {matches.length > 0 && (
            <div className="macro-layer macro-find-layer" aria-hidden>
              <pre ref={findLayerRef} className="macro-layer-content" dangerouslySetInnerHTML={{ __html: findLayer }} />
            </div>
          )}
          <div className="macro-layer macro-syntax-layer" aria-hidden>
            <pre ref={syntaxRef} className="macro-layer-content" dangerouslySetInnerHTML={{ __html: highlighted }} />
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
