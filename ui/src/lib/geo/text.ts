// Hint decoding and the display text of cache HTML.

const A = 65;
const a = 97;

// ROT13 of every ASCII letter outside square brackets; bracketed sections and other characters stay.
export function decodeRot13Hint(text: string): string {
  let out = "";
  let inBrackets = false;
  for (const ch of text) {
    if (ch === "[") inBrackets = true;
    else if (ch === "]") inBrackets = false;
    const code = ch.charCodeAt(0);
    if (!inBrackets && code >= A && code < A + 26) out += String.fromCharCode(((code - A + 13) % 26) + A);
    else if (!inBrackets && code >= a && code < a + 26) out += String.fromCharCode(((code - a + 13) % 26) + a);
    else out += ch;
  }
  return out;
}

// Markup that is never shown as text, and any tag (quoted attribute values may hold ">").
const HIDDEN_BLOCKS =
  /<(script|style|noscript|template|title|textarea)\b(?:[^>"']|"[^"]*"|'[^']*')*(?:>[\s\S]*?(?:<\/\1\s*>|$)|$)/gi;
const COMMENTS = /<!--[\s\S]*?(?:-->|$)/g;
const TAGS = /<\/?[a-zA-Z!?](?:[^>"']|"[^"]*"|'[^']*')*(?:>|$)/g;

// The readable text of a description. The tags are removed before anything is parsed and every other
// "<" is escaped, so the parser that decodes the character references never builds an element: no
// image is requested and no handler attribute is ever seen, in any engine.
export function htmlToDisplayText(text: string): string {
  if (!text.includes("<")) return text;
  const inert = text.replace(COMMENTS, "").replace(HIDDEN_BLOCKS, "").replace(TAGS, "").replace(/</g, "&lt;");
  const doc = new DOMParser().parseFromString(inert, "text/html");
  const body = doc.body?.textContent ?? "";
  return body.replace(/\n{3,}/g, "\n\n").trim();
}

export function escapeHtml(text: string): string {
  return text
    .replace(/&/g, "&amp;")
    .replace(/</g, "&lt;")
    .replace(/>/g, "&gt;")
    .replace(/"/g, "&quot;")
    .replace(/'/g, "&#39;");
}

// Listing addresses from imported data are opened only when they are web addresses.
export function isWebUrl(url: string | null | undefined): boolean {
  if (!url) return false;
  try {
    const u = new URL(url.trim());
    return u.protocol === "http:" || u.protocol === "https:";
  } catch {
    return false;
  }
}
