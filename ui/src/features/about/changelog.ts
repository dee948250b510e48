// The changelog text format: "## [version] - date" releases, "### title" sections, "- item" lines.
export type ChangelogKind = "added" | "changed" | "fixed" | "other";

export interface ChangelogSection {
  title: string;
  kind: ChangelogKind;
  items: string[];
}

export interface ChangelogRelease {
  version: string;
  date: string | null;
  sections: ChangelogSection[];
}

const RELEASE_RE = /^##\s+\[?([^\s\]]+)\]?(?:\s*[–—-]\s*(.+))?$/;
const SECTION_RE = /^###\s+(.+)$/;
const ITEM_RE = /^[-*]\s+(.+)$/;

export function sectionKind(title: string): ChangelogKind {
  const t = title.toLowerCase();
  if (t.startsWith("neu") || t.startsWith("added") || t.startsWith("hinzugefügt")) return "added";
  if (t.startsWith("verbessert") || t.startsWith("geändert") || t.startsWith("changed") || t.startsWith("improved"))
    return "changed";
  if (t.startsWith("behoben") || t.startsWith("fixed") || t.startsWith("bugfix")) return "fixed";
  return "other";
}

export function parseChangelog(text: string): ChangelogRelease[] {
  const releases: ChangelogRelease[] = [];
  let release: ChangelogRelease | null = null;
  let section: ChangelogSection | null = null;
  for (const raw of text.split(/\r?\n/)) {
    const line = raw.trim();
    if (line === "") continue;
    const r = line.match(RELEASE_RE);
    if (r && !line.startsWith("###")) {
      release = { version: r[1]!, date: r[2] !== undefined && r[2].trim() !== "" ? r[2].trim() : null, sections: [] };
      releases.push(release);
      section = null;
      continue;
    }
    const s = line.match(SECTION_RE);
    if (s) {
      if (!release) continue;
      section = { title: s[1]!.trim(), kind: sectionKind(s[1]!.trim()), items: [] };
      release.sections.push(section);
      continue;
    }
    const item = line.match(ITEM_RE);
    if (item && release) {
      if (!section) {
        section = { title: "", kind: "other", items: [] };
        release.sections.push(section);
      }
      section.items.push(item[1]!.trim());
    }
  }
  return releases;
}

export type InlinePart = { kind: "text" | "code" | "bold" | "italic"; text: string };

// `code`, **bold** and *italic*, not nested; everything else plain text.
export function inlineMarkup(text: string): InlinePart[] {
  const parts: InlinePart[] = [];
  const re = /`([^`]+)`|\*\*([^*]+)\*\*|\*([^*]+)\*/g;
  let last = 0;
  for (let m = re.exec(text); m; m = re.exec(text)) {
    if (m.index > last) parts.push({ kind: "text", text: text.slice(last, m.index) });
    if (m[1] !== undefined) parts.push({ kind: "code", text: m[1] });
    else if (m[2] !== undefined) parts.push({ kind: "bold", text: m[2] });
    else parts.push({ kind: "italic", text: m[3]! });
    last = m.index + m[0].length;
  }
  if (last < text.length) parts.push({ kind: "text", text: text.slice(last) });
  return parts;
}
