// The editor's find and replace: the search in a worker (FindRunner), the current match, stepping,
// replacing as one undo step, and Ctrl+F, Ctrl+H, F3 and Escape on the macros tab.
import { useCallback, useEffect, useMemo, useRef, useState, type RefObject } from "react";
import type { Dictionary } from "../../lib/i18n";
import { isModalOpen } from "../../lib/Modal";
import type { ShowToast } from "../../lib/toast";
import { matchIndexFrom, replaceAllMatches, replacementForMatch, type FindMatch, type FindOptions } from "./find";
import { FindRunner } from "./findRunner";
import { MATCH_MARGINS, type ViewMargins } from "./positions";
import type { EditorSnapshot, UndoHistory } from "./undo";

export interface FindState {
  open: boolean;
  replaceShown: boolean;
  query: string;
  replacement: string;
  options: FindOptions;
}

// What the find needs of the editor; `latest` holds the editor's current props.
export interface FindHost {
  areaRef: RefObject<HTMLTextAreaElement | null>;
  latest: RefObject<{
    code: string;
    t: Dictionary;
    onCodeChange: (code: string) => void;
    onHistoryChange: () => void;
    onToast: ShowToast;
  }>;
  code: string;
  history: UndoHistory;
  isActive: boolean;
  snapshot: () => EditorSnapshot;
  bringIntoView: (offset: number, margins?: ViewMargins) => void;
  alignLayers: () => void;
}

export function useMacroFind(host: FindHost) {
  const { areaRef, latest, code, history, isActive, snapshot, bringIntoView, alignLayers } = host;
  const searchRef = useRef<HTMLInputElement>(null);
  const replaceRef = useRef<HTMLInputElement>(null);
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

  const scrollToMatch = useCallback(
    (m: FindMatch) => {
      bringIntoView(m.start, MATCH_MARGINS);
      alignLayers();
    },
    [bringIntoView, alignLayers],
  );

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
    [runner, latest, scrollToMatch],
  );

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

  const openFind = useCallback(
    (withReplace: boolean) => {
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
    },
    [areaRef],
  );

  const closeFind = useCallback(() => {
    const m = current >= 0 ? matches[current] : undefined;
    setFind((f) => ({ ...f, open: false }));
    const area = areaRef.current;
    if (area) {
      area.focus({ preventScroll: true });
      if (m) area.setSelectionRange(m.start, m.end);
    }
  }, [areaRef, current, matches]);

  const step = useCallback(
    (delta: number) => {
      if (matches.length === 0) return;
      const next = (Math.max(current, 0) + delta + matches.length) % matches.length;
      setCurrent(next);
      scrollToMatch(matches[next]!);
    },
    [current, matches, scrollToMatch],
  );

  // A replacement is one undo step; the current match follows the replaced text.
  const commitReplacement = useCallback(
    (next: string, want: { from: number; scroll: boolean }) => {
      wantCurrent.current = want;
      history.edited(snapshot());
      latest.current.onCodeChange(next);
      latest.current.onHistoryChange();
    },
    [history, snapshot, latest],
  );

  const replaceDisabled = matches.length === 0 || findError !== null;
  const replaceOne = useCallback(() => {
    if (replaceDisabled || current < 0) return;
    const m = matches[current]!;
    const text = latest.current.code;
    const insert = replacementForMatch(text.slice(m.start, m.end), find.query, find.replacement, find.options);
    commitReplacement(text.slice(0, m.start) + insert + text.slice(m.end), {
      from: m.start + insert.length,
      scroll: true,
    });
  }, [replaceDisabled, current, matches, find, latest, commitReplacement]);

  const replaceAll = useCallback(() => {
    if (replaceDisabled) return;
    const text = latest.current.code;
    commitReplacement(replaceAllMatches(text, matches, find.query, find.replacement, find.options), {
      from: 0,
      scroll: false,
    });
    setCurrent(0);
    latest.current.onToast("success", latest.current.t.macroReplacedAllToast(matches.length));
  }, [replaceDisabled, matches, find, latest, commitReplacement]);

  // Ctrl+F, Ctrl+H, F3 and Escape on the macros tab, ahead of every other handler of the page.
  const keyState = useRef({ find, openFind, closeFind, step });
  keyState.current = { find, openFind, closeFind, step };
  useEffect(() => {
    if (!isActive) return;
    const onKey = (e: KeyboardEvent) => {
      if (isModalOpen()) return;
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

  const { t } = latest.current;
  const counter =
    find.query === ""
      ? ""
      : findError
        ? t.macroFindInvalidRegex
        : matches.length === 0
          ? t.macroFindNoResults
          : `${current + 1} / ${matches.length}`;

  return {
    find,
    setFind,
    matches,
    current,
    findError,
    counter,
    replaceDisabled,
    searchRef,
    replaceRef,
    openFind,
    closeFind,
    step,
    replaceOne,
    replaceAll,
  };
}
