// The fake back end's macro store and runs: files by name with the back end's name rule, the example texts,
// the capability scan and run answers the test gives.
import type { CommandArgs, CommandResult } from "../../src/lib/commands";
import type { MacroFile, MacroRunResult } from "../../src/lib/types";

export interface FakeMacroFixture {
  files?: { name: string; code: string }[];
  example?: string;
  guiExample?: string;
  // answers of run_macro in call order (the last one repeats); dryRun follows the request
  runResults?: Partial<MacroRunResult>[];
}

const PRIVILEGED = [
  "browser_wait_load",
  "browser_wait_selector",
  "browser_text",
  "browser_texts",
  "browser_html",
  "browser_attr",
  "browser_click",
  "browser_fill",
  "browser_eval",
];
const SAFE = ["browser_open", "browser_new_tab", "browser_show", "browser_url", "send_to_project_gc"];

function cleanName(raw: string): string {
  let name = raw.trim().replace(/\.lua$/i, "");
  name = name.replace(/[^\p{L}\p{N} ._-]/gu, "_").replace(/^\.+|\.+$/g, "");
  if (name === "") throw "Bitte einen Makronamen eingeben.";
  if (name.includes("..")) throw "Ungültiger Makroname.";
  return name;
}

// Names called outside comments and strings (enough for the fixtures).
function calls(code: string, names: string[]): string[] {
  const bare = code.replace(/--\[(=*)\[[\s\S]*?\]\1\]|--[^\n]*|"(?:\\.|[^"\\\n])*"|'(?:\\.|[^'\\\n])*'/g, " ");
  return names.filter((n) => new RegExp(`\\b${n}\\s*\\(`).test(bare));
}

export function createFakeMacros(
  fixture: FakeMacroFixture | undefined,
  dataDir: string,
  hasActiveDb: () => boolean,
  written: { path: string; content: string }[],
) {
  const files = new Map<string, MacroFile>();
  let clock = 1;
  const put = (name: string, code: string) => {
    const file = { name, path: `${dataDir}/macros/${name}.lua`, code, updatedAt: clock++ };
    files.set(name.toLowerCase(), file);
    return file;
  };
  for (const f of fixture?.files ?? []) put(f.name, f.code);
  const example = fixture?.example ?? "-- Beispiel\nprint(cache_count())\n";
  const guiExample = fixture?.guiExample ?? '-- GUI\nalert("Hallo")\n';
  const runResults = [...(fixture?.runResults ?? [])];
  let runIndex = 0;

  const handlers = {
    list_macros: (): MacroFile[] => {
      if (files.size === 0) put("Beispiel_Makro", example);
      return [...files.values()].sort((a, b) => a.name.toLowerCase().localeCompare(b.name.toLowerCase()));
    },
    save_macro: (a: CommandArgs<"save_macro">): MacroFile => {
      const name = cleanName(a.name);
      files.delete(name.toLowerCase());
      return put(name, a.code);
    },
    delete_macro: (a: CommandArgs<"delete_macro">): null => {
      files.delete(a.name.toLowerCase());
      return null;
    },
    export_macro_file: (a: CommandArgs<"export_macro_file">): string => {
      const path = /\.[^/]*$/.test(a.path.slice(a.path.lastIndexOf("/") + 1)) ? a.path : `${a.path}.lua`;
      written.push({ path, content: a.code });
      return path;
    },
    get_example_macro_code: () => example,
    get_gui_example_macro_code: () => guiExample,
    inspect_macro_capabilities: (a: CommandArgs<"inspect_macro_capabilities">) => {
      const privileged = calls(a.code, PRIVILEGED);
      const safe = calls(a.code, SAFE);
      return {
        usesSafeBrowser: safe.length > 0,
        usesPrivilegedBrowser: privileged.length > 0,
        safeBrowserCalls: safe,
        privilegedBrowserCalls: privileged,
      };
    },
    run_macro: (a: CommandArgs<"run_macro">): CommandResult<"run_macro"> => {
      if (!hasActiveDb()) throw "Keine aktive Datenbank geöffnet. Bitte zuerst eine Datenbank anlegen oder öffnen.";
      const given = runResults[Math.min(runIndex++, runResults.length - 1)] ?? {};
      return {
        success: true,
        output: [],
        error: null,
        errorLine: null,
        cachesUpdated: 0,
        cachesDeleted: 0,
        durationMs: 3,
        changedGcCodes: [],
        deletedGcCodes: [],
        ...given,
        dryRun: a.dryRun,
      };
    },
  };
  return { handlers, files: () => [...files.values()].map((f) => ({ name: f.name, code: f.code })) };
}
