// The command reference beside the editor: the sections of the macro API per language, and its search.
import data from "./reference.json";
import type { Language } from "../../lib/types";

export interface MacroDocItem {
  signature: string;
  description: string;
  snippet?: string;
}

export interface MacroDocSection {
  id: string;
  title: string;
  intro?: string;
  items: MacroDocItem[];
}

type Localized = string | { de: string; en: string };

interface RawSection {
  id: string;
  title: Localized;
  intro?: Localized;
  items: { signature: Localized; description: Localized; snippet?: Localized }[];
}

function pick(value: Localized, lang: "de" | "en"): string {
  return typeof value === "string" ? value : value[lang];
}

const cache = new Map<string, MacroDocSection[]>();

// The English table for "en", the German one otherwise.
export function macroReference(lang: Language): MacroDocSection[] {
  const l = lang === "en" ? "en" : "de";
  const known = cache.get(l);
  if (known) return known;
  const sections = (data.sections as RawSection[]).map((s) => ({
    id: s.id,
    title: pick(s.title, l),
    ...(s.intro ? { intro: pick(s.intro, l) } : {}),
    items: s.items.map((i) => ({
      signature: pick(i.signature, l),
      description: pick(i.description, l),
      ...(i.snippet ? { snippet: pick(i.snippet, l) } : {}),
    })),
  }));
  cache.set(l, sections);
  return sections;
}

// Sections whose title holds the query keep every item; others keep the items whose signature or
// description holds it; empty sections are dropped.
export function filterReference(sections: MacroDocSection[], query: string): MacroDocSection[] {
  const q = query.trim().toLowerCase();
  if (q === "") return sections;
  const out: MacroDocSection[] = [];
  for (const s of sections) {
    if (s.title.toLowerCase().includes(q)) {
      out.push(s);
      continue;
    }
    const items = s.items.filter(
      (i) => i.signature.toLowerCase().includes(q) || i.description.toLowerCase().includes(q),
    );
    if (items.length > 0) out.push({ ...s, items });
  }
  return out;
}
