import { createIpcTransport } from "./ipc-transport";

/** An event as the back end emits it; `payload` is the emitted JSON value. */
export interface BackendEvent<T = unknown> {
  event: string;
  id: number;
  payload: T;
}

/** A channel passed as a command argument; the back end's messages reach `onmessage` in the order sent. */
export interface BridgeChannel<T> {
  readonly id: number;
  onmessage: ((message: T) => void) | null;
  toJSON(): unknown;
}

/** How the front end talks to its host. The page uses the host's script bridge; tests swap in a fake. */
export interface Transport {
  /** Resolves with the command's JSON result; rejects with what the host sent (an error record or a text). */
  invoke(cmd: string, args: Record<string, unknown>): Promise<unknown>;
  /** Resolves, once the host has registered the listener, with the function that ends it. */
  listen<T>(event: string, handler: (event: BackendEvent<T>) => void): Promise<() => void>;
  createChannel<T>(onMessage: (message: T) => void): BridgeChannel<T>;
  /** The label of the window this page runs in ("main", "settings"). */
  windowLabel(): string;
}

let current: Transport | null = null;

export function getTransport(): Transport {
  current ??= createIpcTransport();
  return current;
}

/** Replaces the transport (tests); null goes back to the host's bridge. */
export function setTransport(transport: Transport | null): void {
  current = transport;
}

export function currentWindowLabel(): string {
  return getTransport().windowLabel();
}
