// Naming rules of the macros view: the new-macro template and name, the export file name, the dirty check.
import type { Language } from "../../lib/types";
import templates from "./template.json";

export const MACRO_EXTENSION = "lua";
export const EXAMPLE_MACRO_NAME = "Beispiel_Makro";
export const GUI_EXAMPLE_MACRO_NAME = "Beispiel_GUI_Makro";
export const EMPTY_LIST_MACRO_NAME = "Neues_Makro";
export const LAST_MACRO_KEY = "trvn:lastMacroName";

export function macroTemplate(lang: Language): string {
  return lang === "en" ? templates.en : templates.de;
}

// "Makro_{n}" / "Macro_{n}" with the smallest n from 1 that no listed macro has, ignoring case.
export function nextMacroName(names: string[], lang: Language): string {
  const prefix = lang === "en" ? "Macro_" : "Makro_";
  const taken = new Set(names.map((n) => n.toLowerCase()));
  let n = 1;
  while (taken.has(`${prefix}${n}`.toLowerCase())) n++;
  return `${prefix}${n}`;
}

// The proposed export file name, without extension.
export function exportBaseName(nameField: string, currentName: string): string {
  const name = nameField.trim() || currentName || "Makro";
  return name.replace(/[<>:"/\\|?*]+/g, "_").replace(/\.lua$/i, "");
}

export function isMacroDirty(code: string, savedCode: string, nameField: string, currentName: string): boolean {
  return code !== savedCode || nameField.trim() !== currentName;
}

// The text that a ticked name in the list shows.
export function listItemLabel(name: string, current: boolean, dirty: boolean): string {
  return current && dirty ? `${name} •` : name;
}
