// The render-error boundary around the whole page: reports the error and shows a recovery card.
import { Component, type ErrorInfo, type ReactNode } from "react";
import { reportFrontendError } from "./errors";

interface Props {
  children: ReactNode;
}

interface State {
  message: string | null;
}

export class AppErrorBoundary extends Component<Props, State> {
  override state: State = { message: null };

  static getDerivedStateFromError(error: unknown): State {
    const message = error instanceof Error && error.message ? error.message : "Unerwarteter Anwendungsfehler";
    return { message };
  }

  override componentDidCatch(error: unknown, info: ErrorInfo): void {
    const err = error instanceof Error ? error : null;
    const message = err?.message || "React render crash";
    const parts: string[] = [];
    if (err?.stack) parts.push(err.stack);
    if (info.componentStack) parts.push(`Component Stack:${info.componentStack}`);
    reportFrontendError("react.error_boundary", message, parts.length > 0 ? parts.join("\n") : null);
  }

  override render(): ReactNode {
    if (this.state.message === null) return this.props.children;
    return (
      <div className="error-recovery" role="alert">
        <h1 className="error-recovery-title">Unerwarteter Fehler / Unexpected Error</h1>
        <p className="error-recovery-hint">
          Der Fehler wurde automatisch im Fehlerprotokoll (<code>error.log</code> im AppData-Ordner) gespeichert.
        </p>
        <pre className="error-recovery-message">{this.state.message}</pre>
        <button type="button" className="btn btn-primary btn-sm" onClick={() => window.location.reload()}>
          Neu laden / Reload
        </button>
      </div>
    );
  }
}
