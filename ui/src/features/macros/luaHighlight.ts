// Lua syntax colouring of the macro editor's layer: one left-to-right pattern cuts the text into comments,
// strings, numbers and identifiers; keywords and the script globals get their own classes.
import lists from "./luaBuiltins.json";

export const LUA_KEYWORDS: ReadonlySet<string> = new Set(lists.keywords);
export const LUA_BUILTINS: ReadonlySet<string> = new Set(lists.builtins);

export type TokenClass = "tok-comment" | "tok-string" | "tok-number" | "tok-keyword" | "tok-builtin";

export interface LuaToken {
  cls: TokenClass | null;
  text: string;
}

// Alternatives in order: block comment (group 1 = its "=" level), line comment, long string (group 2),
// double- and single-quoted strings (a string without its closing quote ends at the line end), numbers
// (hexadecimal with fraction and binary exponent, decimal with fraction and exponent), identifiers.
const TOKEN_PATTERN =
  /--\[(=*)\[[\s\S]*?(?:\]\1\]|$)|--[^\n]*|\[(=*)\[[\s\S]*?(?:\]\2\]|$)|"(?:\\[\s\S]|[^"\\\n])*"?|'(?:\\[\s\S]|[^'\\\n])*'?|(?:(?<!\w)(?:0[xX](?:[0-9a-fA-F]+(?:\.[0-9a-fA-F]*)?|\.[0-9a-fA-F]+)(?:[pP][+-]?\d+)?|\d+(?:\.\d*)?(?:[eE][+-]?\d+)?)|(?<![\w.])\.\d+(?:[eE][+-]?\d+)?)(?!\w)|[A-Za-z_][A-Za-z0-9_]*/g;

function classOf(text: string): TokenClass | null {
  const c = text.charCodeAt(0);
  if (text.startsWith("--")) return "tok-comment";
  if (c === 34 || c === 39 || (c === 91 && (text[1] === "[" || text[1] === "="))) return "tok-string";
  if ((c >= 48 && c <= 57) || c === 46) return "tok-number";
  if (LUA_KEYWORDS.has(text)) return "tok-keyword";
  if (LUA_BUILTINS.has(text)) return "tok-builtin";
  return null;
}

// The text as tokens; plain stretches between them have no class. Joined, they give the text back.
export function tokenizeLua(code: string): LuaToken[] {
  return scan(code, 0, [], null);
}

// Scans `code` from `start` (a token boundary) onto `out`. With `resync`, stops at the first classed token
// that starts after `resync.after` where the old tokens have the same token (shifted by `resync.delta`) and
// appends the old tokens from there.
function scan(
  code: string,
  start: number,
  out: LuaToken[],
  resync: { after: number; delta: number; tokens: LuaToken[]; starts: number[] } | null,
): LuaToken[] {
  let last = start;
  TOKEN_PATTERN.lastIndex = start;
  for (let m = TOKEN_PATTERN.exec(code); m !== null; m = TOKEN_PATTERN.exec(code)) {
    const text = m[0];
    if (text === "") {
      TOKEN_PATTERN.lastIndex += 1;
      continue;
    }
    const cls = classOf(text);
    if (cls === null) continue;
    if (resync && m.index > resync.after) {
      const old = findStart(resync.starts, m.index - resync.delta);
      if (old >= 0 && resync.tokens[old]!.cls === cls && resync.tokens[old]!.text === text) {
        if (m.index > last) out.push({ cls: null, text: code.slice(last, m.index) });
        for (let i = old; i < resync.tokens.length; i++) out.push(resync.tokens[i]!);
        return out;
      }
    }
    if (m.index > last) out.push({ cls: null, text: code.slice(last, m.index) });
    out.push({ cls, text });
    last = m.index + text.length;
  }
  if (last < code.length) out.push({ cls: null, text: code.slice(last) });
  return out;
}

// The index of the token that starts exactly at `offset`, else -1.
function findStart(starts: number[], offset: number): number {
  let lo = 0;
  let hi = starts.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (starts[mid]! < offset) lo = mid + 1;
    else hi = mid;
  }
  return lo < starts.length && starts[lo] === offset ? lo : -1;
}

// The tokens of `code` from those of the text before an edit: only the stretch around the change is scanned
// again. Gives the same tokens as tokenizeLua(code).
export function retokenizeLua(prevCode: string, prevTokens: LuaToken[], code: string): LuaToken[] {
  if (prevCode === code) return prevTokens;
  const limit = Math.min(prevCode.length, code.length);
  let prefix = 0;
  while (prefix < limit && prevCode.charCodeAt(prefix) === code.charCodeAt(prefix)) prefix++;
  let suffix = 0;
  while (
    suffix < limit - prefix &&
    prevCode.charCodeAt(prevCode.length - 1 - suffix) === code.charCodeAt(code.length - 1 - suffix)
  )
    suffix++;
  const starts = tokenStarts(prevTokens);
  // Back to the start of the token before the one that holds the first change (a word may grow into it).
  let k = 0;
  let lo = 0;
  let hi = starts.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (starts[mid]! <= prefix) lo = mid + 1;
    else hi = mid;
  }
  k = Math.max(0, lo - 2);
  const out = prevTokens.slice(0, k);
  return scan(code, k < starts.length ? starts[k]! : 0, out, {
    after: code.length - suffix,
    delta: code.length - prevCode.length,
    tokens: prevTokens,
    starts,
  });
}

export function escapeMarkup(text: string): string {
  return text.replace(/[&<>]/g, (c) => (c === "&" ? "&amp;" : c === "<" ? "&lt;" : "&gt;"));
}

// A final line break keeps the layer as high as the text area (whose last empty line has a height).
export function layerTail(code: string): string {
  return code === "" || code.endsWith("\n") ? "\n" : "";
}

// The syntax layer's markup.
export function highlightMacroCode(code: string): string {
  let html = "";
  for (const token of tokenizeLua(code)) {
    const text = escapeMarkup(token.text);
    html += token.cls ? `<span class="${token.cls}">${text}</span>` : text;
  }
  return html + layerTail(code);
}

// The markup of the text between the offsets `from` and `to` (a window of lines): tokens are cut at both
// ends. `tokens` are those of the whole text, so that comments and long strings opened above count.
export function highlightRange(tokens: LuaToken[], from: number, to: number): string {
  let html = "";
  let offset = 0;
  let i = 0;
  // the first token that ends after `from`
  let lo = 0;
  let hi = tokens.length;
  const starts = tokenStarts(tokens);
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (starts[mid]! + tokens[mid]!.text.length <= from) lo = mid + 1;
    else hi = mid;
  }
  for (i = lo; i < tokens.length; i++) {
    offset = starts[i]!;
    if (offset >= to) break;
    const token = tokens[i]!;
    const piece = escapeMarkup(token.text.slice(Math.max(0, from - offset), Math.min(token.text.length, to - offset)));
    html += token.cls ? `<span class="${token.cls}">${piece}</span>` : piece;
  }
  return html;
}

const startsCache = new WeakMap<LuaToken[], number[]>();
function tokenStarts(tokens: LuaToken[]): number[] {
  let starts = startsCache.get(tokens);
  if (!starts) {
    starts = new Array<number>(tokens.length);
    let offset = 0;
    for (let i = 0; i < tokens.length; i++) {
      starts[i] = offset;
      offset += tokens[i]!.text.length;
    }
    startsCache.set(tokens, starts);
  }
  return starts;
}

// The offset at which each line starts.
export function lineStarts(code: string): number[] {
  const starts = [0];
  for (let i = code.indexOf("\n"); i >= 0; i = code.indexOf("\n", i + 1)) starts.push(i + 1);
  return starts;
}
