import { render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AppErrorBoundary } from "./ErrorBoundary";

function Broken({ error }: { error: unknown }): never {
  throw error;
}

describe("AppErrorBoundary", () => {
  let calls: { cmd: string; args: Record<string, unknown> }[];
  beforeEach(() => {
    calls = [];
    vi.spyOn(console, "error").mockImplementation(() => {});
    window.__TRVN__ = {
      invoke: async (cmd: string, args: Record<string, unknown>) => {
        calls.push({ cmd, args });
        return null;
      },
    } as unknown as NonNullable<Window["__TRVN__"]>;
  });
  afterEach(() => {
    vi.restoreAllMocks();
    delete window.__TRVN__;
  });

  it("shows the message and reports the error with its component stack", () => {
    render(
      <AppErrorBoundary>
        <Broken error={new Error("kaputt")} />
      </AppErrorBoundary>,
    );
    expect(screen.getByText("kaputt")).toBeTruthy();
    const report = calls.find((c) => c.args.source === "react.error_boundary");
    expect(report?.args.message).toBe("kaputt");
    expect(String(report?.args.details)).toMatch(/Error: kaputt[\s\S]*\nComponent Stack:/);
  });

  it("uses the fallback texts for a thrown value without a message", () => {
    render(
      <AppErrorBoundary>
        <Broken error={42} />
      </AppErrorBoundary>,
    );
    expect(screen.getByText("Unerwarteter Anwendungsfehler")).toBeTruthy();
    const report = calls.find((c) => c.args.source === "react.error_boundary");
    expect(report?.args.message).toBe("React render crash");
  });
});
