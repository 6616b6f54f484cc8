// A stand-in for the desktop host behind `window.__QUILLBIRD_IPC__`, for unit tests and for browser
// tests of the built page. `createFakeHost` uses nothing from outside its own body, so a browser test
// can inject it before the page's scripts and set its `ipc` as `window.__QUILLBIRD_IPC__`.
import { createIpcTransport, type IpcChannel, type QuillbirdIpc } from "@/bridge/ipc-transport";
import { setTransport } from "@/bridge/transport";

export type JsonArgs = Record<string, unknown>;

export interface RecordedCall {
  cmd: string;
  /** The arguments as the host receives them: through JSON, so a channel appears as its handle. */
  args: JsonArgs;
}

export interface FakeHostOptions {
  windowLabel?: string;
}

export interface FakeHost {
  readonly ipc: QuillbirdIpc;
  readonly calls: RecordedCall[];
  /**
   * Scripts the answer to a command (plugin commands included; the last script for a name wins): a
   * fixed result, or a function of the arguments whose return value or promise answers; a throw rejects.
   */
  answer(cmd: string, reply: unknown): void;
  /** Makes a command reject with this value: an error record or a text. */
  fail(cmd: string, rejection: unknown): void;
  /** The arguments of every call of one command, in order. */
  callsTo(cmd: string): JsonArgs[];
  /** Sends an event to every listener of its name. */
  emit(event: string, payload?: unknown): void;
  listenerCount(event: string): number;
  /** Holds back the answers to listen requests (the listener is registered at once, as by the host). */
  holdListens(): void;
  /** Sends the held answers and stops holding. */
  releaseListens(): void;
  /** Sends a message over a channel given as an argument (its handle as recorded, or its id). */
  sendToChannel(channel: unknown, message: unknown): void;
}

export function createFakeHost(options: FakeHostOptions = {}): FakeHost {
  const channels = new Map<number, IpcChannel>();
  const listeners = new Map<number, { event: string; channel: number }>();
  const answers = new Map<string, unknown>();
  const calls: RecordedCall[] = [];
  let heldListens: (() => void)[] | null = null;
  let nextChannelId = 1;
  let nextEventId = 1;

  class Channel implements IpcChannel {
    readonly id = nextChannelId++;
    onmessage: ((message: unknown) => void) | null = null;
    constructor() {
      channels.set(this.id, this);
    }
    toJSON() {
      return { __quillbirdChannel: this.id };
    }
  }

  function channelId(handle: unknown): number {
    if (typeof handle === "number") return handle;
    if (typeof handle === "object" && handle !== null && "__quillbirdChannel" in handle) {
      return Number(handle.__quillbirdChannel);
    }
    throw new Error(`not a channel handle: ${JSON.stringify(handle)}`);
  }

  function builtIn(cmd: string, args: JsonArgs): { held: boolean; value: unknown } | undefined {
    switch (cmd) {
      case "plugin:event|listen": {
        const id = nextEventId++;
        listeners.set(id, { event: String(args.event), channel: channelId(args.handler) });
        return { held: true, value: id };
      }
      case "plugin:event|unlisten":
        listeners.delete(Number(args.eventId));
        return { held: false, value: null };
      case "plugin:log|log":
        return { held: false, value: null };
      default:
        return undefined;
    }
  }

  function invoke(cmd: string, rawArgs: object): Promise<unknown> {
    const args = JSON.parse(JSON.stringify(rawArgs)) as JsonArgs;
    calls.push({ cmd, args });
    if (answers.has(cmd)) {
      const reply = answers.get(cmd);
      return new Promise((resolve) => {
        resolve(typeof reply === "function" ? (reply as (args: JsonArgs) => unknown)(args) : reply);
      });
    }
    const handled = builtIn(cmd, args);
    // eslint-disable-next-line @typescript-eslint/prefer-promise-reject-errors -- the host rejects a dispatch failure with a text
    if (!handled) return Promise.reject(`Command ${cmd} not found`);
    const held = heldListens;
    if (handled.held && held) {
      return new Promise((resolve) => {
        held.push(() => {
          resolve(handled.value);
        });
      });
    }
    return Promise.resolve(handled.value);
  }

  const ipc: QuillbirdIpc = Object.freeze({ invoke, Channel, windowLabel: options.windowLabel ?? "main" });

  return {
    ipc,
    calls,
    answer(cmd, reply) {
      answers.set(cmd, reply);
    },
    fail(cmd, rejection) {
      answers.set(cmd, () => {
        throw rejection;
      });
    },
    callsTo(cmd) {
      return calls.filter((call) => call.cmd === cmd).map((call) => call.args);
    },
    emit(event, payload = null) {
      for (const [id, listener] of [...listeners]) {
        if (listener.event !== event) continue;
        channels.get(listener.channel)?.onmessage?.({ event, id, payload });
      }
    },
    listenerCount(event) {
      return [...listeners.values()].filter((listener) => listener.event === event).length;
    },
    holdListens() {
      heldListens ??= [];
    },
    releaseListens() {
      const held = heldListens ?? [];
      heldListens = null;
      for (const send of held) send();
    },
    sendToChannel(handle, message) {
      channels.get(channelId(handle))?.onmessage?.(message);
    },
  };
}

/** A fake host wired in as the front end's transport; reset with `setTransport(null)` after the test. */
export function installFakeHost(options: FakeHostOptions = {}): FakeHost {
  const host = createFakeHost(options);
  setTransport(createIpcTransport(() => host.ipc));
  return host;
}
