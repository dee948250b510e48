// The page's access to the back end: typed commands, events, native dialogs and the opener, over the
// platform's `window.__TRVN__`.
import type { CommandArgs, CommandName, CommandResult } from "./commands";

export interface FileFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  title?: string;
  directory?: boolean;
  multiple?: boolean;
  defaultPath?: string;
  filters?: FileFilter[];
}

export interface SaveDialogOptions {
  title?: string;
  defaultPath?: string;
  filters?: FileFilter[];
}

export type BoxKind = "info" | "warning" | "error";

export interface MessageOptions {
  title?: string;
  kind?: BoxKind;
}

export interface AskOptions extends MessageOptions {
  okLabel?: string;
  cancelLabel?: string;
}

export type EventCallback = (payload: unknown) => void;

export interface InvokeOptions {
  // the elements of a large array answer's first part, as soon as they are read
  onFirstPart?: (elements: unknown[]) => void;
}

export interface TrvnBridge {
  label: string;
  invoke<T>(cmd: string, args?: object, options?: InvokeOptions): Promise<T>;
  listen(event: string, cb: EventCallback): () => void;
  unlisten(event: string, cb: EventCallback): void;
  emitTo(label: string, event: string, payload?: unknown): Promise<void>;
  ready(): void;
  openDialog(opts?: OpenDialogOptions): Promise<string | string[] | null>;
  saveDialog(opts?: SaveDialogOptions): Promise<string | null>;
  message(text: string, opts?: MessageOptions): Promise<void>;
  ask(text: string, opts?: AskOptions): Promise<boolean>;
  confirm(text: string, opts?: AskOptions): Promise<boolean>;
  openUrl(url: string): Promise<void>;
  openPath(path: string): Promise<void>;
  revealItemInDir(path: string): Promise<void>;
  appVersion(): Promise<string>;
}

declare global {
  interface Window {
    __TRVN__?: TrvnBridge;
  }
}

export const BRIDGE_MISSING = "Die Verbindung zum Programm ist nicht verfügbar.";

function bridge(): TrvnBridge {
  const b = typeof window !== "undefined" ? window.__TRVN__ : undefined;
  if (!b) throw new Error(BRIDGE_MISSING);
  return b;
}

export function hasBridge(): boolean {
  return typeof window !== "undefined" && window.__TRVN__ !== undefined;
}

// The error text of a failed command: the back end rejects with its (German) text.
export function errorText(err: unknown): string {
  if (typeof err === "string") return err;
  if (err instanceof Error) return err.message;
  try {
    return JSON.stringify(err) ?? String(err);
  } catch {
    return String(err);
  }
}

type ArgsParam<K extends CommandName> = object extends CommandArgs<K> ? [CommandArgs<K>?] : [CommandArgs<K>];

export async function invoke<K extends CommandName>(cmd: K, ...args: ArgsParam<K>): Promise<CommandResult<K>> {
  const b = bridge();
  return b.invoke<CommandResult<K>>(cmd, args[0] ?? {});
}

// A command whose answer is an array: `onFirstPart` gets the first elements of a large answer as soon as
// they are read, before the whole array.
export async function invokeArray<K extends CommandName>(
  cmd: K,
  args: CommandArgs<K>,
  onFirstPart: (first: CommandResult<K>) => void,
): Promise<CommandResult<K>> {
  return bridge().invoke<CommandResult<K>>(cmd, args, {
    onFirstPart: (elements) => onFirstPart(elements as CommandResult<K>),
  });
}

// Listens to a back-end or page event; the returned function removes the listener.
export function listen<T = unknown>(event: string, cb: (payload: T) => void): () => void {
  if (!hasBridge()) return () => {};
  const handler: EventCallback = (payload) => cb(payload as T);
  return bridge().listen(event, handler);
}

export function emitTo(label: string, event: string, payload?: unknown): Promise<void> {
  return bridge().emitTo(label, event, payload);
}

export function windowLabel(): string {
  return hasBridge() ? bridge().label : "main";
}

export function pageReady(): void {
  if (hasBridge()) bridge().ready();
}

export async function openFileDialog(opts: OpenDialogOptions): Promise<string | null> {
  const choice = await bridge().openDialog({ ...opts, multiple: false });
  if (Array.isArray(choice)) return choice[0] ?? null;
  return choice;
}

export async function openFilesDialog(opts: OpenDialogOptions): Promise<string[]> {
  const choice = await bridge().openDialog({ ...opts, multiple: true });
  if (choice === null) return [];
  return Array.isArray(choice) ? choice : [choice];
}

export function saveFileDialog(opts: SaveDialogOptions): Promise<string | null> {
  return bridge().saveDialog(opts);
}

export function messageBox(text: string, opts?: MessageOptions): Promise<void> {
  return bridge().message(text, opts);
}

export function askBox(text: string, opts?: AskOptions): Promise<boolean> {
  return bridge().ask(text, opts);
}

export function confirmBox(text: string, opts?: AskOptions): Promise<boolean> {
  return bridge().confirm(text, opts);
}

export function openUrl(url: string): Promise<void> {
  return bridge().openUrl(url);
}

export function openPath(path: string): Promise<void> {
  return bridge().openPath(path);
}

export function revealItemInDir(path: string): Promise<void> {
  return bridge().revealItemInDir(path);
}

// The application's version as the platform reports it.
export function appVersion(): Promise<string> {
  return bridge().appVersion();
}
