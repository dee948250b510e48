// Front-end error reporting: every page error goes to the back end's error log through
// `log_frontend_error`. Reporting never throws and never shows anything.
import { hasBridge, invoke } from "./bridge";

export type ErrorSource =
  "window.error" | "window.unhandledrejection" | "console.error" | "react.error_boundary" | "ui.toast";

export interface DescribedError {
  message: string;
  details?: string;
}

function plainText(value: unknown): string {
  try {
    const json = JSON.stringify(value);
    if (json !== undefined) return json;
  } catch {
    // not representable as JSON
  }
  try {
    return String(value);
  } catch {
    return "";
  }
}

function isErrorLike(value: unknown): value is Error {
  return value instanceof Error;
}

export function describeError(value: unknown): DescribedError {
  if (isErrorLike(value)) {
    const message = value.message || value.name || "Unknown error";
    return value.stack ? { message, details: value.stack } : { message };
  }
  if (typeof value === "string") return { message: value };
  return { message: plainText(value) };
}

export function reportFrontendError(source: ErrorSource, message: string, details?: string | null): void {
  try {
    const text = typeof message === "string" ? message.trim() : "";
    if (text === "") return;
    const extra = typeof details === "string" && details.trim() !== "" ? details : null;
    if (!hasBridge()) return;
    invoke("log_frontend_error", { source, message: text, details: extra }).catch(() => {});
  } catch {
    // reporting never fails
  }
}

export function windowErrorReport(event: {
  message?: string;
  filename?: string;
  lineno?: number;
  colno?: number;
  error?: unknown;
}): DescribedError {
  const location = event.filename ? `${event.filename}:${event.lineno || 0}:${event.colno || 0}` : null;
  const described: DescribedError | null =
    event.error !== undefined && event.error !== null ? describeError(event.error) : null;
  const message = described?.message || event.message || "Uncaught error";
  const parts: string[] = [];
  if (location) parts.push(`Location: ${location}`);
  if (described?.details) parts.push(described.details);
  return parts.length > 0 ? { message, details: parts.join("\n") } : { message };
}

export function consoleErrorReport(args: unknown[]): DescribedError | null {
  let details: string | undefined;
  const texts = args.map((arg) => {
    if (isErrorLike(arg)) {
      if (details === undefined && arg.stack) details = arg.stack;
      return arg.message || arg.name;
    }
    if (typeof arg === "string") return arg;
    return plainText(arg);
  });
  const message = texts.join(" ").trim();
  if (message === "") return null;
  return details !== undefined ? { message, details } : { message };
}

let installed = false;

export function installErrorHooks(): void {
  if (installed || typeof window === "undefined") return;
  try {
    installed = true;
    window.addEventListener("error", (event: ErrorEvent) => {
      const report = windowErrorReport(event);
      reportFrontendError("window.error", report.message, report.details);
    });
    window.addEventListener("unhandledrejection", (event: PromiseRejectionEvent) => {
      const report = describeError(event.reason);
      reportFrontendError("window.unhandledrejection", report.message, report.details);
    });
    const original = console.error.bind(console);
    let reporting = false;
    console.error = (...args: unknown[]) => {
      original(...args);
      if (reporting) return;
      reporting = true;
      try {
        const report = consoleErrorReport(args);
        if (report) reportFrontendError("console.error", report.message, report.details);
      } catch {
        // a failing report is ignored
      } finally {
        reporting = false;
      }
    };
  } catch {
    // hooks that cannot be installed are ignored
  }
}

// For tests: lets installErrorHooks run again in a fresh window.
export function resetErrorHooksForTest(): void {
  installed = false;
}
