// The macros tab's workspace: the stored list, the open macro (name field, code, saved code, undo history),
// saving, renaming, deleting, exporting, the examples, and the runs with the check for privileged browser
// calls. The handlers read the latest props and state when they run.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import { askBox, errorText, invoke, saveFileDialog } from "../../lib/bridge";
import type { Dictionary } from "../../lib/i18n";
import type { ShowToast } from "../../lib/toast";
import type { Language, MacroFile, MacroFilterAction, MacroRunResult } from "../../lib/types";
import type { MacroEditorHandle, RestoreRequest } from "./MacroEditor";
import {
  EMPTY_LIST_MACRO_NAME,
  EXAMPLE_MACRO_NAME,
  GUI_EXAMPLE_MACRO_NAME,
  LAST_MACRO_KEY,
  MACRO_EXTENSION,
  exportBaseName,
  isMacroDirty,
  macroTemplate,
  nextMacroName,
} from "./names";
import { moveEditorState, removeEditorState } from "./positions";
import { UndoHistory } from "./undo";

export interface MacrosViewProps {
  dbStatus: { activePath: string | null; activeName: string | null };
  /** False while the database status is still on its way: the scope badge says it is loading. */
  statusKnown?: boolean;
  filteredGcCodes: string[];
  selectedGcCodes: string[];
  totalCacheCount: number;
  lang: Language;
  t: Dictionary;
  isActive: boolean;
  reloadToken: number;
  selectMacroName: string | null;
  onSelectMacroConsumed: () => void;
  onDatabaseMutated: () => Promise<void>;
  onApplyMacroFilter: (action: MacroFilterAction) => void;
  onToast: ShowToast;
}

function readLastName(): string | null {
  try {
    return window.localStorage.getItem(LAST_MACRO_KEY);
  } catch {
    return null;
  }
}

function writeLastName(name: string | null) {
  try {
    if (name === null) window.localStorage.removeItem(LAST_MACRO_KEY);
    else window.localStorage.setItem(LAST_MACRO_KEY, name);
  } catch {
    // storage failures are ignored
  }
}

type Running = "dry" | "run" | null;

export function useMacroWorkspace(props: MacrosViewProps) {
  const [macros, setMacros] = useState<MacroFile[]>([]);
  const [currentName, setCurrentName] = useState("");
  const [nameField, setNameField] = useState("");
  const [code, setCode] = useState("");
  const [savedCode, setSavedCode] = useState("");
  const [loading, setLoading] = useState(true);
  const [saving, setSaving] = useState(false);
  const [running, setRunning] = useState<Running>(null);
  const [result, setResult] = useState<MacroRunResult | null>(null);
  const [risk, setRisk] = useState<{ dryRun: boolean; calls: string[] } | null>(null);
  const [referenceShown, setReferenceShown] = useState(true);
  const [restore, setRestore] = useState<RestoreRequest | null>(null);
  const [, setHistoryVersion] = useState(0);
  const history = useRef(new UndoHistory()).current;
  const editor = useRef<MacroEditorHandle>(null);
  const restoreToken = useRef(0);

  const state = { macros, currentName, nameField, code, savedCode, running, saving };
  const latest = useRef({ props, state });
  useLayoutEffect(() => {
    latest.current = { props, state };
  });

  const dirty = isMacroDirty(code, savedCode, nameField, currentName);
  const onHistoryChange = useCallback(() => setHistoryVersion((v) => v + 1), []);

  const makeCurrent = useCallback(
    (file: MacroFile) => {
      setCurrentName(file.name);
      setNameField(file.name);
      setCode(file.code);
      setSavedCode(file.code);
      writeLastName(file.name);
      history.clear();
      restoreToken.current += 1;
      setRestore({ name: file.name, code: file.code, token: restoreToken.current });
      onHistoryChange();
    },
    [history, onHistoryChange],
  );

  const makeNew = useCallback(
    (name: string) => {
      setCurrentName("");
      setNameField(name);
      setCode(macroTemplate(latest.current.props.lang));
      setSavedCode("");
      history.clear();
      setRestore(null);
      onHistoryChange();
    },
    [history, onHistoryChange],
  );

  const reloadList = useCallback(async (): Promise<MacroFile[]> => {
    const list = await invoke("list_macros");
    setMacros(list);
    return list;
  }, []);

  // The list, loaded when the view is created and again for each new reload token.
  useEffect(() => {
    let live = true;
    const wanted = props.selectMacroName;
    setLoading(true);
    (async () => {
      try {
        const list = await invoke("list_macros");
        if (!live) return;
        setMacros(list);
        if (list.length > 0) {
          const name = wanted ?? readLastName();
          makeCurrent(list.find((m) => m.name === name) ?? list[0]!);
        } else {
          makeNew(EMPTY_LIST_MACRO_NAME);
          writeLastName(null);
        }
        if (wanted) latest.current.props.onSelectMacroConsumed();
      } catch (err) {
        if (live) latest.current.props.onToast("error", errorText(err));
      } finally {
        if (live) setLoading(false);
      }
    })();
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [props.reloadToken]);

  const confirmDiscard = useCallback(async (): Promise<boolean> => {
    const s = latest.current.state;
    if (!isMacroDirty(s.code, s.savedCode, s.nameField, s.currentName)) return true;
    const { t: tt } = latest.current.props;
    return askBox(tt.macroUnsavedDiscardMsg, {
      title: tt.macroUnsavedDiscardTitle,
      kind: "warning",
      okLabel: tt.macroDiscardOk,
      cancelLabel: tt.cancel,
    });
  }, []);

  const selectMacro = useCallback(
    async (file: MacroFile) => {
      if (file.name === latest.current.state.currentName) return;
      if (!(await confirmDiscard())) return;
      editor.current?.storePosition();
      makeCurrent(file);
      setResult(null);
    },
    [confirmDiscard, makeCurrent],
  );

  const newMacro = useCallback(async () => {
    if (!(await confirmDiscard())) return;
    const s = latest.current.state;
    const name = nextMacroName(
      s.macros.map((m) => m.name),
      latest.current.props.lang,
    );
    editor.current?.storePosition();
    makeNew(name);
    setResult(null);
    window.setTimeout(() => editor.current?.focus(), 20);
  }, [confirmDiscard, makeNew]);

  const loadExample = useCallback(
    async (gui: boolean) => {
      const name = gui ? GUI_EXAMPLE_MACRO_NAME : EXAMPLE_MACRO_NAME;
      const { t: tt, onToast: toast } = latest.current.props;
      try {
        const text = await invoke(gui ? "get_gui_example_macro_code" : "get_example_macro_code");
        const listed = latest.current.state.macros.find((m) => m.name === name);
        if (listed) {
          await selectMacro(listed);
          return;
        }
        editor.current?.storePosition();
        const stored = await invoke("save_macro", { name, code: text });
        const list = await reloadList();
        makeCurrent(list.find((m) => m.name === stored.name) ?? stored);
        setResult(null);
        toast("success", tt.macroSavedToast(stored.name));
      } catch (err) {
        toast("error", errorText(err));
      }
    },
    [makeCurrent, reloadList, selectMacro],
  );

  const save = useCallback(async () => {
    const s = latest.current.state;
    const { t: tt, onToast: toast } = latest.current.props;
    const name = s.nameField.trim();
    if (name === "") {
      toast("error", tt.macroErrNameRequired);
      return;
    }
    if (s.saving) return;
    setSaving(true);
    try {
      const stored = await invoke("save_macro", { name, code: s.code });
      if (s.currentName !== "" && s.currentName.toLowerCase() !== stored.name.toLowerCase()) {
        try {
          await invoke("delete_macro", { name: s.currentName });
        } catch {
          // the old file stays; the macro is stored under its new name
        }
        moveEditorState(s.currentName, stored.name);
      }
      await reloadList();
      setCurrentName(stored.name);
      setNameField(stored.name);
      setSavedCode(stored.code);
      writeLastName(stored.name);
      editor.current?.storePosition(stored.name);
      toast("success", tt.macroSavedToast(stored.name));
    } catch (err) {
      toast("error", errorText(err));
    } finally {
      setSaving(false);
    }
  }, [reloadList]);

  const deleteMacro = useCallback(
    async (file: MacroFile) => {
      const { t: tt, onToast: toast } = latest.current.props;
      const ok = await askBox(tt.macroDeleteConfirmMsg(file.name), {
        title: tt.macroDeleteConfirmTitle,
        kind: "warning",
        okLabel: tt.confirmDeleteOk,
        cancelLabel: tt.cancel,
      });
      if (!ok) return;
      try {
        await invoke("delete_macro", { name: file.name });
        removeEditorState(file.name);
        toast("success", tt.macroDeletedToast(file.name));
        const list = await reloadList();
        if (latest.current.state.currentName === file.name) {
          history.clear();
          if (list.length > 0) makeCurrent(list[0]!);
          else {
            makeNew(latest.current.props.lang === "en" ? "Macro_1" : "Makro_1");
            writeLastName(null);
          }
          setResult(null);
        }
      } catch (err) {
        toast("error", errorText(err));
      }
    },
    [history, makeCurrent, makeNew, reloadList],
  );

  const exportMacro = useCallback(async () => {
    const s = latest.current.state;
    const { t: tt, onToast: toast } = latest.current.props;
    if (s.code.trim() === "") return;
    const base = exportBaseName(s.nameField, s.currentName);
    try {
      const path = await saveFileDialog({
        title: tt.macroExportDialogTitle,
        defaultPath: `${base}.${MACRO_EXTENSION}`,
        filters: [{ name: tt.macroFilterName, extensions: [MACRO_EXTENSION] }],
      });
      if (!path) return;
      await invoke("export_macro_file", { path, code: s.code });
      toast("success", tt.macroExportedToast(base));
    } catch (err) {
      toast("error", errorText(err));
    }
  }, []);

  const run = useCallback(async (dryRun: boolean, allowBrowserControl: boolean) => {
    const s = latest.current.state;
    const p = latest.current.props;
    setRunning(dryRun ? "dry" : "run");
    try {
      const answer = await invoke("run_macro", {
        code: s.code,
        dryRun,
        filteredGcCodes: p.filteredGcCodes,
        selectedGcCodes: p.selectedGcCodes,
        allowBrowserControl,
      });
      setResult(answer);
      if (answer.success && !answer.dryRun) {
        if (answer.cachesUpdated > 0 || answer.cachesDeleted > 0) await latest.current.props.onDatabaseMutated();
        if (answer.filterAction) latest.current.props.onApplyMacroFilter(answer.filterAction);
      }
      if (answer.success) {
        const tt = latest.current.props.t;
        latest.current.props.onToast(
          "success",
          answer.dryRun
            ? tt.macroDryRunToast(answer.cachesUpdated, answer.cachesDeleted)
            : tt.macroRunToast(answer.cachesUpdated, answer.cachesDeleted),
        );
      }
    } catch (err) {
      latest.current.props.onToast("error", errorText(err));
    } finally {
      setRunning(null);
    }
  }, []);

  const startRun = useCallback(
    async (dryRun: boolean) => {
      const s = latest.current.state;
      const p = latest.current.props;
      if (s.running) return;
      if (!p.dbStatus.activePath) {
        p.onToast("error", p.t.errNoActiveDb);
        return;
      }
      if (s.code.trim() === "") return;
      try {
        const caps = await invoke("inspect_macro_capabilities", { code: s.code });
        if (caps.usesPrivilegedBrowser) {
          setRisk({ dryRun, calls: caps.privilegedBrowserCalls });
          return;
        }
      } catch {
        // an inspection that fails finds nothing
      }
      await run(dryRun, false);
    },
    [run],
  );

  // The editor's run key: a run unless one is going.
  const requestRun = useCallback(() => {
    if (!latest.current.state.running) void startRun(false);
  }, [startRun]);
  const cancelRisk = useCallback(() => setRisk(null), []);
  const clearResult = useCallback(() => setResult(null), []);
  const insertSnippet = useCallback((snippet: string) => editor.current?.insertSnippet(snippet), []);
  const closeReference = useCallback(() => setReferenceShown(false), []);
  const confirmRisk = useCallback(() => {
    const r = risk;
    setRisk(null);
    if (r) void run(r.dryRun, true);
  }, [risk, run]);

  return {
    list: { macros, loading },
    doc: { currentName, nameField, setNameField, code, setCode, dirty, saving, restore, history, onHistoryChange },
    runs: { running, result, risk, startRun, requestRun, confirmRisk, cancelRisk, clearResult },
    commands: { selectMacro, newMacro, loadExample, save, deleteMacro, exportMacro },
    reference: { shown: referenceShown, toggle: () => setReferenceShown((v) => !v), close: closeReference },
    editor,
    insertSnippet,
  };
}

export type MacroWorkspace = ReturnType<typeof useMacroWorkspace>;
