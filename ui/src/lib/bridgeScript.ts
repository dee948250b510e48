// The bridge of the app views: `window.__TRVN__` (src/platform/README.md), injected by the platform at
// document start. The build bundles it (bridgeEntry.ts) into the script the platform embeds, which replaces
// "__TRVN_LABEL__" and "__TRVN_VERSION__" with the view's label and the version.
import { COLUMNS_CONTENT_TYPE, readCacheList } from "./bridgeCacheList";

declare const window: Window & {
  webkit?: { messageHandlers?: { trvn?: { postMessage(message: unknown): unknown } } };
  __TRVN__?: unknown;
};

const LABEL = "__TRVN_LABEL__";
const VERSION = "__TRVN_VERSION__";

// The answer envelope of a call: {"ok": RESULT}, {"err": TEXT} or a large answer's parts {"fetch": [ID...],
// "join": "list" | "text"}: a list's parts are lists (JSON, or the cache list's column form), a text's
// pieces join to its JSON text.
interface Envelope {
  ok?: unknown;
  err?: unknown;
  fetch?: unknown;
  join?: unknown;
}

export type Join = "list" | "text";

export interface BridgeEnvironment {
  // Sends a call; resolves with the answer's envelope text.
  send(message: { cmd: string; args: unknown }): Promise<string>;
  fetch(url: string, init: RequestInit): Promise<Response>;
  now(): number;
  measure(name: string, start: number, duration: number): void;
  // Waits until the page has had a frame to show the first part (at most 100 ms in a hidden view).
  afterFrame(): Promise<void>;
}

type FirstPart = ((elements: unknown[]) => void) | null;

const hasOwn = (object: object, key: string) => Object.prototype.hasOwnProperty.call(object, key);

// Throws asynchronously: a listener's error reaches the console without breaking the caller.
function report(error: unknown) {
  setTimeout(() => {
    throw error;
  });
}

const GONE = "answer of the back end is gone";
const INVALID = "invalid answer of the back end";

export function createInvoke(env: BridgeEnvironment) {
  // A part's text, or for an array its value (the engine parses a JSON body itself, faster than JSON.parse
  // of its text; a part in the column form is read from its bytes).
  async function fetchPart(id: string, join: Join): Promise<unknown> {
    let response: Response;
    try {
      response = await env.fetch("trvn://localhost/__answer/" + encodeURIComponent(id), { cache: "no-store" });
    } catch {
      throw GONE;
    }
    if (!response.ok) throw GONE;
    if (join === "text") return response.text();
    if (response.headers.get("Content-Type") === COLUMNS_CONTENT_TYPE) {
      return response.arrayBuffer();
    }
    return response.json();
  }

  interface Times {
    fetched: number;
    build: number;
  }

  function readPart(value: unknown, times: Times): unknown {
    const fetched = env.now();
    times.fetched = fetched;
    if (!(value instanceof ArrayBuffer)) return value;
    const out = readCacheList(value);
    times.build += env.now() - fetched;
    return out;
  }

  // `onFirstPart`, when given, gets the elements of an array's first part as soon as they are read, before
  // the whole array (when it comes in more than one part): the first part is fetched alone (side by side
  // with the others it would come with them), the others once it is in; they are read once the page has
  // had a frame to show it.
  async function fetchAnswer(ids: string[], join: Join, called: number, onFirstPart: FirstPart): Promise<unknown> {
    const times: Times = { fetched: 0, build: 0 };
    let parts: Promise<unknown>[];
    if (onFirstPart && join !== "text" && ids.length > 1) {
      const head = fetchPart(ids[0], join);
      const rest = head.then(() => ids.slice(1).map((id) => fetchPart(id, join)));
      const first = head.then((value) => {
        const elements = readPart(value, times) as unknown[];
        try {
          onFirstPart(elements);
        } catch (error) {
          report(error);
        }
        return elements;
      });
      const shown = first.then(() => env.afterFrame());
      parts = [
        first,
        ...ids.slice(1).map(async (_id, i) => {
          const [body] = await Promise.all([rest.then((fetches) => fetches[i]), shown]);
          return readPart(body, times);
        }),
      ];
      // (a failed fetch of a later part is read with the others)
      rest.catch(() => {});
    } else {
      parts = ids.map((id) => fetchPart(id, join).then((value) => readPart(value, times)));
    }
    try {
      const read = await Promise.all(parts);
      const value = join === "text" ? JSON.parse((read as string[]).join("")) : ([] as unknown[]).concat(...read);
      env.measure("trvn:answer", called, env.now() - called);
      env.measure("trvn:answer-fetch", called, times.fetched - called);
      env.measure("trvn:answer-build", called, times.build);
      return value;
    } catch (error) {
      throw typeof error === "string" ? error : INVALID;
    }
  }

  // Resolves with the parsed result, rejects with the error text (a string).
  return async function invoke(cmd: string, args: unknown, onFirstPart: FirstPart): Promise<unknown> {
    const called = env.now();
    const message = { cmd: String(cmd), args: args === undefined || args === null ? {} : args };
    let text: string;
    try {
      text = await env.send(message);
    } catch (error) {
      throw typeof error === "string" ? error : String(error);
    }
    let answer: Envelope | null = null;
    try {
      answer = JSON.parse(text) as Envelope;
    } catch {
      answer = null;
    }
    if (!answer || typeof answer !== "object" || Array.isArray(answer)) throw text;
    if (hasOwn(answer, "err")) throw answer.err;
    if (Array.isArray(answer.fetch) && (answer.join === "list" || answer.join === "text")) {
      env.measure("trvn:answer-list", called, env.now() - called);
      return fetchAnswer(answer.fetch.map(String), answer.join, called, onFirstPart);
    }
    if (hasOwn(answer, "ok")) return answer.ok;
    throw text;
  };
}

// Calls on a one-way channel: each carries an id the back end answers with (`answer`, called by the
// platform's script). Ids are unique to this document, so an answer meant for an earlier one is ignored.
export function createCalls(post: (message: unknown) => void, token: string) {
  const waiting = new Map<string, (envelope: string) => void>();
  let next = 0;
  return {
    send(message: { cmd: string; args: unknown }): Promise<string> {
      return new Promise((resolve, reject) => {
        const id = `${token}:${++next}`;
        waiting.set(id, resolve);
        try {
          post({ id, ...message });
        } catch (error) {
          waiting.delete(id);
          reject(String(error));
        }
      });
    },
    answer(id: unknown, envelope: unknown) {
      const resolve = typeof id === "string" ? waiting.get(id) : undefined;
      if (!resolve) return;
      waiting.delete(id as string);
      resolve(String(envelope));
    },
    waiting: () => waiting.size,
  };
}

type Listener = (payload: unknown) => void;

export function createEvents() {
  const listeners = new Map<string, Set<Listener>>();
  function unlisten(event: string, cb: Listener) {
    listeners.get(event)?.delete(cb);
  }
  return {
    listen(event: string, cb: Listener) {
      let set = listeners.get(event);
      if (!set) {
        set = new Set();
        listeners.set(event, set);
      }
      set.add(cb);
      return () => unlisten(event, cb);
    },
    unlisten,
    deliver(event: string, payloadText: string) {
      const set = listeners.get(event);
      if (!set) return;
      let payload: unknown = null;
      try {
        payload = JSON.parse(payloadText);
      } catch {
        payload = null;
      }
      for (const cb of Array.from(set)) {
        try {
          cb(payload);
        } catch (error) {
          report(error);
        }
      }
    },
  };
}

// Link clicks that leave the page open in the desktop's browser (see src/platform/README.md).
const EXTERNAL_SCHEMES = ["http:", "https:", "mailto:", "tel:"];

function externalLink(e: MouseEvent): string | null {
  if (e.defaultPrevented || e.button !== 0 || e.metaKey || e.altKey) return null;
  const link = (e.composedPath ? e.composedPath() : []).find(
    (node): node is HTMLAnchorElement =>
      !!node && (node as Element).tagName?.toLowerCase() === "a" && !!(node as HTMLAnchorElement).href,
  );
  if (!link) return null;
  const base = document.querySelector("base");
  const target = link.getAttribute("target") || (base && base.getAttribute("target")) || "";
  if (target !== "_blank" && !e.ctrlKey && !e.shiftKey) return null;
  let url: URL;
  try {
    url = new URL(link.href, document.baseURI);
  } catch {
    return null;
  }
  return EXTERNAL_SCHEMES.includes(url.protocol) ? url.href : null;
}

export function install() {
  if (window.__TRVN__) return;
  const handler = window.webkit?.messageHandlers?.trvn;
  if (!handler) return;
  const post = handler.postMessage.bind(handler);
  const nativeFetch = window.fetch.bind(window);
  const now = performance.now.bind(performance);

  // Calls go one way, each with its id; the back end answers through __answer, as events come.
  const token = Array.from(crypto.getRandomValues(new Uint32Array(2)), (n) => n.toString(36)).join("");
  const calls = createCalls((message) => void post(message), token);
  const invoke = createInvoke({
    send: calls.send,
    fetch: nativeFetch,
    now,
    measure(name, start, duration) {
      try {
        performance.clearMeasures(name);
        performance.measure(name, { start, duration });
      } catch {
        // an engine without measure options: no stage figures
      }
    },
    afterFrame: () =>
      new Promise((ok) => {
        requestAnimationFrame(() => setTimeout(ok, 0));
        setTimeout(ok, 100);
      }),
  });
  const events = createEvents();
  const op = (name: string, args: unknown) => invoke("__trvn:" + name, args, null);
  const dialog = (text: unknown, opts: unknown, buttons: string) =>
    op("dialog_message", Object.assign({}, opts || {}, { text: String(text), buttons }));

  const bridge = Object.freeze({
    label: LABEL,
    version: VERSION,
    invoke(cmd: string, args?: unknown, options?: { onFirstPart?: unknown }) {
      const onFirstPart =
        options && typeof options.onFirstPart === "function" ? (options.onFirstPart as FirstPart) : null;
      return invoke(cmd, args, onFirstPart);
    },
    listen: events.listen,
    unlisten: events.unlisten,
    emitTo: (label: string, event: string, payload?: unknown) =>
      op("emit_to", { label, event, payload: payload === undefined ? null : payload }),
    ready: () => op("ready", {}),
    openDialog: (opts?: object) => op("dialog_open", opts || {}),
    saveDialog: (opts?: object) => op("dialog_save", opts || {}),
    message: (text: unknown, opts?: object) => dialog(text, opts, "ok"),
    ask: (text: unknown, opts?: object) => dialog(text, opts, "yes_no"),
    confirm: (text: unknown, opts?: object) => dialog(text, opts, "ok_cancel"),
    openUrl: (url: unknown) => op("open_url", { url: String(url) }),
    openPath: (path: unknown) => op("open_path", { path: String(path) }),
    revealItemInDir: (path: unknown) => op("reveal", { path: String(path) }),
    appVersion: () => op("app_version", {}),
    __deliver: events.deliver,
    __answer: calls.answer,
    // The raw transport: the answer's envelope text of a call.
    __envelope: (cmd: string, args?: unknown) => calls.send({ cmd: String(cmd), args: args ?? {} }),
  });
  Object.defineProperty(window, "__TRVN__", { value: bridge, writable: false, configurable: false });

  const windowAlert = (text?: unknown) => bridge.message(text === undefined ? "" : String(text)).catch(() => {});
  const windowConfirm = (text?: unknown) => bridge.confirm(text === undefined ? "" : String(text)).catch(() => false);
  Object.assign(window, { alert: windowAlert, confirm: windowConfirm });

  window.addEventListener("click", (e) => {
    const href = externalLink(e);
    if (!href) return;
    e.preventDefault();
    bridge.openUrl(href).catch(() => {});
  });
}
