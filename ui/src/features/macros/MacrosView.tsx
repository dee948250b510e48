// The macros tab: the stored macros, the workspace with name field, toolbar, editor and console, and the
// command reference. Runs and dry runs go to the back end; after a real run the shell reloads the list
// when data changed and applies the filter the macro asked for. The workspace's state is
// useMacroWorkspace; this file draws it.
import {
  BookOpen,
  Download,
  FileCode,
  FlaskConical,
  Loader2,
  Play,
  Plus,
  Redo2,
  Save,
  Search,
  Trash2,
  Undo2,
} from "lucide-react";
import type { Dictionary } from "../../lib/i18n";
import { MacroConsole } from "./MacroConsole";
import { MacroEditor } from "./MacroEditor";
import { MacroReferencePanel } from "./MacroReferencePanel";
import { MacroRiskCard } from "./MacroRiskCard";
import { listItemLabel } from "./names";
import { useMacroWorkspace, type MacroWorkspace, type MacrosViewProps } from "./useMacroWorkspace";
import "./macros.css";

export type { MacrosViewProps } from "./useMacroWorkspace";

export function MacrosView(props: MacrosViewProps) {
  const { lang, t, isActive, onToast } = props;
  const ws = useMacroWorkspace(props);
  const { doc, runs, reference } = ws;
  const { result, risk } = runs;
  const errorLine = result && !result.success && typeof result.errorLine === "number" ? result.errorLine : null;

  return (
    <div className="macros-view" data-view="macros">
      <MacroSidebar t={t} ws={ws} />
      <section className="macro-workspace">
        <MacroToolbar {...props} ws={ws} />
        <MacroEditor
          ref={ws.editor}
          t={t}
          code={doc.code}
          onCodeChange={doc.setCode}
          history={doc.history}
          onHistoryChange={doc.onHistoryChange}
          macroName={doc.currentName}
          errorLine={errorLine}
          isActive={isActive}
          restore={doc.restore}
          onSave={() => void ws.commands.save()}
          onRun={runs.requestRun}
          onToast={onToast}
        />
        <MacroConsole t={t} result={result} onClear={runs.clearResult} />
      </section>
      {reference.shown && (
        <MacroReferencePanel t={t} lang={lang} onInsert={ws.insertSnippet} onClose={reference.close} />
      )}
      {risk && (
        <MacroRiskCard
          t={t}
          dryRun={risk.dryRun}
          calls={risk.calls}
          active={isActive}
          onConfirm={runs.confirmRisk}
          onCancel={runs.cancelRisk}
        />
      )}
    </div>
  );
}

// The stored macros: the new button, the list with open and delete, the examples.
function MacroSidebar({ t, ws }: { t: Dictionary; ws: MacroWorkspace }) {
  const { macros, loading } = ws.list;
  const { currentName, dirty } = ws.doc;
  const { newMacro, selectMacro, deleteMacro, loadExample } = ws.commands;
  return (
    <aside className="macro-sidebar">
      <header className="macro-sidebar-head">
        <h2>{t.macroListHeading}</h2>
        <button type="button" className="btn btn-sm macro-new" onClick={() => void newMacro()}>
          <Plus size={14} aria-hidden /> {t.macroNewBtn}
        </button>
      </header>
      <div className="macro-list" role="list">
        {loading ? (
          <p className="muted macro-list-note">{t.macroLoading}</p>
        ) : macros.length === 0 ? (
          <p className="muted macro-list-note">{t.macroEmptyList}</p>
        ) : (
          macros.map((m) => {
            const isCurrent = m.name === currentName;
            return (
              <div
                key={m.name}
                role="listitem"
                className={`macro-list-item${isCurrent ? " is-current" : ""}`}
                data-macro={m.name}
              >
                <button type="button" className="macro-list-open" title={m.name} onClick={() => void selectMacro(m)}>
                  <FileCode size={14} aria-hidden />
                  <span className="macro-list-name">{listItemLabel(m.name, isCurrent, dirty)}</span>
                </button>
                <button
                  type="button"
                  className="icon-btn macro-list-delete"
                  title={t.macroDeleteBtn}
                  aria-label={t.macroDeleteBtn}
                  onClick={() => void deleteMacro(m)}
                >
                  <Trash2 size={13} aria-hidden />
                </button>
              </div>
            );
          })
        )}
      </div>
      <div className="macro-sidebar-foot">
        <button type="button" className="btn btn-sm macro-load-example" onClick={() => void loadExample(false)}>
          {t.macroLoadExampleBtn}
        </button>
        <button type="button" className="btn btn-sm macro-load-gui-example" onClick={() => void loadExample(true)}>
          {t.macroLoadGuiExampleBtn}
        </button>
      </div>
    </aside>
  );
}

// The workspace's toolbar: name, save, export, undo and redo, the scope badge, the runs, find and the
// reference toggle.
function MacroToolbar(p: MacrosViewProps & { ws: MacroWorkspace }) {
  const { dbStatus, filteredGcCodes, selectedGcCodes, totalCacheCount, t, ws } = p;
  const statusKnown = p.statusKnown !== false;
  const { nameField, setNameField, code, saving, history } = ws.doc;
  const { running, startRun } = ws.runs;
  const { save, exportMacro } = ws.commands;
  const editor = ws.editor;
  const referenceShown = ws.reference.shown;
  const runDisabled = running !== null || !dbStatus.activePath || code.trim() === "";
  const scopeCounts = t.macroScopeCounts(filteredGcCodes.length, totalCacheCount, selectedGcCodes.length);
  return (
    <div className="macro-toolbar">
      <input
        className="macro-name-input"
        placeholder={t.macroNamePlaceholder}
        value={nameField}
        spellCheck={false}
        onChange={(e) => setNameField(e.target.value)}
      />
      <button
        type="button"
        className="btn btn-sm macro-save"
        title={t.macroSaveTitle}
        disabled={saving || nameField.trim() === ""}
        onClick={() => void save()}
      >
        <Save size={14} aria-hidden /> {t.save}
      </button>
      <button
        type="button"
        className="btn btn-sm macro-export"
        title={t.macroExportBtnTitle}
        disabled={code.trim() === ""}
        onClick={() => void exportMacro()}
      >
        <Download size={14} aria-hidden /> {t.macroExportBtn}
      </button>
      <button
        type="button"
        className="icon-btn macro-undo"
        title={t.macroUndoTitle}
        aria-label={t.macroUndoTitle}
        disabled={!history.canUndo}
        onClick={() => editor.current?.undo()}
      >
        <Undo2 size={15} aria-hidden />
      </button>
      <button
        type="button"
        className="icon-btn macro-redo"
        title={t.macroRedoTitle}
        aria-label={t.macroRedoTitle}
        disabled={!history.canRedo}
        onClick={() => editor.current?.redo()}
      >
        <Redo2 size={15} aria-hidden />
      </button>
      <span
        className={`macro-scope-badge${dbStatus.activePath || !statusKnown ? "" : " is-warning"}`}
        title={t.macroScopeTooltip}
        data-loading={statusKnown ? undefined : "status"}
      >
        {!statusKnown
          ? `${t.transferStageLoading}…`
          : dbStatus.activePath
            ? `${dbStatus.activeName ?? ""} · ${scopeCounts}`
            : t.noDbSelected}
      </span>
      <span className="macro-toolbar-spacer" />
      <button
        type="button"
        className="btn btn-sm macro-dry-run"
        title={t.macroDryRunTooltip}
        disabled={runDisabled}
        onClick={() => void startRun(true)}
      >
        {running === "dry" ? (
          <Loader2 size={14} className="spin" aria-hidden />
        ) : (
          <FlaskConical size={14} aria-hidden />
        )}{" "}
        {t.macroDryRunBtn}
      </button>
      <button
        type="button"
        className="btn btn-sm btn-primary macro-run"
        title={t.macroRunTooltip}
        disabled={runDisabled}
        onClick={() => void startRun(false)}
      >
        {running === "run" ? <Loader2 size={14} className="spin" aria-hidden /> : <Play size={14} aria-hidden />}{" "}
        {t.macroRunBtn}
      </button>
      <button
        type="button"
        className="btn btn-sm macro-find-btn"
        title={t.macroFindBtnTitle}
        onClick={() => editor.current?.toggleFind()}
      >
        <Search size={14} aria-hidden /> {t.macroFindBtn}
      </button>
      <button
        type="button"
        className={`btn btn-sm macro-help-btn${referenceShown ? " is-on" : ""}`}
        title={t.macroHelpToggle}
        aria-pressed={referenceShown}
        onClick={ws.reference.toggle}
      >
        <BookOpen size={14} aria-hidden /> {t.macroHelpBtn}
      </button>
    </div>
  );
}
