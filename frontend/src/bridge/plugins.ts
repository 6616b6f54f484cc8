// The host's plugin commands that screens call directly. They are not logged by callCommand:
// a failure reaches the caller as the host sent it.
import { getTransport } from "./transport";

export const LogLevel = { trace: 1, debug: 2, info: 3, warn: 4, error: 5 } as const;
export type LogLevel = (typeof LogLevel)[keyof typeof LogLevel];

export type DialogKind = "info" | "warning" | "error";

export interface AskOptions {
  title?: string;
  message: string;
  kind?: DialogKind;
  okLabel?: string;
  cancelLabel?: string;
}

export interface MessageOptions {
  title?: string;
  message: string;
  kind?: DialogKind;
  okLabel?: string;
}

export interface FileFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  title?: string;
  multiple?: boolean;
  filters?: FileFilter[];
}

async function plugin<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  return (await getTransport().invoke(cmd, args)) as T;
}

export async function writeLog(level: LogLevel, message: string): Promise<void> {
  await plugin("plugin:log|log", { level, message });
}

export function getAppVersion(): Promise<string> {
  return plugin<string>("plugin:app|version");
}

/** A question dialog; true when the user chose the OK button. */
export function askDialog({ title, message, kind, okLabel, cancelLabel }: AskOptions): Promise<boolean> {
  return plugin<boolean>("plugin:dialog|ask", { title, message, kind, okLabel, cancelLabel });
}

export async function messageDialog({ title, message, kind, okLabel }: MessageOptions): Promise<void> {
  await plugin("plugin:dialog|message", { title, message, kind, okLabel });
}

/** The system's file-open dialog; null when the user canceled it. */
export function openFileDialog(options: OpenDialogOptions & { multiple: true }): Promise<string[] | null>;
export function openFileDialog(options?: OpenDialogOptions & { multiple?: false }): Promise<string | null>;
export function openFileDialog({ title, multiple, filters }: OpenDialogOptions = {}): Promise<string | string[] | null> {
  return plugin<string | string[] | null>("plugin:dialog|open", { title, multiple, filters });
}

/** Opens a web address in the system browser. */
export async function openUrl(url: string): Promise<void> {
  await plugin("plugin:opener|open_url", { url });
}

export async function restartApp(): Promise<void> {
  await plugin("plugin:process|restart");
}

/** An update found by the updater: `rid` is the back end's handle to it, for the download and the install. */
export interface AppUpdate {
  rid: number;
  version: string;
}

/** Null when the release host offers nothing newer than the running version. */
export function checkForAppUpdate(): Promise<AppUpdate | null> {
  return plugin<AppUpdate | null>("plugin:updater|check");
}

/** Resolves once the back end holds the update's verified bytes. */
export async function downloadAppUpdate({ rid }: AppUpdate): Promise<void> {
  await plugin("plugin:updater|download", { rid });
}

export async function installAppUpdate({ rid }: AppUpdate): Promise<void> {
  await plugin("plugin:updater|install", { rid });
}
