// The filter dialog: edits a copy of the active filter in four tabs, shows live how many caches it lets
// through (the description and log rules matched by the back end while typing), manages the saved presets
// and hands the cleaned filter to the shell on "apply".
import { useCallback, useDeferredValue, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { Save, SlidersHorizontal, Trash2 } from "lucide-react";
import { focusOpenedField } from "../../lib/focus";
import { Modal } from "../../lib/Modal";
import type { LatLon } from "../../lib/geo";
import type { Dictionary } from "../../lib/i18n";
import type { Language, SavedFilter } from "../../lib/types";
import { applyCacheFilter, type MatchCache } from "./match";
import {
  cleanCacheFilter,
  defaultCacheFilter,
  effectiveDescriptionGroups,
  effectiveLogGroups,
  formatMonthDay,
  toDescriptionFilterGroups,
  toLogFilterGroups,
  type CacheFilter,
} from "./model";
import { dialogOpening, listFacets, presetToOverwrite, resetDisabled, tabBadges, type FilterTab } from "./dialogModel";
import { usePreviewMatch } from "./usePreviewMatch";
import type { RuleMatchApi } from "./useRuleMatchSets";
import { StandardTab } from "./FilterStandardTab";
import { AdvancedTab, LogsTab, UserDataTab } from "./FilterOtherTabs";
import type { AttributePickerSlot, EditorProps } from "./editorProps";
import "./filterDialog.css";

export type DialogCache = MatchCache & { cacheType: string; container: string };

export interface FilterDialogProps {
  open: boolean;
  allCaches: readonly DialogCache[];
  searchText: string;
  activeFilter: CacheFilter;
  savedFilters: readonly SavedFilter[];
  activePresetId: string;
  home: LatLon | null;
  language: Language;
  t: Dictionary;
  ruleApi: RuleMatchApi;
  renderAttributePicker?: (slot: AttributePickerSlot) => ReactNode;
  onApply: (filter: CacheFilter, presetId?: string) => void;
  onSavePreset: (name: string, filter: CacheFilter, id?: string) => Promise<SavedFilter | null>;
  onDeletePreset: (id: string, name: string) => void | Promise<void>;
  onOpenSettings: () => void;
  onClose: () => void;
}

export function FilterDialog(props: FilterDialogProps) {
  if (!props.open) return null;
  return <FilterDialogBody {...props} />;
}

const TABS: FilterTab[] = ["standard", "userData", "logs", "advanced"];

function FilterDialogBody(p: FilterDialogProps) {
  const { t, language, activeFilter, activePresetId, savedFilters, allCaches } = p;
  const [filter, setFilter] = useState<CacheFilter>(() => dialogOpening(activeFilter, language).filter);
  const [centreText, setCentreText] = useState(() => dialogOpening(activeFilter, language).centreText);
  const [monthDayText, setMonthDayText] = useState(() => dialogOpening(activeFilter, language).monthDayText);
  const [tab, setTab] = useState<FilterTab>("standard");
  const [selectedPreset, setSelectedPreset] = useState(activePresetId);
  const [saveRowOpen, setSaveRowOpen] = useState(false);
  const [saveName, setSaveName] = useState("");
  const [saving, setSaving] = useState(false);
  const saveInput = useRef<HTMLInputElement>(null);
  const filterRef = useRef(filter);
  filterRef.current = filter;

  const load = useCallback(
    (value: unknown) => {
      const opening = dialogOpening(value, language);
      setFilter(opening.filter);
      setCentreText(opening.centreText);
      setMonthDayText(opening.monthDayText);
    },
    [language],
  );

  // A change of the active filter made elsewhere while open (an area drawn on the detached map) opens the
  // dialog again on it and replaces the edits; a change of the active preset or of the language only
  // updates the selection and the month-day text.
  const opened = useRef({ activeFilter, activePresetId, language });
  useEffect(() => {
    const before = opened.current;
    opened.current = { activeFilter, activePresetId, language };
    if (before.activeFilter !== activeFilter) {
      load(activeFilter);
      setSelectedPreset(activePresetId);
      setSaveRowOpen(false);
      setSaveName("");
      setTab("standard");
      return;
    }
    if (before.activePresetId !== activePresetId) setSelectedPreset(activePresetId);
    if (before.language !== language) {
      const monthDay = filterRef.current.foundMonthDay;
      if (monthDay !== "") setMonthDayText(formatMonthDay(monthDay, language));
    }
  }, [activeFilter, activePresetId, language, load]);

  useEffect(() => {
    if (selectedPreset !== "" && !savedFilters.some((f) => f.id === selectedPreset)) setSelectedPreset("");
  }, [savedFilters, selectedPreset]);

  const set = useCallback((patch: Partial<CacheFilter>) => setFilter((f) => ({ ...f, ...patch })), []);

  // The preview: back-end matches 200 ms after the last change, the count over the whole list.
  const descGroups = useMemo(() => toDescriptionFilterGroups(effectiveDescriptionGroups(filter)), [filter]);
  const logGroups = useMemo(() => toLogFilterGroups(effectiveLogGroups(filter)), [filter]);
  const desc = usePreviewMatch(true, allCaches.length, descGroups, p.ruleApi.matchDescriptionRules);
  const logs = usePreviewMatch(true, allCaches.length, logGroups, p.ruleApi.matchLogFilter);
  const previewFilter = useDeferredValue(filter);
  const count = useMemo(
    () => applyCacheFilter(allCaches, p.searchText, previewFilter, desc.set, p.home, logs.set).length,
    [allCaches, p.searchText, previewFilter, desc.set, p.home, logs.set],
  );
  const checking = desc.status === "checking" || logs.status === "checking";

  const facets = listFacets(allCaches);
  const badges = useMemo(() => tabBadges(filter), [filter]);
  const presets = useMemo(
    () => [...savedFilters].sort((a, b) => a.name.localeCompare(b.name, language, { sensitivity: "base" })),
    [savedFilters, language],
  );
  const selected = savedFilters.find((f) => f.id === selectedPreset) ?? null;

  const choosePreset = (id: string) => {
    setSelectedPreset(id);
    const preset = savedFilters.find((f) => f.id === id);
    if (preset) load(preset.filter);
  };

  const openSaveRow = () => {
    setSaveName(selected?.name ?? "");
    setSaveRowOpen(true);
    setTimeout(() => focusOpenedField(saveInput.current, true), 20);
  };

  const savePreset = async () => {
    const name = saveName.trim();
    if (name === "" || saving) return;
    setSaving(true);
    try {
      const saved = await p.onSavePreset(
        name,
        cleanCacheFilter(filter),
        presetToOverwrite(savedFilters, selectedPreset, name),
      );
      if (saved) setSelectedPreset(saved.id);
    } finally {
      setSaveRowOpen(false);
      setSaving(false);
    }
  };

  const deletePreset = () => {
    if (!selected) return;
    setSelectedPreset("");
    void p.onDeletePreset(selected.id, selected.name);
  };

  const reset = () => {
    setFilter(defaultCacheFilter());
    setCentreText("");
    setMonthDayText("");
    setSelectedPreset("");
  };

  const apply = () => {
    p.onApply(cleanCacheFilter(filter), selectedPreset === "" ? undefined : selectedPreset);
    p.onClose();
  };

  const editor: EditorProps = { filter, set, t };
  const tabLabel: Record<FilterTab, string> = {
    standard: t.filterTabStandard,
    userData: t.filterTabUserData,
    logs: t.filterTabLogs,
    advanced: t.filterTabAdvanced,
  };

  return (
    // Escape first closes an open save row; every way of closing waits while a save runs.
    <Modal
      className="filter-dialog"
      titleId="filter-dialog-title"
      title={
        <>
          <SlidersHorizontal size={16} aria-hidden /> {t.filterModalTitle}
        </>
      }
      closable={!saving}
      closeLabel={t.close}
      closeClassName="filter-close"
      onClose={p.onClose}
      onEscape={() => {
        if (!saveRowOpen) return false;
        setSaveRowOpen(false);
        return true;
      }}
    >
      <div className="filter-presets">
        {saveRowOpen ? (
          <div className="filter-save-row">
            <input
              ref={saveInput}
              type="text"
              className="filter-save-name"
              placeholder={t.filterSaveNamePlaceholder}
              value={saveName}
              onChange={(e) => setSaveName(e.target.value)}
              onKeyDown={(e) => {
                if (e.key === "Enter") {
                  e.preventDefault();
                  void savePreset();
                }
              }}
            />
            <button
              type="button"
              className="btn btn-primary btn-sm filter-save-confirm"
              disabled={saveName.trim() === "" || saving}
              onClick={() => void savePreset()}
            >
              {t.save}
            </button>
            <button type="button" className="btn btn-sm filter-save-cancel" onClick={() => setSaveRowOpen(false)}>
              {t.cancel}
            </button>
          </div>
        ) : (
          <div className="filter-presets-row">
            <select
              className="filter-preset-select"
              aria-label={t.filterSavedLabel}
              value={selected ? selected.id : ""}
              onChange={(e) => choosePreset(e.target.value)}
            >
              <option value="">{t.filterSavedPlaceholder}</option>
              {presets.map((f) => (
                <option key={f.id} value={f.id}>
                  {f.name}
                </option>
              ))}
            </select>
            {selected && (
              <button
                type="button"
                className="icon-btn filter-preset-delete"
                title={t.filterDeletePresetTitle}
                aria-label={t.filterDeletePresetTitle}
                onClick={deletePreset}
              >
                <Trash2 size={15} aria-hidden />
              </button>
            )}
            <button type="button" className="btn btn-sm filter-preset-save" onClick={openSaveRow}>
              <Save size={14} aria-hidden /> {t.filterSavePresetBtn}
            </button>
          </div>
        )}
      </div>
      <div className="filter-tabs" role="tablist">
        {TABS.map((id) => (
          <button
            key={id}
            type="button"
            role="tab"
            className={`filter-tab${tab === id ? " active" : ""}`}
            aria-selected={tab === id}
            data-tab={id}
            onClick={() => setTab(id)}
          >
            {tabLabel[id]}
            {badges[id] > 0 && <span className="filter-tab-badge">{badges[id]}</span>}
          </button>
        ))}
      </div>
      <form
        className="filter-form"
        onSubmit={(e) => {
          e.preventDefault();
          apply();
        }}
      >
        <div className="modal-body filter-body" data-tab={tab}>
          {tab === "standard" && (
            <StandardTab
              {...editor}
              facets={facets}
              home={p.home}
              language={language}
              centreText={centreText}
              onCentreText={setCentreText}
              monthDayText={monthDayText}
              onMonthDayText={setMonthDayText}
              renderAttributePicker={p.renderAttributePicker}
              onOpenSettings={() => {
                p.onClose();
                p.onOpenSettings();
              }}
            />
          )}
          {tab === "userData" && <UserDataTab {...editor} />}
          {tab === "logs" && <LogsTab {...editor} />}
          {tab === "advanced" && <AdvancedTab {...editor} />}
        </div>
        <footer className="modal-footer filter-footer">
          <button type="button" className="btn filter-reset" disabled={resetDisabled(filter)} onClick={reset}>
            {t.filterResetShort}
          </button>
          <span className="filter-preview" role="status" data-checking={checking ? "true" : undefined}>
            {checking ? t.filterAdvChecking : t.filterPreviewMatches(count, allCaches.length)}
          </span>
          <button type="button" className="btn filter-cancel" onClick={p.onClose}>
            {t.cancel}
          </button>
          <button type="submit" className="btn btn-primary filter-apply">
            {t.filterApply}
          </button>
        </footer>
      </form>
    </Modal>
  );
}
