// The searchable attribute chooser: chips of the selection, a hover bar, and the catalogue grouped by category.
// A click cycles an attribute: off → yes → no (where a negated form exists) → off.
import { useMemo, useState } from "react";
import { Search, X } from "lucide-react";
import type { Dictionary } from "../i18n";
import type { Language } from "../types";
import { ATTRIBUTE_CATALOGUE, AttributeIconTile, attributeInfo, type AttributeCategory } from "./catalogue";

export interface AttributeSelection {
  attributeId: number;
  inc: boolean;
}

export type AttributeCounts = ReadonlyMap<number, number> | Readonly<Record<number, number>>;

export interface AttributePickerProps {
  selected: readonly AttributeSelection[];
  onChange: (next: AttributeSelection[]) => void;
  countsById?: AttributeCounts;
  lang: Language;
  t: Dictionary;
  maxListHeight?: number;
}

export const ATTRIBUTE_CATEGORIES: readonly AttributeCategory[] = [
  "conditions",
  "equipment",
  "permissions",
  "facilities",
  "hazards",
];

const CATEGORY_KEY = {
  conditions: "attrCatConditions",
  equipment: "attrCatEquipment",
  permissions: "attrCatPermissions",
  facilities: "attrCatFacilities",
  hazards: "attrCatHazards",
} as const;

export function attributeCount(counts: AttributeCounts | undefined, id: number): number {
  if (!counts) return 0;
  const n = counts instanceof Map ? counts.get(id) : (counts as Readonly<Record<number, number>>)[id];
  return typeof n === "number" && Number.isFinite(n) ? n : 0;
}

// The next selection after a click on `id`.
export function cycleAttribute(selected: readonly AttributeSelection[], id: number): AttributeSelection[] {
  const at = selected.findIndex((s) => s.attributeId === id);
  if (at < 0) return [...selected, { attributeId: id, inc: true }];
  const current = selected[at]!;
  if (current.inc && (attributeInfo(id)?.hasNo ?? false)) {
    return selected.map((s, i) => (i === at ? { attributeId: id, inc: false } : s));
  }
  return selected.filter((_, i) => i !== at);
}

// The catalogue entries matching the query, grouped by category in display order; empty groups left out.
export function searchAttributes(query: string) {
  const q = query.trim().toLowerCase();
  const matches =
    q === ""
      ? ATTRIBUTE_CATALOGUE
      : ATTRIBUTE_CATALOGUE.filter(
          (a) =>
            a.de.toLowerCase().includes(q) ||
            a.en.toLowerCase().includes(q) ||
            a.gpxName.toLowerCase().includes(q) ||
            String(a.id) === q,
        );
  return ATTRIBUTE_CATEGORIES.map((category) => ({
    category,
    items: matches.filter((a) => a.category === category),
  })).filter((g) => g.items.length > 0);
}

function nameOf(id: number, lang: Language): string {
  const info = attributeInfo(id);
  if (!info) return `#${id}`;
  return lang === "en" ? info.en : info.de;
}

export function AttributePicker({
  selected,
  onChange,
  countsById,
  lang,
  t,
  maxListHeight = 260,
}: AttributePickerProps) {
  const [query, setQuery] = useState("");
  const [hovered, setHovered] = useState<number | null>(null);
  const groups = useMemo(() => searchAttributes(query), [query]);
  const stateOf = useMemo(() => new Map(selected.map((s) => [s.attributeId, s.inc])), [selected]);
  const yes = lang === "de" ? "Ja" : "Yes";
  const no = lang === "de" ? "Nein" : "No";
  const leave = (id: number) => setHovered((h) => (h === id ? null : h));

  const hoverBar = () => {
    if (hovered === null) return <span className="attr-picker-hint">{t.filterAttrHint}</span>;
    const inc = stateOf.get(hovered);
    const count = attributeCount(countsById, hovered);
    return (
      <>
        <AttributeIconTile id={hovered} inc={inc} size={22} title={nameOf(hovered, lang)} />
        <span className="attr-picker-hover-name">{nameOf(hovered, lang)}</span>
        {inc !== undefined && (
          <span className={`attr-picker-hover-state ${inc ? "attr-yes" : "attr-no"}`}>{inc ? yes : no}</span>
        )}
        {count > 0 && (
          <span className="attr-picker-hover-count">({count.toLocaleString(lang === "de" ? "de-DE" : "en-US")})</span>
        )}
      </>
    );
  };

  return (
    <div className="attr-picker">
      <div className="attr-picker-search">
        <Search size={14} aria-hidden />
        <input
          type="search"
          value={query}
          placeholder={t.filterAttrSearchPlaceholder}
          aria-label={t.filterAttrSearchPlaceholder}
          onChange={(e) => setQuery(e.target.value)}
          onKeyDown={(e) => {
            // Enter in the search field must not submit the surrounding form.
            if (e.key === "Enter") e.preventDefault();
          }}
        />
      </div>
      {selected.length > 0 && (
        <div className="attr-picker-chips" data-testid="attr-picker-chips">
          {selected.map((s) => {
            const name = nameOf(s.attributeId, lang);
            return (
              <span
                key={s.attributeId}
                className={`attr-chip ${s.inc ? "attr-chip-yes" : "attr-chip-no"}`}
                data-attribute-id={s.attributeId}
              >
                <AttributeIconTile id={s.attributeId} inc={s.inc} size={20} title={name} />
                <span className="attr-chip-name">{name}</span>
                <button
                  type="button"
                  className="attr-chip-remove"
                  title={t.remove}
                  aria-label={`${t.remove}: ${name}`}
                  onClick={() => onChange(selected.filter((x) => x.attributeId !== s.attributeId))}
                >
                  <X size={12} aria-hidden />
                </button>
              </span>
            );
          })}
        </div>
      )}
      <div className="attr-picker-hover" aria-live="polite">
        {hoverBar()}
      </div>
      <div className="attr-picker-list" style={{ maxHeight: maxListHeight }}>
        {groups.map((g) => (
          <section key={g.category} className="attr-picker-group" data-category={g.category}>
            <h4>{t[CATEGORY_KEY[g.category]]}</h4>
            <div className="attr-picker-grid">
              {g.items.map((a) => {
                const inc = stateOf.get(a.id);
                const name = lang === "en" ? a.en : a.de;
                const label = inc === undefined ? name : `${name} (${inc ? yes : no})`;
                const count = attributeCount(countsById, a.id);
                return (
                  <button
                    key={a.id}
                    type="button"
                    className={`attr-picker-btn${inc === undefined ? "" : inc ? " is-yes" : " is-no"}`}
                    title={label}
                    aria-label={label}
                    aria-pressed={inc !== undefined}
                    data-attribute-id={a.id}
                    onClick={() => onChange(cycleAttribute(selected, a.id))}
                    onMouseEnter={() => setHovered(a.id)}
                    onMouseLeave={() => leave(a.id)}
                    onFocus={() => setHovered(a.id)}
                    onBlur={() => leave(a.id)}
                  >
                    <AttributeIconTile id={a.id} inc={inc} size={34} title={label} />
                    {count > 0 && <span className="attr-picker-count">{count}</span>}
                  </button>
                );
              })}
            </div>
          </section>
        ))}
      </div>
    </div>
  );
}
