// Long map work in slices of a few milliseconds, each in a task of its own, so that the page paints and
// answers input between them.

const channel = typeof MessageChannel === "function" ? new MessageChannel() : null;
const queued: (() => void)[] = [];
if (channel)
  channel.port1.onmessage = () => {
    const run = queued.shift();
    run?.();
  };

// Runs `run` in a task of its own, without the clamping of nested timers.
export function later(run: () => void): void {
  if (!channel) {
    setTimeout(run, 0);
    return;
  }
  queued.push(run);
  channel.port2.postMessage(0);
}

// Work per slice before the page gets the thread back.
export const SLICE_MS = 6;

// Calls `step` with a deadline, each time in a task of its own, until it answers true; then `done`.
// Answers a function that stops the work (`done` is then never called).
export function inSlices(step: (deadline: number) => boolean, done: () => void): () => void {
  let stopped = false;
  const run = () => {
    if (stopped) return;
    if (!step(performance.now() + SLICE_MS)) {
      later(run);
      return;
    }
    stopped = true;
    done();
  };
  later(run);
  return () => {
    stopped = true;
  };
}
