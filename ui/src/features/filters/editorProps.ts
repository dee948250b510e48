// What the filter dialog hands to each of its tabs.
import type { ReactNode } from "react";
import type { Dictionary } from "../../lib/i18n";
import type { Language } from "../../lib/types";
import type { AttributeCriterion, CacheFilter } from "./model";

export interface EditorProps {
  filter: CacheFilter;
  set: (patch: Partial<CacheFilter>) => void;
  t: Dictionary;
}

// What the attribute section hands to the attribute picker.
export interface AttributePickerSlot {
  selected: AttributeCriterion[];
  onChange: (selected: AttributeCriterion[]) => void;
  countsById: ReadonlyMap<number, number>;
  lang: Language;
  t: Dictionary;
  maxListHeight: number;
}

export type RenderAttributePicker = (slot: AttributePickerSlot) => ReactNode;
