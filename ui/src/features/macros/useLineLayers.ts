// The editor's layers under the text area: syntax colours, find marks and the line gutter hold only a
// window of lines around the visible ones, moved with the text area's scroll offsets.
import { useCallback, useMemo, useRef, useState, type RefObject } from "react";
import { highlightRange, lineStarts, retokenizeLua, tokenizeLua, type LuaToken } from "./luaHighlight";
import { LINE_HEIGHT, TOP_MARGIN } from "./positions";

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

function gutterHtml(from: number, to: number, errorLine: number | null): string {
  let html = "";
  for (let n = from + 1; n <= to; n++) {
    html += n === errorLine ? `<span class="macro-gutter-error">${n}</span>\n` : `${n}\n`;
  }
  return html;
}

export function useLineLayers(code: string, errorLine: number | null, areaRef: RefObject<HTMLTextAreaElement | null>) {
  const syntaxRef = useRef<HTMLPreElement>(null);
  const findLayerRef = useRef<HTMLPreElement>(null);
  const gutterRef = useRef<HTMLPreElement>(null);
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
  const shownFromRef = useRef(shownFrom);
  shownFromRef.current = shownFrom;
  const windowRef = useRef(lineWindow);
  windowRef.current = lineWindow;

  // Moves the layers' content with the text area's scroll offsets and moves the line window when needed.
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
  }, [areaRef]);

  return { syntaxRef, findLayerRef, gutterRef, fromOffset, toOffset, highlighted, gutter, alignLayers };
}
