import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  consoleErrorReport,
  describeError,
  installErrorHooks,
  reportFrontendError,
  resetErrorHooksForTest,
  windowErrorReport,
} from "./errors";

let calls: { cmd: string; args: Record<string, unknown> }[];

beforeEach(() => {
  calls = [];
  window.__TRVN__ = {
    invoke: async (cmd: string, args: Record<string, unknown>) => {
      calls.push({ cmd, args });
      return null;
    },
  } as unknown as NonNullable<Window["__TRVN__"]>;
});

afterEach(() => {
  delete window.__TRVN__;
});

describe("describeError", () => {
  it("uses message and stack of an error", () => {
    const err = new Error("boom");
    expect(describeError(err)).toEqual({ message: "boom", details: err.stack });
  });
  it("falls back to the name, then to Unknown error", () => {
    const named = new TypeError("");
    expect(describeError(named).message).toBe("TypeError");
    const bare = new Error("");
    bare.name = "";
    expect(describeError(bare).message).toBe("Unknown error");
  });
  it.each([
    ["text", { message: "text" }],
    [{ a: 1 }, { message: '{"a":1}' }],
    [42, { message: "42" }],
    [undefined, { message: "undefined" }],
  ])("describes %j", (value, expected) => {
    expect(describeError(value)).toEqual(expected);
  });
  it("uses the plain text of a value that cannot be written as JSON", () => {
    const cyclic: Record<string, unknown> = {};
    cyclic.self = cyclic;
    expect(describeError(cyclic)).toEqual({ message: "[object Object]" });
  });
});

describe("reportFrontendError", () => {
  it("trims the message and sends blank details as null", () => {
    reportFrontendError("window.error", "  broken  ", "   ");
    expect(calls).toEqual([
      { cmd: "log_frontend_error", args: { source: "window.error", message: "broken", details: null } },
    ]);
  });
  it("sends nothing for an empty message", () => {
    reportFrontendError("console.error", "   ");
    expect(calls).toEqual([]);
  });
  it("ignores a failing command and a throwing bridge", async () => {
    window.__TRVN__ = { invoke: () => Promise.reject("nope") } as unknown as NonNullable<Window["__TRVN__"]>;
    expect(() => reportFrontendError("ui.toast", "x")).not.toThrow();
    window.__TRVN__ = {
      invoke: () => {
        throw new Error("sync");
      },
    } as unknown as NonNullable<Window["__TRVN__"]>;
    expect(() => reportFrontendError("ui.toast", "x")).not.toThrow();
  });
});

describe("windowErrorReport", () => {
  it("names the location and the stack", () => {
    const err = new Error("bad");
    expect(
      windowErrorReport({ message: "Uncaught Error: bad", filename: "app.js", lineno: 3, colno: 7, error: err }),
    ).toEqual({
      message: "bad",
      details: `Location: app.js:3:7\n${err.stack}`,
    });
  });
  it("gives no location without a file name and 0 for a missing line", () => {
    expect(windowErrorReport({ message: "Script error." })).toEqual({ message: "Script error." });
    expect(windowErrorReport({ filename: "x.js" })).toEqual({
      message: "Uncaught error",
      details: "Location: x.js:0:0",
    });
  });
});

describe("consoleErrorReport", () => {
  it("joins an error and a text, with the error's stack as details", () => {
    const err = new Error("failed");
    expect(consoleErrorReport(["Loading:", err])).toEqual({ message: "Loading: failed", details: err.stack });
  });
  it("reports nothing for an empty string", () => {
    expect(consoleErrorReport([""])).toBeNull();
  });
  it("writes objects as JSON", () => {
    expect(consoleErrorReport(["x", { code: 5 }])).toEqual({ message: 'x {"code":5}' });
  });
});

describe("installErrorHooks", () => {
  it("keeps the console output, reports it once, and does not loop on its own output", () => {
    resetErrorHooksForTest();
    const original = vi.fn();
    console.error = original;
    installErrorHooks();
    installErrorHooks();
    window.__TRVN__ = {
      invoke: async (cmd: string, args: Record<string, unknown>) => {
        calls.push({ cmd, args });
        console.error("inside the report");
        return null;
      },
    } as unknown as NonNullable<Window["__TRVN__"]>;
    console.error("visible", 1);
    expect(original).toHaveBeenCalledWith("visible", 1);
    expect(calls).toEqual([
      { cmd: "log_frontend_error", args: { source: "console.error", message: "visible 1", details: null } },
    ]);
  });
});
