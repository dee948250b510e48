// The find bar's matching in a worker, ended after FIND_TIME_LIMIT_MS: a request that takes longer answers
// `timedOut` and the worker is replaced. Where no worker can run, matching runs on the page's thread.
import { findMacroMatches, type FindOptions, type FindResult } from "./find";

export const FIND_TIME_LIMIT_MS = 1000;

export interface FindAnswer extends FindResult {
  timedOut: boolean;
}

export type WorkerFactory = () => Worker;

const defaultFactory: WorkerFactory = () => new Worker(new URL("./findWorker.ts", import.meta.url), { type: "module" });

interface Pending {
  id: number;
  timer: number;
  resolve: (answer: FindAnswer | null) => void;
  // matching on the page's thread, when the worker fails to run
  local: () => FindAnswer;
}

export class FindRunner {
  private worker: Worker | null = null;
  private broken = false;
  private nextId = 1;
  private pending: Pending | null = null;
  private readonly factory: WorkerFactory | null;

  constructor(
    factory: WorkerFactory | null = typeof Worker === "undefined" ? null : defaultFactory,
    private readonly limitMs = FIND_TIME_LIMIT_MS,
  ) {
    this.factory = factory;
  }

  // Answers null when a later request replaced this one.
  run(text: string, query: string, options: FindOptions): Promise<FindAnswer | null> {
    const local = (): FindAnswer => ({ ...findMacroMatches(text, query, options), timedOut: false });
    if (query === "") return Promise.resolve(local());
    // A request still under way is dropped with its worker (it may be the slow one).
    if (this.pending) this.stopWorker();
    const worker = this.ensureWorker();
    if (!worker) return Promise.resolve(local());
    const id = this.nextId++;
    return new Promise((resolve) => {
      const timer = window.setTimeout(() => {
        this.take(id);
        this.worker?.terminate();
        this.worker = null;
        resolve({ matches: [], error: null, timedOut: true });
      }, this.limitMs);
      this.pending = { id, timer, resolve, local };
      worker.postMessage({ id, text, query, options });
    });
  }

  dispose() {
    this.stopWorker();
  }

  private take(id: number): Pending | null {
    const p = this.pending;
    if (!p || p.id !== id) return null;
    window.clearTimeout(p.timer);
    this.pending = null;
    return p;
  }

  private ensureWorker(): Worker | null {
    if (this.broken || !this.factory) return null;
    if (this.worker) return this.worker;
    try {
      const worker = this.factory();
      worker.onmessage = (event: MessageEvent<FindResult & { id: number }>) => {
        const { id, matches, error } = event.data;
        this.take(id)?.resolve({ matches, error, timedOut: false });
      };
      worker.onerror = (event) => {
        event.preventDefault();
        this.broken = true;
        worker.terminate();
        if (this.worker === worker) this.worker = null;
        const p = this.pending;
        if (p) this.take(p.id)?.resolve(p.local());
      };
      this.worker = worker;
      return worker;
    } catch {
      this.broken = true;
      return null;
    }
  }

  private stopWorker() {
    const p = this.pending;
    if (p) this.take(p.id)?.resolve(null);
    this.worker?.terminate();
    this.worker = null;
  }
}
