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

// The readable text of a description: HTML is parsed into an inert document (nothing loads or runs)
// and only its text content is kept; script and style sources are not text.
export function htmlToDisplayText(text: string): string {
  if (!text.includes("<")) return text;
  const doc = new DOMParser().parseFromString(text, "text/html");
  doc.querySelectorAll("script, style, noscript, template").forEach((el) => el.remove());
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
