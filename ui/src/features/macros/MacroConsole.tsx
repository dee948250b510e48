// The output console under the editor: the last run's status, counts, error line and printed lines.
import { memo } from "react";
import { Terminal } from "lucide-react";
import type { Dictionary } from "../../lib/i18n";
import type { MacroRunResult } from "../../lib/types";

export function consoleStatus(result: MacroRunResult): "dry" | "success" | "error" {
  if (!result.success) return "error";
  return result.dryRun ? "dry" : "success";
}

export function errorLineText(result: MacroRunResult, t: Dictionary): string | null {
  if (result.error === null || result.error === undefined) return null;
  return typeof result.errorLine === "number"
    ? `${t.macroErrorLinePrefix(result.errorLine)} ${result.error}`
    : result.error;
}

interface MacroConsoleProps {
  t: Dictionary;
  result: MacroRunResult | null;
  onClear: () => void;
}

export const MacroConsole = memo(function MacroConsole({ t, result, onClear }: MacroConsoleProps) {
  const status = result ? consoleStatus(result) : null;
  const errorLine = result ? errorLineText(result, t) : null;
  return (
    <section className="macro-console" data-status={status ?? "none"}>
      <header className="macro-console-head">
        <Terminal size={14} aria-hidden />
        <span className="macro-console-title">{t.macroConsoleTitle}</span>
        {result && (
          <>
            <span className={`macro-status-pill is-${status}`}>
              {status === "dry"
                ? t.macroStatusDryRun
                : status === "success"
                  ? t.macroStatusSuccess
                  : t.macroStatusError}
            </span>
            <span className="macro-stat-chip">
              {t.macroStatSummary(result.cachesUpdated, result.cachesDeleted, result.durationMs)}
            </span>
            <span className="macro-console-spacer" />
            <button type="button" className="link-btn macro-console-clear" onClick={onClear}>
              {t.macroClearConsole}
            </button>
          </>
        )}
      </header>
      <div className="macro-console-body">
        {!result && <p className="muted macro-console-hint">{t.macroConsoleHint}</p>}
        {errorLine !== null && <p className="macro-console-error">{errorLine}</p>}
        {result && result.output.length > 0 && <pre className="macro-console-output">{result.output.join("\n")}</pre>}
        {result && result.success && result.output.length === 0 && (
          <p className="muted macro-console-empty">{t.macroConsoleNoOutput}</p>
        )}
      </div>
    </section>
  );
});
