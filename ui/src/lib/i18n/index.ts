// The dictionary of interface texts: one table per language, typed by key.
import { de, type Dictionary } from "./de";
import { en } from "./en";
import type { Language } from "../types";

export type { Dictionary };
export type DictKey = keyof Dictionary;

export const dictionaries: Record<Language, Dictionary> = { de, en };

export function dictionaryFor(language: Language): Dictionary {
  return language === "en" ? en : de;
}
